// An index file of any bytes over a sound table structure: opened, walked,
// positioned, then changed. Damage must come back as a status (a stale
// index is rebuilt by the caller), never a fault or an endless walk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dbf/index_file.h"
#include "platform/os/mem_file_system.h"

using namespace platform::dbf;
using namespace platform::os;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The fields the seed indexes were made over.
  static const Structure fields = {{"COD", 'N', 6, 0},  {"NOME", 'C', 20, 0}, {"IMP", 'N', 9, 2},
                                   {"DATA", 'D', 8, 0}, {"OK", 'L', 1, 0},    {"K", 'C', 40, 0}};
  MemFileSystem fs;
  (void)fs.open("t.ntx", platform::os::OpenMode::create);
  *fs.bytes("t.ntx") = std::string(reinterpret_cast<const char*>(data), size);
  auto opened = IndexFile::open(fs, "t.ntx", fields, "", size % 2 == 0);
  if (!opened.ok()) return 0;
  IndexFile& ix = *opened.value();
  std::size_t seen = 0;
  (void)ix.walk([&seen](std::string_view) { ++seen; });
  auto first = ix.first();
  if (first.ok() && first.value()) (void)ix.next(*first.value());
  auto last = ix.last();
  if (last.ok() && last.value()) (void)ix.prev(*last.value());
  (void)ix.lower_bound("M");
  const std::string key(static_cast<std::size_t>(ix.key().length()), 'K');
  for (std::uint32_t recno = 1; recno <= 40; ++recno) (void)ix.insert(key, recno);
  (void)ix.erase(key, 7);
  (void)ix.walk([&seen](std::string_view) { ++seen; });
  return 0;
}

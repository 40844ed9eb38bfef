// An index file of any bytes over a sound table: opened, walked,
// positioned, then changed; then the index file and the table are cut
// short under them and the index asked again. Damage must come back as a
// status (a stale index is rebuilt by the caller), never a fault or an
// endless walk. Inputs of even size are opened as a shared table opens
// them, those of odd size as an exclusive one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "index_table.h"
#include "input_files.h"
#include "platform/dbf/index_file.h"
#include "seed_check.h"

using namespace platform::dbf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool shared = size % 2 == 0;
  fuzz::InputFiles files;
  files.put("t.dbf", fuzz::index_table());
  files.put("t.ntx", std::string_view(reinterpret_cast<const char*>(data), size));
  auto table = DbfFile::open(files.fs(), files.path("t.dbf"), !shared);
  if (!table.ok()) std::abort();  // the driver's own table
  auto opened = IndexFile::open(files.fs(), files.path("t.ntx"), fuzz::index_fields(), "", shared,
                                table.value().get());
  if (!opened.ok()) return fuzz::refused(opened.status().text());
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
  // A header page mapped past the new end is gone: the reads must notice
  // and read the file instead, which says the index is to be rebuilt.
  files.cut("t.ntx", 0);
  (void)ix.first();
  files.cut("t.dbf", 0);
  (void)ix.first();
  return 0;
}

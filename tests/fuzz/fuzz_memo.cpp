// A .dbt memo file of any bytes behind a sound table: memos read from the
// blocks the input names, then new ones written. Damage must come back as a
// status, never a fault, a loop or a runaway size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dbf/dbf_file.h"
#include "platform/os/mem_file_system.h"
#include "seed_check.h"

using namespace platform::dbf;
using namespace platform::os;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Four bytes: the block of the memo read and rewritten; the rest is the file.
  if (size < 4) return fuzz::refused("no block number");
  const std::uint32_t block =
      static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
      static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  MemFileSystem mem;
  (void)mem.open("t.dbt", platform::os::OpenMode::create);
  *mem.bytes("t.dbt") = std::string(reinterpret_cast<const char*>(data) + 4, size - 4);
  // A disk of 64 MiB: the in-memory file holds every byte up to the last
  // written, where a real one would be sparse.
  FaultyFileSystem fs(mem);
  fs.plan().disk_limit = 64u << 20;
  auto memo = MemoFile::open(fs, "t.dbt", (block & 1) != 0);
  if (!memo.ok()) return fuzz::refused(memo.status().text());
  MemoFile& m = *memo.value();
  for (const std::uint32_t b : {block, 1u, 2u}) (void)m.read(b);
  auto written = m.write(std::string(700, 'x'));
  if (written.ok()) (void)m.read(written.value());
  (void)m.write("breve");
  return 0;
}

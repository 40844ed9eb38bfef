// Writes the index driver's seeds and regression inputs as the engine
// writes index files today: indexes built by a work area over the table
// the driver opens them with. Run it when the seed check says an index
// seed no longer opens (the index format changed):
//   make_seeds tests/fuzz
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "index_table.h"
#include "platform/dbf/workspace.h"
#include "platform/os/mem_file_system.h"

using namespace platform::dbf;
namespace fs = std::filesystem;

namespace {

struct Seed {
  const char* file;  // under the folder given
  const char* key;
  bool unique;
};

// A date order in one leaf, two orders over two levels of pages and a
// unique numeric order. The date order is a regression input too: an
// insert into it once wrote the header through a pointer before its buffer.
constexpr Seed kSeeds[] = {
    {"corpus/index/date.ntx", "DTOS(DATA)", false},
    {"corpus/index/name.ntx", "UPPER(NOME)+STR(COD,6)", false},
    {"corpus/index/tall.ntx", "K", false},
    {"corpus/index/amount.ntx", "IMP", true},
    {"regressions/index/insert-into-date-order", "DTOS(DATA)", false},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds FOLDER (tests/fuzz)\n");
    return 2;
  }
  platform::os::MemFileSystem mem;
  {
    auto f = mem.open("t.dbf", platform::os::OpenMode::create);
    const std::string& table = fuzz::index_table();
    if (!f.ok() || !f.value->write_at(0, table.data(), table.size()).ok()) return 1;
  }
  Workspace ws(mem);
  Status s = ws.use("t.dbf", "T", {.exclusive = true});
  for (const Seed& seed : kSeeds) {
    if (s.ok()) s = ws.current().create_index("seed.ntx", seed.key, seed.unique);
    if (!s.ok()) break;
    const fs::path out = fs::path(argv[1]) / seed.file;
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f << *mem.bytes("seed.ntx");
    if (!f.flush()) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      return 1;
    }
  }
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.text().c_str());
    return 1;
  }
  return 0;
}

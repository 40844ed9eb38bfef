// A .dbf table of any bytes: opened, every record read, every field value
// and the key of every field taken. Damage must come back as a status, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbf/dbf_file.h"
#include "platform/dbf/key_expr.h"
#include "platform/os/mem_file_system.h"

using namespace platform::dbf;
using namespace platform::os;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFileSystem fs;
  (void)fs.open("t.dbf", platform::os::OpenMode::create);
  *fs.bytes("t.dbf") = std::string(reinterpret_cast<const char*>(data), size);
  for (const bool exclusive : {true, false}) {
    auto table = DbfFile::open(fs, "t.dbf", exclusive);
    if (!table.ok()) return 0;
    DbfFile& t = *table.value();
    (void)t.refresh_count();
    // The key of each field alone, as an index over it would make.
    std::vector<KeyExpr> keys;
    for (const FieldDef& f : t.fields()) {
      const std::string text = f.type == 'N'   ? "STR(" + f.name + ")"
                               : f.type == 'D' ? "DTOS(" + f.name + ")"
                                               : f.name;
      auto k = KeyExpr::compile(text, t.fields());
      if (k.ok()) keys.push_back(k.take());
    }
    std::string record;
    const std::uint32_t count = t.record_count();
    for (std::uint32_t n = 1; n <= count && n <= 64; ++n) {
      if (!t.read_record(n, record).ok()) continue;
      for (int f = 0; f < static_cast<int>(t.fields().size()); ++f) (void)t.get(record, f);
      for (const KeyExpr& k : keys) (void)k.key(t, record);
    }
    (void)t.read_record(count + 1, record);
  }
  return 0;
}

// A .dbf table of any bytes, and its .dbt memo file when the input holds
// the memo mark (the bytes after it are the memo file): opened, every
// record read, every field value (memos from their file) and the key of
// every field taken; then the table file is cut short under the open table
// and read again. Damage must come back as a status, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input_files.h"
#include "platform/dbf/dbf_file.h"
#include "platform/dbf/key_expr.h"
#include "seed_check.h"

using namespace platform::dbf;

namespace {

constexpr std::string_view kMemoMark = "--memo--";

void read_all(DbfFile& t, const std::vector<KeyExpr>& keys) {
  // The records first: after a cut they are met through the mapping of the
  // file as it was, before the count is read again.
  std::string record;
  const std::uint32_t count = t.record_count();
  for (std::uint32_t n = 1; n <= count && n <= 64; ++n) {
    if (!t.read_record(n, record).ok()) continue;
    for (int f = 0; f < static_cast<int>(t.fields().size()); ++f) (void)t.get(record, f, n);
    for (const KeyExpr& k : keys) (void)k.key(t, record);
  }
  (void)t.read_record(count, record);
  (void)t.read_record(count + 1, record);
  (void)t.refresh_count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.find(kMemoMark);
  const std::string_view dbf = input.substr(0, mark);
  for (const bool exclusive : {true, false}) {
    fuzz::InputFiles files;
    files.put("t.dbf", dbf);
    if (mark != std::string_view::npos) files.put("t.dbt", input.substr(mark + kMemoMark.size()));
    auto table = DbfFile::open(files.fs(), files.path("t.dbf"), exclusive);
    if (!table.ok()) return fuzz::refused(table.status().text());
    DbfFile& t = *table.value();
    // The key of each field alone, as an index over it would make.
    std::vector<KeyExpr> keys;
    for (const FieldDef& f : t.fields()) {
      const std::string text = f.type == 'N'   ? "STR(" + f.name + ")"
                               : f.type == 'D' ? "DTOS(" + f.name + ")"
                                               : f.name;
      auto k = KeyExpr::compile(text, t.fields());
      if (k.ok()) keys.push_back(k.take());
    }
    read_all(t, keys);
    // Records and the header mapped past the new end are gone: the reads
    // must notice and read the file instead.
    files.cut("t.dbf", dbf.size() / 2);
    read_all(t, keys);
    files.cut("t.dbf", 0);
    read_all(t, keys);
  }
  return 0;
}

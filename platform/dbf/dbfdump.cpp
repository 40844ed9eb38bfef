// Prints a table, a memo block or an index as text:
//   dbfdump table.dbf                 header, fields and every record
//   dbfdump table.dbf index.ntx       the index's entries in order (key, recno)
//   dbfdump --memo file.dbt block     one memo's text
#include <cstdio>
#include <string>

#include "platform/dbf/dbf_file.h"
#include "platform/dbf/index_file.h"
#include "platform/dbf/memo.h"

using namespace platform;
using namespace platform::dbf;

namespace {

// Reports a failed Status on stderr with its text and code name, and gives exit status 1, which
// main returns directly.
int fail(const Status& s) {
  std::fprintf(stderr, "dbfdump: %s (%s)\n", s.text().c_str(), code_name(s.code()));
  return 1;
}

// Escapes each byte below 0x20 or from 0x7F up as \xHH, so control and non-ASCII bytes print on
// one line; a byte 0x1A, for example, becomes \x1A.
std::string printable(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Renders a value by its type letter: 'N' through its str form, 'D' through its key, 'L' as T or
// F, and every other type as escaped text.
std::string show(const core::Value& v) {
  switch (v.type()) {
    case 'N':
      return v.as_number().str();
    case 'D':
      return v.as_date().key();
    case 'L':
      return v.as_bool() ? "T" : "F";
    default:
      return printable(v.as_text());
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto& fs = os::real_file_system();
  // The memo form is checked first, because its four arguments would otherwise fail the table
  // usage check below.
  if (argc == 4 && std::string(argv[1]) == "--memo") {
    auto m = MemoFile::open(fs, argv[2], false);
    if (!m.ok()) return fail(m.status());
    auto t = m.value()->read(static_cast<std::uint32_t>(std::stoul(argv[3])));
    if (!t.ok()) return fail(t.status());
    std::printf("%s\n", printable(t.value()).c_str());
    return 0;
  }
  // Exit status 2 marks wrong usage, apart from 1 for a failed open or read.
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: dbfdump table.dbf [index.ntx] | --memo file.dbt block\n");
    return 2;
  }
  auto t = DbfFile::open(fs, argv[1], false);
  if (!t.ok()) return fail(t.status());
  DbfFile& table = *t.value();
  if (argc == 3) {
    // The index is opened with the table's field list, so the table has to be open before it.
    auto ix = IndexFile::open(fs, argv[2], table.fields(), {}, true);
    if (!ix.ok()) return fail(ix.status());
    std::printf("key %s type %c length %d unique %d entries %llu\n",
                ix.value()->key().text().c_str(), ix.value()->key().type(),
                ix.value()->key().length(), ix.value()->unique() ? 1 : 0,
                static_cast<unsigned long long>(ix.value()->entry_count()));
    // Each entry walked is split into its key bytes, which are decoded by the index key into a
    // Value, and its record number.
    Status s = ix.value()->walk([&](std::string_view e) {
      std::printf("%s %u\n", show(ix.value()->key().decode(entry_key(e))).c_str(), entry_recno(e));
    });
    // The walk's Status decides the exit: 0 when it succeeds, otherwise the failure is reported.
    return s.ok() ? 0 : fail(s);
  }
  std::printf("records %u record length %zu memo %d\n", table.record_count(), table.record_length(),
              table.has_memo() ? 1 : 0);
  for (const auto& f : table.fields())
    std::printf("field %s %c %d %d\n", f.name.c_str(), f.type, f.length, f.decimals);
  std::string rec;
  // Records are numbered from 1 to record_count inclusive, and rec is reused for every read.
  for (std::uint32_t r = 1; r <= table.record_count(); ++r) {
    Status s = table.read_record(r, rec);
    if (!s.ok()) return fail(s);
    // A first byte '*' marks a deleted record, which is still printed in full.
    std::printf("%u%s", r, rec[0] == '*' ? " *" : "");
    for (std::size_t f = 0; f < table.fields().size(); ++f) {
      auto v = table.get(rec, static_cast<int>(f), r);
      if (!v.ok()) return fail(v.status());
      std::printf(" %s=[%s]", table.fields()[f].name.c_str(), show(v.value()).c_str());
    }
    std::printf("\n");
  }
  return 0;
}

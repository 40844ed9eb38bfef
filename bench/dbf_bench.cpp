// The table engine against SQLite on the same work: append chart items
// (CDAT-shaped records, one commit each, the two taking turns a slice at a
// time) without and with the three CDAT indexes, build the three indexes,
// random exact seeks, one full walk in index order. Exits 1 when the two
// disagree on what they found.
//
//   dbf_bench [records] [seeks] [folder]
//
// With --memory, builds an index of and packs a table of that many records
// (written in bulk) and reports the peak resident-set size, exiting 1 past
// the ceiling: index build and pack work in bounded memory.
//
//   dbf_bench --memory [records] [folder]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio.h"
#include "platform/dbf/workspace.h"

using namespace platform;
using namespace platform::dbf;
using core::Date;
using core::Number;

namespace {

// One chart item, generated once and fed to both the engine and SQLite so both store the same
// values; `rif` is `i / 8 + 1`, so eight items in a row share it, and `idx` is drawn at random, so
// a (rif, idx) pair can repeat.
struct Item {
  int rif, idx;
  std::string cod_tar, cod_ope, annotazio;
  double prezzo;
  Date eseguito;
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Any failed status ends the run with exit code 1, so no timing is ever taken on a half-built
// table.
void check(const Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.text().c_str());
    std::exit(1);
  }
}

// For statements that return no rows; on failure prints SQLite's message and exits 1.
void sql(sqlite3* db, const char* text) {
  char* err = nullptr;
  if (sqlite3_exec(db, text, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", text, err);
    std::exit(1);
  }
}

void report(const char* name, double ours, double peer) {
  bench::print_ratio({name, "engine", ours, "sqlite", peer}, {.name_width = 32});
}

// Name, type, width and decimals of each field; `memory_check` formats raw records in exactly this
// field order and these widths, after a one-byte deletion flag.
const Structure kCdat = {
    {"RIF", 'N', 6, 0},       {"IDX", 'N', 3, 0},        {"COD_TAR", 'C', 3, 0},
    {"PREZZO", 'N', 11, 2},   {"LIRE", 'N', 8, 0},       {"TARIFFARIO", 'N', 11, 2},
    {"DESEGUITO", 'D', 8, 0}, {"STATO", 'C', 1, 0},      {"NUMERO", 'N', 2, 0},
    {"COD_OPE", 'C', 2, 0},   {"ANNOTAZIO", 'C', 50, 0}, {"FP", 'C', 1, 0},
    {"ALT_COD", 'C', 5, 0},   {"ALT_DESCR", 'C', 45, 0}};
// The first key puts `rif` in 6 characters and `idx` in 3, matching SQLite's index on (rif, idx);
// the seeks in `main` build their keys in this same form.
const char* const kKey1 = "str(cdat->rif,6)+str(cdat->idx,3)";
const char* const kKey2 = "cdat->cod_ope+str(cdat->rif,6)";
const char* const kKey3 = "cdat->cod_tar";

// Every field comes from `rng` in a fixed order; list-initialisation evaluates left to right, so a
// given seed always yields the same items. Example: `rng() % 900` of 7 becomes COD_TAR "007", and
// a draw of 12345 becomes PREZZO 123.45; days stop at 28, so every month gives a valid date.
std::vector<Item> make_items(int records, std::mt19937& rng) {
  std::vector<Item> items;
  items.reserve(static_cast<std::size_t>(records));
  for (int i = 0; i < records; ++i) {
    const char ops[][3] = {"AA", "BB", "CC", "DD", "EE"};
    char tar[4];
    std::snprintf(tar, sizeof tar, "%03u", static_cast<unsigned>(rng() % 900));
    items.push_back(
        {i / 8 + 1, static_cast<int>(rng() % 272) + 1, tar, ops[rng() % 5],
         "annotazione " + std::to_string(rng() % 1000), (rng() % 100000) / 100.0,
         Date::from_ymd(2020 + static_cast<int>(rng() % 5), 1 + static_cast<int>(rng() % 12),
                        1 + static_cast<int>(rng() % 28))});
  }
  return items;
}

// Appends items [from, to) with a commit each, in a shared open.
double engine_appends(WorkArea& a, const std::vector<Item>& items, std::size_t from,
                      std::size_t to) {
  // Field indexes are looked up once, outside the timed loop, so the loop puts by index.
  const int f_rif = a.field_index("RIF"), f_idx = a.field_index("IDX"),
            f_tar = a.field_index("COD_TAR"), f_prezzo = a.field_index("PREZZO"),
            f_tariff = a.field_index("TARIFFARIO"), f_data = a.field_index("DESEGUITO"),
            f_stato = a.field_index("STATO"), f_ope = a.field_index("COD_OPE"),
            f_ann = a.field_index("ANNOTAZIO");
  const auto t = std::chrono::steady_clock::now();
  for (std::size_t i = from; i < to; ++i) {
    const Item& it = items[i];
    // Each item is appended, filled, committed and unlocked on its own, which matches SQLite's one
    // transaction per row below.
    check(a.append_blank(), "append");
    check(a.put(f_rif, Number{static_cast<double>(it.rif), 6, 0}), "put");
    check(a.put(f_idx, Number{static_cast<double>(it.idx), 3, 0}), "put");
    check(a.put(f_tar, it.cod_tar), "put");
    check(a.put(f_prezzo, Number{it.prezzo, 11, 2}), "put");
    // TARIFFARIO takes the price too, as `?4` is bound twice in the INSERT.
    check(a.put(f_tariff, Number{it.prezzo, 11, 2}), "put");
    check(a.put(f_data, it.eseguito), "put");
    check(a.put(f_stato, std::string("N")), "put");
    check(a.put(f_ope, it.cod_ope), "put");
    check(a.put(f_ann, it.annotazio), "put");
    check(a.commit(), "commit");
    check(a.unlock_all(), "unlock");
  }
  return seconds_since(t);
}

sqlite3_stmt* prepare(sqlite3* db, const char* text) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, text, -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", text, sqlite3_errmsg(db));
    std::exit(1);
  }
  return st;
}

// For statements that finish without rows (BEGIN, INSERT, COMMIT); the reset lets the same
// statement run again, and the INSERT's bindings are overwritten on each item.
void step_done(sqlite3* db, sqlite3_stmt* st) {
  if (sqlite3_step(st) != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_reset(st);
}

// Inserts items [from, to), one transaction each; BEGIN, INSERT and COMMIT
// all prepared once.
double sqlite_appends(sqlite3* db, const char* table, const std::vector<Item>& items,
                      std::size_t from, std::size_t to) {
  sqlite3_stmt* begin = prepare(db, "BEGIN");
  sqlite3_stmt* commit = prepare(db, "COMMIT");
  // Fourteen values in `kCdat`'s column order: LIRE and NUMERO are 0, STATO is 'N' and the last
  // three are empty, as the engine side leaves them.
  const std::string text =
      std::string("INSERT INTO ") + table + " VALUES(?1,?2,?3,?4,0,?4,?5,'N',0,?6,?7,'','','')";
  sqlite3_stmt* ins = prepare(db, text.c_str());
  const auto t = std::chrono::steady_clock::now();
  for (std::size_t i = from; i < to; ++i) {
    const Item& it = items[i];
    step_done(db, begin);
    sqlite3_bind_int(ins, 1, it.rif);
    sqlite3_bind_int(ins, 2, it.idx);
    sqlite3_bind_text(ins, 3, it.cod_tar.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 4, it.prezzo);
    // The date is stored as its key text; SQLITE_TRANSIENT makes SQLite copy the bound text, so
    // `d` may go at the end of the iteration.
    const std::string d = it.eseguito.key();
    sqlite3_bind_text(ins, 5, d.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, it.cod_ope.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 7, it.annotazio.c_str(), -1, SQLITE_TRANSIENT);
    step_done(db, ins);
    step_done(db, commit);
  }
  const double seconds = seconds_since(t);
  sqlite3_finalize(ins);
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  return seconds;
}

// Both appends of every item, taken in turns a slice at a time: a run takes
// minutes, and a load that comes or goes meanwhile meets both alike.
std::pair<double, double> appends_in_turns(WorkArea& a, sqlite3* db, const char* table,
                                           const std::vector<Item>& items) {
  // With 1,000,000 items each side takes 500 turns of 2000; the last turn is shortened by the
  // `min` when the count is not a multiple.
  constexpr std::size_t kSlice = 2000;
  double engine = 0, peer = 0;
  for (std::size_t from = 0; from < items.size(); from += kSlice) {
    const std::size_t to = std::min(items.size(), from + kSlice);
    engine += engine_appends(a, items, from, to);
    peer += sqlite_appends(db, table, items, from, to);
  }
  return {engine, peer};
}

// The high-water mark of resident memory, in KiB, on Linux; `atol` skips the blanks after "VmHWM:"
// and stops at " kB". Returns -1 when the line is absent. The mark never falls, so each later
// reading includes every earlier peak.
long peak_rss_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Index build and pack of `records` records in bounded memory.
int memory_check(int records, const std::filesystem::path& dir) {
  // 96 MiB.
  constexpr long kCeilingKib = 96 * 1024;
  const std::string table = (dir / "cdat.dbf").string();
  {
    Workspace ws;
    check(ws.create_table(table, kCdat), "create");
  }
  std::size_t header = 0, length = 0;
  {
    Workspace ws;
    check(ws.use(table, "CDAT", {.exclusive = true}), "use");
    // 32 header bytes, 32 per field descriptor and one terminator: 32 + 14 × 32 + 1 = 481 for
    // these fourteen fields, where the first record starts.
    header = 32 + 32 * kCdat.size() + 1;
    // Each formatted record is cut to this length, so the buffer of 512 only needs to be longer
    // than one record.
    length = ws.current().table()->record_length();
  }
  // Records written in bulk through the file seam: one in ten deleted.
  {
    auto f = os::real_file_system().open(table, os::OpenMode::existing);
    if (!f.ok()) return 1;
    std::mt19937 rng(99);
    std::string chunk;
    std::uint64_t at = header;
    for (int i = 0; i < records;) {
      chunk.clear();
      // Up to 20000 records go into one write, so the chunk and not the whole table sits in
      // memory.
      for (int k = 0; k < 20000 && i < records; ++k, ++i) {
        char rec[512];
        std::snprintf(rec, sizeof rec, "%c%6d%3u%03u%11.2f%8d%11.2f%8s%c%2d%2s%-50s%c%-5s%-45s",
                      i % 10 == 9 ? '*' : ' ', i / 8 + 1, static_cast<unsigned>(rng() % 272) + 1,
                      static_cast<unsigned>(rng() % 900), (rng() % 100000) / 100.0, 0, 0.0,
                      "20240101", 'N', 0, "AA", "annotazione", ' ', "", "");
        chunk.append(rec, length);
      }
      if (!f.value->write_at(at, chunk.data(), chunk.size()).ok()) return 1;
      at += chunk.size();
    }
    // The 0x1A end-of-file byte after the last record, and the record count as four little-endian
    // bytes at offset 4 of the header, so the engine sees the records that were written.
    const char eof = 0x1A;
    char count[4];
    for (int i = 0; i < 4; ++i) count[i] = static_cast<char>((records >> (8 * i)) & 0xFF);
    if (!f.value->write_at(at, &eof, 1).ok() || !f.value->write_at(4, count, 4).ok()) return 1;
  }
  Workspace ws;
  check(ws.use(table, "CDAT", {.exclusive = true}), "use");
  WorkArea& a = ws.current();
  // Peak readings before the index build, after it and after the pack; since the mark only rises,
  // `after_pack` is the peak of all three.
  const long before = peak_rss_kib();
  auto t = std::chrono::steady_clock::now();
  check(a.create_index((dir / "cdat1").string(), kKey1, false), "index");
  const double s_index = seconds_since(t);
  const long after_index = peak_rss_kib();
  t = std::chrono::steady_clock::now();
  check(a.pack(), "pack");
  const double s_pack = seconds_since(t);
  const long after_pack = peak_rss_kib();
  const auto kept = a.reccount().value();
  std::printf(
      "%d records: peak resident set %ld KiB before, %ld KiB after the index build "
      "(%.1f s), %ld KiB after the pack (%.1f s, %u kept); ceiling %ld KiB\n",
      records, before, after_index, s_index, after_pack, s_pack, kept, kCeilingKib);
  check(ws.close_all(), "close");
  // Passes only if the peak stayed under the ceiling and the pack kept every undeleted record,
  // e.g. 4,500,000 of 5,000,000.
  const bool ok =
      after_pack <= kCeilingKib && kept == static_cast<std::uint32_t>(records - records / 10);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Memory mode: 5,000,000 records by default, in a folder named by the process id unless one is
  // given; only that folder of its own is removed afterwards.
  if (argc > 1 && std::string(argv[1]) == "--memory") {
    const int records = argc > 2 ? std::atoi(argv[2]) : 5000000;
    const std::filesystem::path dir = argc > 3 ? std::filesystem::path(argv[3])
                                               : std::filesystem::temp_directory_path() /
                                                     ("dbf_mem_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const int rc = memory_check(records, dir);
    if (argc <= 3) std::filesystem::remove_all(dir);
    return rc;
  }
  const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int seeks = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::filesystem::path dir = argc > 3 ? std::filesystem::path(argv[3])
                                             : std::filesystem::temp_directory_path() /
                                                   ("dbf_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  // One seed for the items and then the seek targets, so each run seeks the same records.
  std::mt19937 rng(12345);
  const std::vector<Item> items = make_items(records, rng);
  std::vector<int> targets;
  for (int i = 0; i < seeks; ++i)
    targets.push_back(static_cast<int>(rng() % static_cast<unsigned>(records)));

  // Each row runs the engine, then SQLite, so both meet the same load (the
  // appends in turns, a slice at a time).
  const std::string dbpath = (dir / "cdat.sqlite").string();
  sqlite3* db = nullptr;
  sqlite3_open(dbpath.c_str(), &db);
  // SQLite's write-ahead journal with NORMAL sync is the durability it is measured with.
  sql(db, "PRAGMA journal_mode=WAL");
  sql(db, "PRAGMA synchronous=NORMAL");
  const char* columns =
      "(rif INTEGER, idx INTEGER, cod_tar TEXT, prezzo REAL, lire INTEGER,"
      " tariffario REAL, deseguito TEXT, stato TEXT, numero INTEGER, cod_ope TEXT,"
      " annotazio TEXT, fp TEXT, alt_cod TEXT, alt_descr TEXT)";
  // `cdat` has no indexes for the plain appends and the index build; `cdatx` carries the three
  // indexes matching the three keys.
  sql(db, (std::string("CREATE TABLE cdat") + columns).c_str());
  sql(db, (std::string("CREATE TABLE cdatx") + columns).c_str());
  sql(db, "CREATE INDEX cdatx1 ON cdatx(rif, idx)");
  sql(db, "CREATE INDEX cdatx2 ON cdatx(cod_ope, rif)");
  sql(db, "CREATE INDEX cdatx3 ON cdatx(cod_tar)");

  // Appends, commit per record.
  const std::string table = (dir / "cdat.dbf").string();
  Workspace ws;
  check(ws.create_table(table, kCdat), "create");
  check(ws.use(table, "CDAT"), "use");
  WorkArea& a = ws.current();
  const auto [e_append, s_append] = appends_in_turns(a, db, "cdat", items);

  // The same appends into a table whose three orders are attached.
  const std::string indexed = (dir / "cdatx.dbf").string();
  check(ws.create_table(indexed, kCdat), "create");
  // The indexes are created under exclusive use, then the table is opened shared again and the
  // three orders attached, so every append updates all three.
  check(ws.use(indexed, "CDAT", {.exclusive = true}), "use exclusive");
  check(a.create_index((dir / "cdatx1").string(), kKey1, false), "index");
  check(a.create_index((dir / "cdatx2").string(), kKey2, false), "index");
  check(a.create_index((dir / "cdatx3").string(), kKey3, false), "index");
  check(ws.use(indexed, "CDAT"), "use shared");
  check(a.add_order((dir / "cdatx1").string(), kKey1), "order");
  check(a.add_order((dir / "cdatx2").string(), kKey2), "order");
  check(a.add_order((dir / "cdatx3").string(), kKey3), "order");
  const auto [e_append_ix, s_append_ix] = appends_in_turns(a, db, "cdatx", items);

  // Building the three indexes.
  check(ws.use(table, "CDAT", {.exclusive = true}), "use exclusive");
  auto t = std::chrono::steady_clock::now();
  check(a.create_index((dir / "cdat2").string(), kKey2, false), "index 2");
  check(a.create_index((dir / "cdat3").string(), kKey3, false), "index 3");
  check(a.create_index((dir / "cdat1").string(), kKey1, false), "index 1");
  const double e_index = seconds_since(t);
  t = std::chrono::steady_clock::now();
  sql(db, "CREATE INDEX cdat2 ON cdat(cod_ope, rif)");
  sql(db, "CREATE INDEX cdat3 ON cdat(cod_tar)");
  sql(db, "CREATE INDEX cdat1 ON cdat(rif, idx)");
  const double s_index = seconds_since(t);

  // Random exact seeks.
  check(ws.use(table, "CDAT"), "use shared");
  // Attached in 1, 2, 3 order; the seek keys below are built in the first key's form, so they rely
  // on that order being the one searched.
  check(a.add_order((dir / "cdat1").string(), kKey1), "order");
  check(a.add_order((dir / "cdat2").string(), kKey2), "order");
  check(a.add_order((dir / "cdat3").string(), kKey3), "order");
  t = std::chrono::steady_clock::now();
  long found = 0;
  char key[16];
  for (int i : targets) {
    // "%6d%3d" matches `str(rif,6)+str(idx,3)`: rif 125001 with idx 17 gives "125001 17", nine
    // characters in a 16-byte buffer.
    std::snprintf(key, sizeof key, "%6d%3d", items[static_cast<std::size_t>(i)].rif,
                  items[static_cast<std::size_t>(i)].idx);
    check(a.seek(std::string(key)), "seek");
    found += a.found() ? 1 : 0;
  }
  const double e_seek = seconds_since(t);
  sqlite3_stmt* sel =
      prepare(db, "SELECT * FROM cdat WHERE rif=?1 AND idx=?2 ORDER BY rif, idx, rowid LIMIT 1");
  t = std::chrono::steady_clock::now();
  long s_found = 0;
  for (int i : targets) {
    sqlite3_bind_int(sel, 1, items[static_cast<std::size_t>(i)].rif);
    sqlite3_bind_int(sel, 2, items[static_cast<std::size_t>(i)].idx);
    if (sqlite3_step(sel) == SQLITE_ROW) ++s_found;
    sqlite3_reset(sel);
  }
  const double s_seek = seconds_since(t);
  sqlite3_finalize(sel);

  // The full walk in index order.
  const int f_prezzo = a.field_index("PREZZO");
  t = std::chrono::steady_clock::now();
  long walked = 0;
  long long cents = 0;
  check(a.go_top(), "top");
  while (!a.eof()) {
    // The price is summed in whole cents with `llround`, so the two sums compare exactly despite
    // floating point: 12.34 adds 1234.
    cents += std::llround(a.get(f_prezzo).value().as_double() * 100);
    ++walked;
    check(a.skip(), "skip");
  }
  const double e_walk = seconds_since(t);
  check(ws.close_all(), "close");
  sqlite3_stmt* all = prepare(db, "SELECT * FROM cdat ORDER BY rif, idx");
  t = std::chrono::steady_clock::now();
  long s_walked = 0;
  long long s_cents = 0;
  while (sqlite3_step(all) == SQLITE_ROW) {
    // Column 3 is `prezzo` (rif, idx, cod_tar, prezzo), the same field the engine walk reads.
    s_cents += std::llround(sqlite3_column_double(all, 3) * 100);
    ++s_walked;
  }
  const double s_walk = seconds_since(t);
  sqlite3_finalize(all);
  sqlite3_close(db);

  std::printf(
      "%d records, %d seeks (found: engine %ld, sqlite %ld; walked %ld / %ld;"
      " sum %lld / %lld cents)\n",
      records, seeks, found, s_found, walked, s_walked, cents, s_cents);
  report("append, commit per record", e_append, s_append);
  report("append with three indexes", e_append_ix, s_append_ix);
  report("build three indexes", e_index, s_index);
  report("random exact seeks", e_seek, s_seek);
  report("full walk in index order", e_walk, s_walk);
  // A folder given on the command line is kept.
  if (argc <= 3) std::filesystem::remove_all(dir);
  // The exit code depends only on agreement of found counts, walked counts and cent sums; the
  // timings are reported but never fail the run.
  const bool agree = found == s_found && walked == s_walked && cents == s_cents;
  if (!agree) std::fprintf(stderr, "the engine and SQLite disagree\n");
  return agree ? 0 : 1;
}

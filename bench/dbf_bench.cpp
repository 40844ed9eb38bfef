// The table engine against SQLite on the same work: append chart items
// (CDAT-shaped records, one commit each), build the three CDAT indexes,
// random exact seeks, one full walk in index order.
//
//   dbf_bench [records] [seeks] [folder]
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/dbf/workspace.h"

using namespace platform;
using namespace platform::dbf;
using core::Date;
using core::Number;

namespace {

struct Item {
  int rif, idx;
  std::string cod_tar, cod_ope, annotazio;
  double prezzo;
  Date eseguito;
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void check(const Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.text().c_str());
    std::exit(1);
  }
}

void sql(sqlite3* db, const char* text) {
  char* err = nullptr;
  if (sqlite3_exec(db, text, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", text, err);
    std::exit(1);
  }
}

void report(const char* name, double ours, double peer) {
  std::printf("%-28s engine %8.3f s   sqlite %8.3f s   ratio %5.2f\n", name, ours, peer,
              ours / peer);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const int seeks = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::filesystem::path dir = argc > 3 ? std::filesystem::path(argv[3])
                                             : std::filesystem::temp_directory_path() /
                                                   ("dbf_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  std::mt19937 rng(12345);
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
  std::vector<int> targets;
  for (int i = 0; i < seeks; ++i)
    targets.push_back(static_cast<int>(rng() % static_cast<unsigned>(records)));

  // --- Engine -------------------------------------------------------------
  const std::string table = (dir / "cdat.dbf").string();
  Workspace ws;
  check(ws.create_table(table, {{"RIF", 'N', 6, 0},
                                {"IDX", 'N', 3, 0},
                                {"COD_TAR", 'C', 3, 0},
                                {"PREZZO", 'N', 11, 2},
                                {"LIRE", 'N', 8, 0},
                                {"TARIFFARIO", 'N', 11, 2},
                                {"DESEGUITO", 'D', 8, 0},
                                {"STATO", 'C', 1, 0},
                                {"NUMERO", 'N', 2, 0},
                                {"COD_OPE", 'C', 2, 0},
                                {"ANNOTAZIO", 'C', 50, 0},
                                {"FP", 'C', 1, 0},
                                {"ALT_COD", 'C', 5, 0},
                                {"ALT_DESCR", 'C', 45, 0}}),
        "create");
  check(ws.use(table, "CDAT"), "use");
  WorkArea& a = ws.current();
  const int f_rif = a.field_index("RIF"), f_idx = a.field_index("IDX"),
            f_tar = a.field_index("COD_TAR"), f_prezzo = a.field_index("PREZZO"),
            f_tariff = a.field_index("TARIFFARIO"), f_data = a.field_index("DESEGUITO"),
            f_stato = a.field_index("STATO"), f_ope = a.field_index("COD_OPE"),
            f_ann = a.field_index("ANNOTAZIO");
  auto t = std::chrono::steady_clock::now();
  for (const Item& it : items) {
    check(a.append_blank(), "append");
    check(a.put(f_rif, Number{static_cast<double>(it.rif), 6, 0}), "put");
    check(a.put(f_idx, Number{static_cast<double>(it.idx), 3, 0}), "put");
    check(a.put(f_tar, it.cod_tar), "put");
    check(a.put(f_prezzo, Number{it.prezzo, 11, 2}), "put");
    check(a.put(f_tariff, Number{it.prezzo, 11, 2}), "put");
    check(a.put(f_data, it.eseguito), "put");
    check(a.put(f_stato, std::string("N")), "put");
    check(a.put(f_ope, it.cod_ope), "put");
    check(a.put(f_ann, it.annotazio), "put");
    check(a.commit(), "commit");
    check(a.unlock_all(), "unlock");
  }
  const double e_append = seconds_since(t);
  check(ws.use(table, "CDAT", {.exclusive = true}), "use exclusive");
  t = std::chrono::steady_clock::now();
  check(a.create_index((dir / "cdat2").string(), "cdat->cod_ope+str(cdat->rif,6)", false),
        "index 2");
  check(a.create_index((dir / "cdat3").string(), "cdat->cod_tar", false), "index 3");
  check(a.create_index((dir / "cdat1").string(), "str(cdat->rif,6)+str(cdat->idx,3)", false),
        "index 1");
  const double e_index = seconds_since(t);
  check(ws.use(table, "CDAT"), "use shared");
  check(a.add_order((dir / "cdat1").string(), "str(cdat->rif,6)+str(cdat->idx,3)"), "order");
  check(a.add_order((dir / "cdat2").string(), "cdat->cod_ope+str(cdat->rif,6)"), "order");
  check(a.add_order((dir / "cdat3").string(), "cdat->cod_tar"), "order");
  t = std::chrono::steady_clock::now();
  long found = 0;
  char key[16];
  for (int i : targets) {
    std::snprintf(key, sizeof key, "%6d%3d", items[static_cast<std::size_t>(i)].rif,
                  items[static_cast<std::size_t>(i)].idx);
    check(a.seek(std::string(key)), "seek");
    found += a.found() ? 1 : 0;
  }
  const double e_seek = seconds_since(t);
  t = std::chrono::steady_clock::now();
  long walked = 0;
  double sum = 0;
  check(a.go_top(), "top");
  while (!a.eof()) {
    sum += a.get(f_prezzo).value().as_double();
    ++walked;
    check(a.skip(), "skip");
  }
  const double e_walk = seconds_since(t);
  check(ws.close_all(), "close");

  // --- SQLite -------------------------------------------------------------
  const std::string dbpath = (dir / "cdat.sqlite").string();
  sqlite3* db = nullptr;
  sqlite3_open(dbpath.c_str(), &db);
  sql(db, "PRAGMA journal_mode=WAL");
  sql(db, "PRAGMA synchronous=NORMAL");
  sql(db,
      "CREATE TABLE cdat(rif INTEGER, idx INTEGER, cod_tar TEXT, prezzo REAL, lire INTEGER,"
      " tariffario REAL, deseguito TEXT, stato TEXT, numero INTEGER, cod_ope TEXT,"
      " annotazio TEXT, fp TEXT, alt_cod TEXT, alt_descr TEXT)");
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO cdat VALUES(?1,?2,?3,?4,0,?4,?5,'N',0,?6,?7,'','','')", -1,
                     &ins, nullptr);
  t = std::chrono::steady_clock::now();
  for (const Item& it : items) {
    sql(db, "BEGIN");
    sqlite3_bind_int(ins, 1, it.rif);
    sqlite3_bind_int(ins, 2, it.idx);
    sqlite3_bind_text(ins, 3, it.cod_tar.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 4, it.prezzo);
    const std::string d = it.eseguito.key();
    sqlite3_bind_text(ins, 5, d.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 6, it.cod_ope.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 7, it.annotazio.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(ins) != SQLITE_DONE) return 1;
    sqlite3_reset(ins);
    sql(db, "COMMIT");
  }
  const double s_append = seconds_since(t);
  sqlite3_finalize(ins);
  t = std::chrono::steady_clock::now();
  sql(db, "CREATE INDEX cdat2 ON cdat(cod_ope, rif)");
  sql(db, "CREATE INDEX cdat3 ON cdat(cod_tar)");
  sql(db, "CREATE INDEX cdat1 ON cdat(rif, idx)");
  const double s_index = seconds_since(t);
  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT * FROM cdat WHERE rif=?1 AND idx=?2 ORDER BY rif, idx, rowid LIMIT 1",
                     -1, &sel, nullptr);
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
  sqlite3_stmt* all = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM cdat ORDER BY rif, idx", -1, &all, nullptr);
  t = std::chrono::steady_clock::now();
  long s_walked = 0;
  double s_sum = 0;
  while (sqlite3_step(all) == SQLITE_ROW) {
    s_sum += sqlite3_column_double(all, 3);
    ++s_walked;
  }
  const double s_walk = seconds_since(t);
  sqlite3_finalize(all);
  sqlite3_close(db);

  std::printf("%d records, %d seeks (found: engine %ld, sqlite %ld; walked %ld / %ld)\n", records,
              seeks, found, s_found, walked, s_walked);
  report("append, commit per record", e_append, s_append);
  report("build three indexes", e_index, s_index);
  report("random exact seeks", e_seek, s_seek);
  report("full walk in index order", e_walk, s_walk);
  if (argc <= 3) std::filesystem::remove_all(dir);
  return sum == s_sum ? 0 : 0;
}

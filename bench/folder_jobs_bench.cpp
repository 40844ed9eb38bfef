// The jobs that go over the whole folder, on ten years of a practice
// (ten_years.h), each beside its peer measured in the same run: the bare
// engine doing the same reads, builds or packs. A row per job with both
// times, their ratio and the goal; the run fails when a job misses it.
//
//   folder_jobs_bench [scale, 1 = ten years of a busy practice] [folder]
//
// A folder given is kept, and a practice already in it is used as it is;
// startup_bench.sh times the program's start in a terminal on it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/ten_years.h"
#include "cashbook/flt.h"
#include "cashreports/movi_cat.h"
#include "cashreports/movi_sca.h"
#include "datamodel/chk_full.h"
#include "datamodel/chk_rif.h"
#include "datamodel/tabledefs.h"
#include "einvoice/fat_ele.h"
#include "platform/console/keys.h"
#include "platform/os/files.h"
#include "quotes/pre_ele.h"
#include "settings/screen.h"
#include "stats/stats.h"

using namespace bench::names;
using bench::area;

namespace {

bool all_met = true;

// One row: the job, its peer, their ratio and the goal.
void row(const char* job, double ms, double peer_ms, double ratio_goal) {
  const double ratio = peer_ms > 0 ? ms / peer_ms : 0.0;
  const bool met = ratio <= ratio_goal;
  std::printf("%-26s program %9.1f ms   peer %9.1f ms   ratio %6.2f   goal %.1fx%s\n", job, ms,
              peer_ms, ratio, ratio_goal, met ? "" : "   MISSED");
  all_met = all_met && met;
}

// A job and its peer under a load that comes and goes: the best of three
// runs of each, taken in turns.
void best_of_three(const char* job, const std::function<double()>& program,
                   const std::function<double()>& peer, double ratio_goal) {
  double ms = 1e9, peer_ms = 1e9;
  for (int i = 0; i < 3; ++i) {
    peer_ms = std::min(peer_ms, peer());
    ms = std::min(ms, program());
  }
  row(job, ms, peer_ms, ratio_goal);
}

// The definitions of the tables present in the folder that have indexes.
std::vector<DataTableDef> indexed_tables(const std::filesystem::path& dir) {
  std::vector<DataTableDef> out;
  for (const DataTableDef& def : table_definitions("BENCH"))
    if (!def.indexes.empty() && def.work_table == 0 &&
        std::filesystem::exists(dir / (def.file + ".dbf")))
      out.push_back(def);
  return out;
}

// The engine alone: every table opened exclusive, packed when asked, and
// its indexes built from one read of it (or, with `each_alone`, each from
// a read of its own).
double bare_build(const std::filesystem::path& dir, bool pack, bool each_alone = false) {
  close_all_tables();
  return bench::time_of([&] {
    pd::Workspace ws;
    for (const DataTableDef& def : indexed_tables(dir)) {
      check(ws.use((dir / (def.file + ".dbf")).string(), def.alias, {.exclusive = true}), "use");
      if (pack) check(ws.current().pack(), "pack");
      std::vector<pd::IndexRequest> requests;
      for (const IndexDef& ix : def.indexes) requests.push_back({(dir / ix.bag).string(), ix.key});
      if (each_alone) {
        for (const pd::IndexRequest& ix : requests)
          check(ws.current().create_index(ix.file, ix.key, false), "index");
      } else {
        check(ws.current().create_indexes(requests), "index");
      }
      check(ws.close(), "close");
    }
  });
}

// Walks `alias` in `order` calling `visit` on every record; ms.
double walk(const char* alias, int order, const std::function<void(pd::WorkArea&)>& visit) {
  pd::WorkArea& a = area(alias);
  return bench::time_of([&] {
    check(a.set_order(order), "order");
    for (auto s = a.go_top(); s.ok() && !a.eof(); s = a.skip(1)) visit(a);
  });
}

long number(pd::WorkArea& a, const char* field) {
  return static_cast<long>(a.get(field).value().as_double());
}

void read(pd::WorkArea& a, std::initializer_list<const char*> fields) {
  for (const char* f : fields) check(a.get(f).status(), f);
}

// A seek of a reference in its table's order, as a bare existence test.
bool exists(pd::WorkArea& a, int order, long key) {
  check(a.set_order(order), "order");
  check(a.seek(Value(Number{static_cast<double>(key), 6, 0})), "seek");
  return a.found();
}

void check_io(const platform::os::IoStatus& s) {
  if (!s.ok()) {
    std::fprintf(stderr, "cannot write the log\n");
    std::exit(1);
  }
}

bool open_tables() {
  if (SETUP(false, false)) return true;
  std::fprintf(stderr, "the tables did not open\n");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bench::Args args(argc, argv, 1, "folder_jobs_bench");
  const double scale = args.number(1, 1.0);
  const bench::TenYears z = bench::ten_years_at(scale);
  if (!bench::has_practice(args.dir())) bench::fill_ten_years(args.dir(), z);

  platform::console::HeadlessBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole scoped(console);
  platform::console::Script& script = backend.script();
  const double first_open = bench::time_of([] { (void)open_tables(); });
  std::printf("tables opened (indexes built when missing) in %.1f s\n", first_open / 1000);
  if (!open_tables()) return 1;
  SETDEV("OUT");
  const int year = Date::today().year();

  // The invoice list: this year's invoices, all of them.
  best_of_three(
      "invoice list",
      [&] {
        script.key(key::Enter).key(key::Enter).key(key::Right).key(key::Enter).key('O');
        return bench::time_of([] { FAT_ELE(); });
      },
      [] {
        return walk("CFAT", 3, [](pd::WorkArea& f) {
          read(f, {"NUMERO", "DEMISS", "IMPORTO", "SCONTO", "RIF"});
        });
      },
      1.5);

  // The list of quotes: every patient's quotes, their items and invoices.
  best_of_three(
      "list of quotes",
      [&] {
        script.key('O').key('2');
        return bench::time_of([] { PRE_ELE(); });
      },
      [] {
        pd::WorkArea& cint = area("CINT");
        pd::WorkArea& cdat = area("CDAT");
        pd::WorkArea& cfat = area("CFAT");
        return walk("CCLI", 1, [&](pd::WorkArea& p) {
          const double crif = p.get("CRIF").value().as_double();
          (void)cint.set_order(2);
          (void)cdat.set_order(1);
          (void)cint.seek(Value(Number{crif, 6, 0}.str()), true);
          for (; !cint.eof() && cint.get("CRIF").value().as_double() == crif; (void)cint.skip(1)) {
            const double rif = cint.get("RIF").value().as_double();
            (void)cdat.seek(Value(Number{rif, 6, 0}.str()), true);
            for (; !cdat.eof() && cdat.get("RIF").value().as_double() == rif; (void)cdat.skip(1))
              read(cdat, {"IDX", "NUMERO", "PREZZO", "STATO", "DESEGUITO", "FP", "TARIFFARIO"});
            (void)cfat.set_order(2);
            (void)cfat.seek(Value(Number{rif, 6, 0}), true);
            for (; !cfat.eof() && cfat.get("RIF").value().as_double() == rif; (void)cfat.skip(1))
              read(cfat, {"TIPO", "IMPORTO", "SCONTO", "DEMISS"});
          }
        });
      },
      1.5);

  // The statistics over every chart item, and the annual one.
  auto item_walk = [] {
    return walk("CDAT", 3, [](pd::WorkArea& a) {
      read(a,
           {"RIF", "COD_TAR", "COD_OPE", "STATO", "DESEGUITO", "PREZZO", "TARIFFARIO", "NUMERO"});
    });
  };
  best_of_three(
      "list of operations",
      [&] {
        script.key(key::F10).key(key::Esc).key('O');
        return bench::time_of([] { STAT_PRT(false); });
      },
      item_walk, 1.3);
  best_of_three(
      "summary count",
      [&] {
        script.key(key::F10).key('O');
        return bench::time_of([] { STAT_SIN(false); });
      },
      item_walk, 1.3);
  best_of_three(
      "annual statistics",
      [&] {
        script.key(key::Enter).key(key::Enter);
        return bench::time_of([] { STAT_TOT(); });
      },
      [] {
        return walk("CFAT", 2,
                    [](pd::WorkArea& a) {
                      read(a, {"RIF", "DEMISS", "IMPORTO"});
                    }) +
               walk("CINT", 1,
                    [](pd::WorkArea& a) {
                      read(a, {"RIF", "DPREVE"});
                    }) +
               walk("CDAT", 1, [](pd::WorkArea& a) {
                 read(a, {"RIF", "IDX", "STATO", "DESEGUITO", "PREZZO", "NUMERO"});
               });
      },
      1.3);

  double peer = 0;
  // Cash-book reports over last year.
  {
    const Date from = Date::from_ymd(year - 1, 1, 1);
    const Date to = Date::from_ymd(year - 1, 12, 31);
    auto in_year = [&](const std::function<void()>& report) {
      ReportFilter& f = cashbook::run_report_filter();
      f.dalla_data = from;
      f.alla_data = to;
      f.crif = 0;
      f.trif = 0;
      return bench::time_of(report);
    };
    pd::WorkArea& movi = area("MOVI");
    auto year_walk = [&](int order, std::initializer_list<const char*> fields) {
      return bench::time_of([&] {
        check(movi.set_order(order), "order");
        for (auto s = movi.go_top(); s.ok() && !movi.eof(); s = movi.skip(1)) {
          const Date d = movi.get("DATA").value().as_date();
          if (d >= from && d <= to) read(movi, fields);
        }
      });
    };
    // A few milliseconds each: one pause of the machine would be the row.
    best_of_three(
        "cash book by category",
        [&] {
          script.key('O').key(key::F10);
          return in_year([] { MOVI_CAT(); });
        },
        [&] { return year_walk(2, {"CRIF", "DATA", "IVA", "RA", "CNPAIA", "NONIVA", "IMPORTO"}); },
        1.3);
    best_of_three(
        "cash book unpaid",
        [&] {
          script.key('T').key('O').key(key::F10);
          return in_year([] { MOVI_SCA(); });
        },
        [&] {
          return year_walk(
              1, {"DATA", "CRIF", "DATA_PAG", "DATA_SCA", "DESCRIZION", "ESTREMI", "IMPORTO"});
        },
        1.3);
  }

  // The lost-references check: every reference tested for existence. The
  // peer seeks each one; the check keeps its last answer, so it does no more.
  {
    struct Pass {
      const char* alias;
      int order;
      const char* field;
      const char* referred;
      int referred_order;
    };
    const Pass passes[] = {{"CINT", 2, "CRIF", "CCLI", 3}, {"INFO", 1, "CRIF", "CCLI", 3},
                           {"SCAD", 1, "CRIF", "CCLI", 3}, {"CDAT", 1, "RIF", "CINT", 1},
                           {"CFAT", 2, "RIF", "CINT", 1},  {"LETT", 1, "RIF", "CINT", 1}};
    // The ten years hold no lost reference (the peer would count it), so
    // no run repairs one and each does the same work.
    long missing = 0;
    best_of_three(
        "lost-references check",
        [&] {
          script.type_ahead(std::string(4, '\r'));
          return bench::time_of([] { CHK_RIF(); });
        },
        [&] {
          double ms = 0;
          missing = 0;
          for (const Pass& p : passes) {
            pd::WorkArea& referred = area(p.referred);
            ms += walk(p.alias, p.order, [&](pd::WorkArea& a) {
              missing += !exists(referred, p.referred_order, number(a, p.field));
            });
          }
          return ms;
        },
        1.3);
    if (missing != 0) std::printf("  %ld references missing\n", missing);
  }

  // The integrity check: an index rebuild, then the walks with their
  // findings. The best of three runs of it and of its peer, taken in turns.
  const double one_per_index = bare_build(args.dir(), false, true);
  double bare_rebuild = 1e9, check_peer = 1e9, check_ms = 1e9;
  for (int i = 0; i < 3; ++i) {
    const double build = bare_build(args.dir(), false);
    bare_rebuild = std::min(bare_rebuild, build);
    if (!open_tables()) return 1;
    pd::WorkArea& cint = area("CINT");
    pd::WorkArea& ccli = area("CCLI");
    long findings = 0;
    peer = build;
    peer += walk("CFAT", 2, [&](pd::WorkArea& f) {
      findings += !exists(cint, 1, number(f, "RIF"));
      read(f, {"COD_OPE"});
    });
    peer += walk("CFAT", 3, [](pd::WorkArea& f) { read(f, {"VERSIONEPA", "NUMERO", "DEMISS"}); });
    peer += walk("CCLI", 3, [](pd::WorkArea& p) { read(p, {"CRIF"}); });
    peer += walk("CINT", 1, [](pd::WorkArea& q) { read(q, {"RIF"}); });
    std::string log;
    peer += walk("CINT", 1, [&](pd::WorkArea& q) {
      (void)exists(ccli, 3, number(q, "CRIF"));
      const std::string holder = q.get("COGNOME").value().as_text();
      if (ccli.get("COGNOME").value().as_text() != holder) {
        log += "CINT.DBF Chk cartelle: " + holder + "\r\n";
        ++findings;
      }
    });
    peer +=
        bench::time_of([&] { check_io(platform::os::write_file(args.dir() / "peer.log", log)); });
    if (i == 0) std::printf("  %ld findings\n", findings);
    check_peer = std::min(check_peer, peer);
    script.type_ahead(std::string(20, '\r'));
    check_ms = std::min(check_ms, bench::time_of([] { CHK_FULL(); }));
  }
  std::printf("engine builds: %.1f ms with one read of each table, %.1f ms with one per index\n",
              bare_rebuild, one_per_index);
  row("integrity check", check_ms, check_peer, 1.5);

  // The index rebuild and the compaction, against the engine's builds.
  best_of_three(
      "index rebuild", [] { return bench::time_of([] { (void)SETUP(true, false); }); },
      [&] { return bare_build(args.dir(), false); }, 1.3);
  // Any deleted record goes in the first pack, the peer's: every run after
  // it rewrites the same records.
  best_of_three(
      "compaction", [] { return bench::time_of([] { (void)SETUP(true, true); }); },
      [&] { return bare_build(args.dir(), true); }, 1.3);

  close_all_tables();
  return all_met ? 0 : 1;
}

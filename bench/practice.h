// The practice the benchmarks build: the run's folder, every table of the
// catalogue made empty, records written through the engine (a failed write
// ends the run), and the patients, quotes and invoices of the generated
// practices. The rows they print are ratio.h's.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "bench/ratio.h"
#include "bench/timing_backend.h"
#include "datamodel/catalogue.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/console/keys.h"
#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/dbf/workspace.h"

namespace bench {

// Ends the run when `s` failed, saying what was being done.
inline void check(const platform::dbf::Status& s, const char* what) {
  if (!s.ok()) {
    std::fprintf(stderr, "%s: %s\n", what, s.text().c_str());
    std::exit(1);
  }
}
inline void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "cannot %s\n", what);
    std::exit(1);
  }
}

inline double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

inline platform::core::Value num(double v, int width, int decimals = 0) {
  return platform::core::Number{v, width, decimals};
}

// A whole number (a record's number, a count) as a field `width` digits wide.
inline platform::core::Value whole(long v, int width) {
  return num(static_cast<double>(v), width);
}

// A quote or patient number as the character indexes hold it: six wide,
// right-aligned.
inline std::string six(long v) {
  const std::string s = std::to_string(v);
  return std::string(6 - std::min<std::size_t>(6, s.size()), ' ') + s;
}

// The time `step` takes.
inline double time_of(const std::function<void()>& step) {
  const auto start = Clock::now();
  step();
  return ms_between(start, Clock::now());
}

// The table open under `alias` in the program's workspace.
inline platform::dbf::WorkArea& area(const char* alias) {
  platform::dbf::WorkArea* a = db::workspace().find(alias);
  if (a == nullptr) {
    std::fprintf(stderr, "%s is not open\n", alias);
    std::exit(1);
  }
  return *a;
}

inline void put(platform::dbf::WorkArea& a, const char* field, const platform::core::Value& v) {
  check(a.put(field, v), field);
}

using Fields = std::initializer_list<std::pair<const char*, platform::core::Value>>;

// Appends a record with the fields, and commits it.
inline void append(platform::dbf::WorkArea& a, Fields fields) {
  check(a.append_blank(), "append");
  for (const auto& [name, value] : fields) put(a, name, value);
  check(a.commit(), "commit");
  check(a.unlock_all(), "unlock");
}
// The same on the table open in the current area of `ws`.
inline void append(platform::dbf::Workspace& ws, Fields fields) {
  append(ws.current(), fields);
}
// The same on the table open under `alias` in the program's workspace.
inline void append(const char* alias, Fields fields) {
  append(area(alias), fields);
}

// Writes `count` records into `table` of `dir` in one exclusive pass,
// `put_row(area, i)` filling record i (from 1), then closes it.
template <typename PutRow>
void write_rows(platform::dbf::Workspace& ws, const std::filesystem::path& dir, const char* table,
                long count, PutRow&& put_row) {
  check(ws.use((dir / table).string(), "", {.exclusive = true}), "use");
  platform::dbf::WorkArea& a = ws.current();
  for (long i = 1; i <= count; ++i) {
    check(a.append_blank(), "append");
    put_row(a, i);
  }
  check(a.commit(), "commit");
  check(ws.close(), "close");
}

// Every table of the catalogue, empty, in `dir` (names relative to the
// working folder when `dir` is empty).
inline void create_tables(platform::dbf::Workspace& ws, const std::filesystem::path& dir) {
  for (std::string name : DBFLIST()) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    check(ws.create_table((dir / name).string(), engine_structure(DBFMAKE(name))), "create");
  }
}

// The run's folder: `given`, else a new temporary one named after the
// benchmark; made the working folder, with the workstation BENCH.
inline std::filesystem::path run_folder(const char* given, const std::string& name) {
  const std::filesystem::path dir =
      given != nullptr
          ? std::filesystem::path(given)
          : std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  ::setenv("STAT_ID", "BENCH", 1);
  return dir;
}

// Leaves the run's folder, removing it unless it was given.
inline void leave_folder(const std::filesystem::path& dir, bool given) {
  std::filesystem::current_path("/");
  if (!given) std::filesystem::remove_all(dir);
}

// A benchmark's command line: `counts` numbers (sizes, a scale ...), each
// with its default where the benchmark reads it, then the folder to work in.
// The run's folder is entered at once (run_folder) and left when the run
// ends (leave_folder).
class Args {
 public:
  Args(int argc, char** argv, int counts, const std::string& name)
      : argc_(argc),
        argv_(argv),
        given_(argc > counts + 1),
        dir_(run_folder(given_ ? argv[counts + 1] : nullptr, name)) {}
  ~Args() { leave_folder(dir_, given_); }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  // Argument i (from 1) as a count, `fallback` when it was not given.
  long count(int i, long fallback) const { return argc_ > i ? std::atol(argv_[i]) : fallback; }
  // The same as a number with decimals (a scale).
  double number(int i, double fallback) const { return argc_ > i ? std::atof(argv_[i]) : fallback; }
  const std::filesystem::path& dir() const { return dir_; }
  // Whether the folder was given (it is then kept).
  bool given() const { return given_; }

 private:
  int argc_;
  char** argv_;
  bool given_;
  std::filesystem::path dir_;
};

// Every table of the catalogue, empty, in the folder; `fill` writes the
// benchmark's records through the workspace, which is then closed. The time
// it took is printed after `what`.
inline void make_tables(const std::filesystem::path& dir, const std::string& what,
                        const std::function<void(platform::dbf::Workspace&)>& fill) {
  const auto start = Clock::now();
  platform::dbf::Workspace ws;
  create_tables(ws, dir);
  fill(ws);
  check(ws.close_all(), "close");
  std::printf("%s written in %.1f s\n", what.c_str(), ms_between(start, Clock::now()) / 1000.0);
}

// A headless run of the program on its own workspace, its tables made
// empty in the working folder and opened as the program opens them, so a
// benchmark writes its records through the open indexes. `before_open`
// runs just before they open (settings, keys typed ahead).
struct HeadlessRun {
  platform::console::HeadlessBackend backend;
  platform::console::Console console{backend};
  platform::console::ScopedConsole scoped{console};

  explicit HeadlessRun(
      const std::function<void(platform::console::HeadlessBackend&)>& before_open = {}) {
    create_tables(db::workspace(), {});
    if (before_open) before_open(backend);
    check(SETUP(false, false), "open the tables");
  }
};

// The patients, quotes and invoices of the generated practices.
//
// Patient p's surname, the same for the patient's quotes: the patients'
// alphabetical order is not their numbers'.
inline std::string surname_of(long p, long patients) {
  return "COGNOME" + std::to_string((p * 7919) % patients);
}

inline void put_patient(platform::dbf::WorkArea& a, long p, const std::string& surname) {
  put(a, "CRIF", num(static_cast<double>(p), 6));
  put(a, "TITOLO", std::string("SIG."));
  put(a, "COGNOME", surname);
  put(a, "NOME", "NOME" + std::to_string(p));
  put(a, "TELEFONO", std::string("06 5550000"));
  put(a, "INDIRIZZO", std::string("VIA ROMA 1"));
  put(a, "CITTA", std::string("ROMA"));
  put(a, "CAP", std::string("00100"));
  put(a, "SP", std::string("RM"));
}

// Quote q of patient p made out to `holder`; every fifth has no postcode.
inline void put_quote(platform::dbf::WorkArea& a, long q, long p, const std::string& holder,
                      const platform::core::Date& when) {
  put(a, "RIF", num(static_cast<double>(q), 6));
  put(a, "CRIF", num(static_cast<double>(p), 6));
  put(a, "COD_OPE", std::string("A1"));
  put(a, "COGNOME", holder);
  put(a, "NOME", "NOME" + std::to_string(p));
  put(a, "DPREVE", when);
  put(a, "INDIRIZZO", std::string("VIA ROMA 1"));
  put(a, "CITTA", std::string("ROMA"));
  put(a, "CAP", std::string(q % 5 ? "00100" : ""));
  put(a, "SP", std::string("RM"));
}

// Invoice f of quote q, in the four series by turn; one in three a
// receipt ("S") and left out of the health-expense export.
inline void put_invoice(platform::dbf::WorkArea& a, long f, long q,
                        const platform::core::Date& when) {
  static const char* const kSeries[] = {"     ", "EST  ", "FPA12", "FPR12"};
  put(a, "FRIF", num(static_cast<double>(f), 6));
  put(a, "RIF", num(static_cast<double>(q), 6));
  put(a, "NUMERO", num(static_cast<double>(1 + f % 9999), 4));
  put(a, "VERSIONEPA", std::string(kSeries[f % 4]));
  put(a, "TIPO", std::string(f % 3 ? "A" : "S"));
  put(a, "DEMISS", when);
  put(a, "IMPORTO", num(100.0 + static_cast<double>(f % 1000), 11, 2));
  put(a, "FLG_NO730", std::string(f % 3 ? "S" : "N"));
}

// The short names the benchmarks write their fixtures and walks with; a
// benchmark takes them with `using namespace bench::names;`.
namespace names {
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;
namespace con = platform::console;
namespace key = platform::console::key;
namespace pd = platform::dbf;
using bench::check;
using bench::Clock;
using bench::ms_between;
using bench::put;
using bench::whole;
}  // namespace names

}  // namespace bench

#include "datamodel/newrec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>

#include "datamodel/lckdb.h"
#include "datamodel/lockrec.h"
#include "datamodel/practice_tables_test.h"
#include "lib/db/records.h"
#include "lib/errorhdl/handler.h"
#include "platform/console/keys.h"
#include "platform/os/test_peer.h"

namespace {

namespace key = platform::console::key;
using dmtest::PracticeTables;
using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

constexpr const char* kPeerVariable = "PLANZOTI_NUMBERING_PEER";

const Date kToday = Date::from_ymd(2024, 1, 15);  // the manual clock's day

using dmtest::AnsweringBackend;

// The peer's clock: real waits, and the day the test says it is.
class PeerClock final : public platform::core::Clock {
 public:
  platform::core::LocalTime now() override {
    platform::core::LocalTime t = real_.now();
    if (day_.year != 0) t = day_;
    return t;
  }
  std::int64_t ticks_ms() override { return real_.ticks_ms(); }
  void sleep_ms(std::int64_t ms) override { real_.sleep_ms(ms); }
  void set_day(int y, int m, int d) { day_ = {y, m, d, 9, 0, 0, 0}; }

 private:
  platform::core::SystemClock real_;
  platform::core::LocalTime day_;
};

PeerClock& peer_clock() {
  static PeerClock clock;
  return clock;
}

// The new invoice a peer has open (record, number given).
std::uint32_t open_invoice = 0;
long given_number = 0;

// Whether the open invoice carries the highest number of its series.
bool highest_of_series(platform::dbf::WorkArea& a) {
  const std::string prefix = a.get("VERSIONEPA").value().as_text().substr(0, 3);
  const double own = a.get("NUMERO").value().as_double();
  bool highest = true;
  for (auto st = a.go_top(); st.ok() && !a.eof(); st = a.skip(1))
    if (a.get("VERSIONEPA").value().as_text().substr(0, 3) == prefix &&
        a.get("NUMERO").value().as_double() > own)
      highest = false;
  (void)a.go_to(open_invoice);
  return highest;
}

// The peer's requests: "setup <folder>" opens the practice tables there;
// "alloc <n>" adds n patients and n ordinary invoices, trying again after a
// busy semaphore as the user is told to, answering "ok <patients>
// <invoices>"; "hold <name>" takes a semaphore row and
// keeps it; "free" lets it go.
std::string serve(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "setup") {
    std::string folder;
    in >> folder;
    if (::chdir(folder.c_str()) != 0) return "refused";
    ::setenv("STAT_ID", "PEER", 1);
    return SETUP(false, false) ? "ok" : "refused";
  }
  if (verb == "alloc") {
    int times = 0, patients = 0, invoices = 0;
    in >> times;
    auto retried = [](const std::function<bool()>& add) {
      for (int tries = 0; tries < 20; ++tries)
        if (add()) return 1;
      return 0;
    };
    for (int i = 0; i < times; ++i) {
      patients += retried([] { return NEWCCLI(); });
      invoices += retried([] { return NEWCFAT("     "); });
    }
    return "ok " + std::to_string(patients) + " " + std::to_string(invoices);
  }
  if (verb == "hold") {
    std::string name;
    in >> name;
    return LCKDB(name) ? "ok" : "refused";
  }
  if (verb == "free") {
    LCKFREE();
    return "ok";
  }
  // The held semaphore's high-water mark: "raise <n>" answers ok or
  // refused, "high" the mark.
  if (verb == "raise") {
    long n = 0;
    in >> n;
    return LCKRAISE(n) ? "ok" : "refused";
  }
  if (verb == "high") return std::to_string(LCKHIGH());
  if (verb == "day") {
    int y = 0, m = 0, d = 0;
    in >> y >> m >> d;
    peer_clock().set_day(y, m, d);
    return "ok";
  }
  // An invoice form: "open <series>" takes a new invoice and keeps it
  // locked ("ok <number>"); "drop" leaves it with Esc; "keep" saves it,
  // typing today's date when no later number exists, as the date check
  // lets the user do, else keeping the date proposed.
  if (verb == "open") {
    std::string series;
    in >> series;
    if (!NEWCFAT(series, {}, true)) return "refused";
    platform::dbf::WorkArea& a = *db::workspace().find("CFAT");
    open_invoice = a.recno();
    given_number = static_cast<long>(a.get("NUMERO").value().as_double());
    return "ok " + std::to_string(given_number);
  }
  // "type <n>": the user types a number over the proposal and leaves the
  // field, so it is written.
  if (verb == "type") {
    long n = 0;
    in >> n;
    platform::dbf::WorkArea& a = *db::workspace().find("CFAT");
    return a.go_to(open_invoice).ok() && a.put("NUMERO", Number{double(n), 4, 0}).ok() &&
                   a.commit().ok()
               ? "ok"
               : "refused";
  }
  // A workstation that dies at once, its form open: no table is closed.
  if (verb == "die") ::kill(::getpid(), SIGKILL);
  // "save": the form saved as it stands, nothing typed.
  if (verb == "drop" || verb == "keep" || verb == "save") {
    platform::dbf::WorkArea& a = *db::workspace().find("CFAT");
    if (!a.go_to(open_invoice).ok()) return "refused";
    db::workspace().select(std::string_view("CFAT"));
    if (verb == "drop") return DROPCFAT(given_number) ? "ok" : "refused";
    if (verb == "save") return KEEPCFAT(given_number) == KeepOutcome::kSaved ? "ok" : "refused";
    if (highest_of_series(a) && (!a.put("DEMISS", Date::today()).ok() || !a.commit().ok()))
      return "refused";
    if (KEEPCFAT(given_number) != KeepOutcome::kSaved) return "refused";
    return a.unlock_all().ok() ? "ok" : "refused";
  }
  return "unknown";
}

const bool kPeerServed = [] {
  if (std::getenv(kPeerVariable) == nullptr) return false;
  AnsweringBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole scoped_console(console);
  platform::core::ScopedClock clock(peer_clock());
  return platform::os::testing::serve_peer_requests(
      kPeerVariable, [](const std::string& line) { return serve(line); },
      [] { close_all_tables(); });
}();

class Workstation : public platform::os::testing::PeerProcess {
 public:
  Workstation() : PeerProcess(kPeerVariable) {}
};

class NewRecords : public PracticeTables {
 public:
  // The names of the semaphore rows, in record order.
  std::vector<std::string> semaphore_rows() {
    std::vector<std::string> names;
    platform::dbf::WorkArea& lck = table("LCK");
    for (std::uint32_t r = 1; r <= lck.reccount().value(); ++r) {
      EXPECT_TRUE(lck.go_to(r).ok());
      names.push_back(text("LCK", "DBF"));
    }
    return names;
  }
  // The FRIF each mark row of LCK names (0: free), in record order.
  std::vector<long> marks() {
    std::vector<long> frifs;
    platform::dbf::WorkArea& lck = table("LCK");
    for (std::uint32_t r = 1; r <= lck.reccount().value(); ++r) {
      EXPECT_TRUE(lck.go_to(r).ok());
      if (text("LCK", "DBF").starts_with("CFAT+")) frifs.push_back(number("LCK", "N"));
    }
    return frifs;
  }
  // The live invoices, (FRIF, NUMERO) each, in record order.
  std::vector<std::pair<long, long>> invoices() {
    std::vector<std::pair<long, long>> rows;
    platform::dbf::WorkArea& cfat = table("CFAT");
    for (auto st = cfat.go_top(); st.ok() && !cfat.eof(); st = cfat.skip(1))
      rows.emplace_back(number("CFAT", "FRIF"), number("CFAT", "NUMERO"));
    return rows;
  }
  long high_water(std::uint32_t row) {
    EXPECT_TRUE(table("LCK").go_to(row).ok());
    return number("LCK", "N");
  }
  void invoice(long frif, const char* series, long numero, Date demiss) {
    add("CFAT", {{"FRIF", Number{double(frif), 6, 0}},
                 {"VERSIONEPA", std::string(series)},
                 {"NUMERO", Number{double(numero), 4, 0}},
                 {"DEMISS", demiss}});
  }
  // Drops a new invoice as its form's Esc does.
  void drop(std::uint32_t recno, long numero) {
    ASSERT_TRUE(table("CFAT").go_to(recno).ok());
    ASSERT_TRUE(ws().select("CFAT"));
    ASSERT_TRUE(DROPCFAT(numero));
  }
  // Deletes the current record of the table as its screen does.
  void delete_current(const char* alias) {
    ASSERT_TRUE(ws().select(alias));
    ASSERT_TRUE(LOCKBLKREC());
  }
};

TEST_F(NewRecords, FirstPatientOfAnEmptyTableIsNumberOneDatedToday) {
  ASSERT_TRUE(ws().select("CTAR"));
  std::string area_in_action;
  EXPECT_TRUE(NEWCCLI([&] {
    area_in_action = ws().current_alias();
    ASSERT_TRUE(db::area().put("COGNOME", std::string("ROSSI")).ok());
  }));
  EXPECT_EQ(area_in_action, "CCLI");
  EXPECT_EQ(ws().current_alias(), "CTAR");  // the caller's area again
  platform::dbf::WorkArea& ccli = table("CCLI");
  EXPECT_EQ(ccli.recno(), 1u);
  EXPECT_EQ(number("CCLI", "CRIF"), 1);
  EXPECT_EQ(field("CCLI", "DATA").as_date(), kToday);
  EXPECT_EQ(text("CCLI", "COGNOME").substr(0, 5), "ROSSI");
  EXPECT_FALSE(ccli.is_locked(1));
  EXPECT_TRUE(table("LCK").locked_records().empty());
  EXPECT_EQ(semaphore_rows(), std::vector<std::string>{"CCLI    "});
  EXPECT_EQ(high_water(1), 1);
}

TEST_F(NewRecords, ADeletedRecordsKeyIsNeverGivenAgain) {
  struct Case {
    const char* alias;
    const char* key;
    bool (*add)(const NewRecordAction&);
  } cases[] = {{"CCLI", "CRIF", NEWCCLI}, {"CINT", "RIF", NEWCINT}, {"CONV", "ARIF", NEWCONV}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.add({}));
    delete_current(c.alias);  // the highest, 3
    ASSERT_TRUE(c.add({}));
    EXPECT_EQ(number(c.alias, c.key), 4);
    delete_current(c.alias);
    ASSERT_TRUE(table(c.alias).go_to(2).ok());
    delete_current(c.alias);
    ASSERT_TRUE(c.add({}));
    EXPECT_EQ(number(c.alias, c.key), 5);
  }
}

TEST_F(NewRecords, KeysOfOldDataGoOnFromTheHighestPresent) {
  add("CCLI", {{"CRIF", Number{41, 6, 0}}});
  add("CCLI", {{"CRIF", Number{7, 6, 0}}});
  ASSERT_TRUE(NEWCCLI());
  EXPECT_EQ(number("CCLI", "CRIF"), 42);
  // The action may give the record another number (a patient recreated
  // under an old one); what is present counts next time.
  ASSERT_TRUE(NEWCCLI([] { (void)db::area().put("CRIF", Number{90, 6, 0}); }));
  EXPECT_EQ(number("CCLI", "CRIF"), 90);
  ASSERT_TRUE(NEWCCLI());
  EXPECT_EQ(number("CCLI", "CRIF"), 91);
}

TEST_F(NewRecords, UnnumberedTablesGetTheirFirstFieldsUnderTheirOwnSemaphore) {
  struct Case {
    const char* alias;
    bool (*add)(const NewRecordAction&);
    const char* dated;  // the field set to today, if any
  } cases[] = {
      {"COPE", NEWCOPE, nullptr},    {"CTAR", NEWCTAR, "DATA"},     {"LETT", NEWLETT, "DATA"},
      {"SCAD", NEWSCAD, "DATA_INS"}, {"TEXT", NEWTEXT, "DATA_INS"},
  };
  std::vector<std::string> rows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias);
    std::string area;
    ASSERT_TRUE(c.add([&] { area = ws().current_alias(); }));
    EXPECT_EQ(area, c.alias);
    EXPECT_EQ(table(c.alias).reccount().value(), 1u);
    if (c.dated) {
      EXPECT_EQ(field(c.alias, c.dated).as_date(), kToday);
    }
    rows.push_back(std::string(c.alias) + "    ");
  }
  ASSERT_TRUE(NEWCDAT());
  rows.push_back("CDAT    ");
  EXPECT_EQ(semaphore_rows(), rows);
  // A second record uses the row made by the first.
  ASSERT_TRUE(NEWCOPE());
  EXPECT_EQ(semaphore_rows(), rows);
}

TEST_F(NewRecords, KeepLockLeavesTheNewRecordLockedForTheCaller) {
  ASSERT_TRUE(NEWCDAT({}, true));
  EXPECT_TRUE(table("CDAT").is_locked(1));
  ASSERT_TRUE(NEWCDAT({}, false));
  EXPECT_FALSE(table("CDAT").is_locked(2));
  script().keys({key::Enter, key::Enter});  // the FRIF walk of an empty table
  ASSERT_TRUE(NEWCFAT("FPR12", {}, true));
  EXPECT_TRUE(table("CFAT").is_locked(1));
  // The semaphore is never kept.
  EXPECT_TRUE(table("LCK").locked_records().empty());
}

TEST_F(NewRecords, FirstInvoiceOfAnEmptyTable) {
  script().keys({key::Enter, key::Enter});
  ASSERT_TRUE(NEWCFAT("     "));
  EXPECT_GT(spy().screens_with("ATTENZIONE: devo aggiornare l'archivio fatture....attendere"), 0);
  EXPECT_GT(spy().screens_with("Archivio fatture aggiornato correttamente!"), 0);
  EXPECT_EQ(table("CFAT").reccount().value(), 1u);
  EXPECT_EQ(number("CFAT", "FRIF"), 1);
  EXPECT_EQ(number("CFAT", "NUMERO"), 1);
  EXPECT_EQ(field("CFAT", "DEMISS").as_date(), kToday);
  EXPECT_EQ(text("CFAT", "VERSIONEPA"), "     ");
}

TEST_F(NewRecords, InvoiceNumberAndDateFollowTheLastInvoiceOfTheSeries) {
  const Date jan10 = Date::from_ymd(2020, 1, 10), jan15 = Date::from_ymd(2020, 1, 15);
  invoice(1, "FPR12", 40, jan10);
  invoice(2, "FPR12", 41, jan15);
  invoice(3, "FPR12", 99, Date::from_ymd(2019, 12, 31));  // earlier date, higher number
  invoice(4, "     ", 7, Date::from_ymd(2023, 5, 2));
  invoice(5, "EST  ", 3, Date::from_ymd(2023, 2, 1));
  invoice(6, "FPA  ", 12, Date::from_ymd(2022, 3, 3));  // the series is its first three letters
  struct Case {
    const char* series;
    long numero;
    Date demiss;
    const char* stored;
  } cases[] = {
      {"FPR12", 42, jan15, "FPR12"},
      {"FPR", 42, jan15, "FPR  "},
      {"     ", 8, Date::from_ymd(2023, 5, 2), "     "},
      {"EST  ", 4, Date::from_ymd(2023, 2, 1), "EST  "},
      {"FPA12", 13, Date::from_ymd(2022, 3, 3), "FPA12"},
      {"FPX12", 1, kToday, "FPX12"},  // a new series while others exist
  };
  long frif = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.series);
    ASSERT_TRUE(NEWCFAT(c.series));
    EXPECT_EQ(number("CFAT", "FRIF"), ++frif);
    EXPECT_EQ(number("CFAT", "NUMERO"), c.numero);
    EXPECT_EQ(field("CFAT", "DEMISS").as_date(), c.demiss);
    EXPECT_EQ(text("CFAT", "VERSIONEPA"), c.stored);
    // Dropped before it is kept: its number is free again.
    delete_current("CFAT");
  }
}

TEST_F(NewRecords, DeletingTheHighestInvoiceGivesANewFrifAndTheSameNumber) {
  script().keys({key::Enter, key::Enter});
  ASSERT_TRUE(NEWCFAT("FPR12"));
  ASSERT_TRUE(NEWCFAT("FPR12"));
  ASSERT_EQ(number("CFAT", "NUMERO"), 2);
  add("PA", {{"FRIF", Number{2, 6, 0}}, {"NPROGINVIO", Number{1, 5, 0}}});
  delete_current("CFAT");
  ASSERT_TRUE(NEWCFAT("FPR12"));
  EXPECT_EQ(number("CFAT", "FRIF"), 3);
  EXPECT_EQ(number("CFAT", "NUMERO"), 2);
  // The send of the deleted invoice belongs to no invoice.
  ASSERT_TRUE(ws().select("CFAT"));
  EXPECT_FALSE(SEEKIN(Value(Number{2, 6, 0}), 1));
}

TEST_F(NewRecords, AGivenUpNumberComesFirstDatedWithinItsNeighbours) {
  // Today is 15-01-2024; the number after the given-up one is dated `later`.
  struct Case {
    const char* series;
    Date later;
    Date proposed;
  } cases[] = {
      {"FPR12", Date::from_ymd(2024, 1, 12), Date::from_ymd(2024, 1, 12)},
      {"FPA12", Date::from_ymd(2024, 1, 20), kToday},
      {"EST  ", Date::from_ymd(2024, 1, 10), Date::from_ymd(2024, 1, 10)},
  };
  long frif = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.series);
    for (int i = 1; i <= 3; ++i) invoice(++frif, c.series, i, Date::from_ymd(2024, 1, 2 * i + 4));
    ASSERT_TRUE(NEWCFAT(c.series));
    const std::uint32_t fourth = table("CFAT").recno();
    ASSERT_TRUE(NEWCFAT(c.series));
    ASSERT_EQ(number("CFAT", "NUMERO"), 5);
    ASSERT_TRUE(table("CFAT").lock_record(table("CFAT").recno()).ok());
    ASSERT_TRUE(table("CFAT").put("DEMISS", c.later).ok());
    ASSERT_TRUE(table("CFAT").commit().ok());
    ASSERT_TRUE(table("CFAT").unlock_all().ok());
    drop(fourth, 4);
    ASSERT_TRUE(NEWCFAT(c.series));
    EXPECT_EQ(number("CFAT", "NUMERO"), 4);
    EXPECT_EQ(field("CFAT", "DEMISS").as_date(), c.proposed);
    ASSERT_TRUE(NEWCFAT(c.series));
    EXPECT_EQ(number("CFAT", "NUMERO"), 6);
    frif += 4;
  }
}

TEST_F(NewRecords, GivenUpNumbersGoLowestFirstAndAnOlderGapStays) {
  invoice(1, "     ", 1, Date::from_ymd(2023, 3, 1));
  invoice(2, "     ", 3, Date::from_ymd(2023, 3, 5));  // 2 was lost long ago
  std::map<long, std::uint32_t> record;
  for (long n : {4, 5, 6}) {
    ASSERT_TRUE(NEWCFAT("     "));
    ASSERT_EQ(number("CFAT", "NUMERO"), n);
    record[n] = table("CFAT").recno();
  }
  drop(record[5], 5);
  drop(record[4], 4);
  ASSERT_TRUE(NEWCFAT("EST  "));  // another series goes its own way
  EXPECT_EQ(number("CFAT", "NUMERO"), 1);
  std::vector<long> given;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(NEWCFAT("     "));
    given.push_back(number("CFAT", "NUMERO"));
  }
  EXPECT_EQ(given, (std::vector<long>{4, 5, 7}));
  // The last number given up comes back as the next one.
  drop(table("CFAT").recno(), 7);
  ASSERT_TRUE(NEWCFAT("     "));
  EXPECT_EQ(number("CFAT", "NUMERO"), 7);
  EXPECT_TRUE(table("LCK").locked_records().empty());
}

// A number typed over the proposal and saved leaves the proposal free, as
// an Esc does.
TEST_F(NewRecords, ANumberTypedOverTheProposalGivesTheProposalBack) {
  invoice(1, "FPR12", 1, Date::from_ymd(2024, 1, 2));
  invoice(2, "FPR12", 2, Date::from_ymd(2024, 1, 3));
  ASSERT_TRUE(NEWCFAT("FPR12", {}, true));
  ASSERT_EQ(number("CFAT", "NUMERO"), 3);
  ASSERT_TRUE(table("CFAT").put("NUMERO", Number{4, 4, 0}).ok());
  ASSERT_TRUE(ws().select("CFAT"));
  EXPECT_EQ(marks(), std::vector<long>{3}) << "being made";
  EXPECT_EQ(KEEPCFAT(3), KeepOutcome::kSaved);
  EXPECT_EQ(marks(), std::vector<long>{0}) << "kept, no longer being made";
  ASSERT_TRUE(table("CFAT").unlock_all().ok());
  ASSERT_TRUE(NEWCFAT("FPR12"));
  EXPECT_EQ(number("CFAT", "NUMERO"), 3);
  ASSERT_TRUE(NEWCFAT("FPR12"));
  EXPECT_EQ(number("CFAT", "NUMERO"), 5);
}

// A workstation killed with a new invoice's form open: the next invoice,
// made on another workstation, takes that number and the empty row is gone.
TEST_F(NewRecords, AnInvoiceWhoseWorkstationDiedIsGivenBack) {
  invoice(1, "FPR12", 1, Date::from_ymd(2024, 1, 2));
  {
    Workstation dead, alive;
    ASSERT_EQ(dead.ask("setup " + dir()), "ok");
    ASSERT_EQ(alive.ask("setup " + dir()), "ok");
    ASSERT_EQ(alive.ask("open FPR12"), "ok 2");
    ASSERT_EQ(dead.ask("open FPR12"), "ok 3");
    EXPECT_EQ(dead.ask("die"), "");
    // One still open elsewhere is left alone.
    ASSERT_TRUE(NEWCFAT("FPR12"));
    EXPECT_EQ(number("CFAT", "NUMERO"), 3);
    EXPECT_EQ(number("CFAT", "FRIF"), 4);
    ASSERT_EQ(alive.ask("keep"), "ok");
  }
  close_all_tables();
  const std::string check = path("rows.py");
  std::ofstream(check) << "import dbfread, sys\n"
                       << "print(sorted((int(r['FRIF']), int(r['NUMERO'])) for r in "
                       << "dbfread.DBF(sys.argv[1])))\n";
  std::string out;
  {
    const std::string cmd =
        std::string(PLANZOTI_PYTHON3) + " " + check + " " + path("cfat.dbf") + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::array<char, 4096> buf{};
    for (std::size_t n; p && (n = std::fread(buf.data(), 1, buf.size(), p.get())) > 0;)
      out.append(buf.data(), n);
  }
  EXPECT_EQ(out, "[(1, 1), (2, 2), (4, 3)]\n") << "no row of the dead form";
}

// A number is once in its series and its year, whichever of number and
// date changed last: the save looks again under the numbering semaphore and
// refuses, naming the invoice that holds the number. Another workstation's
// unsaved form holds no number; a number given back is given again.
TEST_F(NewRecords, ANumberIsSavedOnceInItsSeriesAndYear) {
  invoice(1, "     ", 1, Date::from_ymd(2025, 3, 20));
  invoice(2, "     ", 2, Date::from_ymd(2025, 12, 20));
  invoice(3, "     ", 1, Date::from_ymd(2026, 1, 2));
  invoice(4, "FPR12", 2, Date::from_ymd(2025, 12, 28));
  invoice(5, "FPR12", 1, Date::from_ymd(2026, 1, 5));
  struct Case {
    const char* what;
    long frif;           // the stored invoice edited; 0: a new one
    const char* series;  // of a new invoice
    long numero;
    Date demiss;
    const char* holder;  // named by the refusal; nullptr: saved
  } cases[] = {
      {"new, the proposal kept in last December", 0, "     ", 2, Date::from_ymd(2025, 12, 31),
       "dalla fattura 2/2025 del 20-12-2025"},
      {"new, last year's next number", 0, "     ", 3, Date::from_ymd(2025, 12, 31), nullptr},
      {"new FPR, the proposal kept in last December", 0, "FPR12", 2, Date::from_ymd(2025, 12, 28),
       "dalla fattura 2/FPR/2025 del 28-12-2025"},
      {"new FPR, a number only the other series holds", 0, "FPR12", 1, Date::from_ymd(2025, 4, 1),
       nullptr},
      {"new, this year's first again", 0, "     ", 1, Date::from_ymd(2026, 1, 10),
       "dalla fattura 1/2026 del 02-01-2026"},
      {"edited, re-dated into a year holding its number", 3, "", 1, Date::from_ymd(2025, 3, 15),
       "dalla fattura 1/2025 del 20-03-2025"},
      {"edited, re-dated into a year without it", 3, "", 1, Date::from_ymd(2024, 3, 15), nullptr},
      {"edited FPR, renumbered onto last year's", 5, "", 2, Date::from_ymd(2025, 12, 30),
       "dalla fattura 2/FPR/2025 del 28-12-2025"},
      {"edited, unchanged", 2, "", 2, Date::from_ymd(2025, 12, 20), nullptr},
  };
  platform::dbf::WorkArea& cfat = table("CFAT");
  const auto write = [&](long numero, Date demiss) {
    ASSERT_TRUE(cfat.put("NUMERO", Number{double(numero), 4, 0}).ok());
    ASSERT_TRUE(cfat.put("DEMISS", demiss).ok());
    ASSERT_TRUE(cfat.commit().ok());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spy().shown.clear();
    long given = 0, numero = 0;
    Date demiss;
    if (c.frif == 0) {
      ASSERT_TRUE(NEWCFAT(c.series, {}, true));
      given = number("CFAT", "NUMERO");
    } else {
      ASSERT_TRUE(cfat.go_to(static_cast<std::uint32_t>(c.frif)).ok());
      ASSERT_TRUE(cfat.lock_record(cfat.recno()).ok());
      numero = number("CFAT", "NUMERO");
      demiss = field("CFAT", "DEMISS").as_date();
    }
    write(c.numero, c.demiss);
    ASSERT_TRUE(ws().select("CFAT"));
    if (c.holder != nullptr) script().key(key::Enter);
    EXPECT_EQ(KEEPCFAT(given), c.holder == nullptr ? KeepOutcome::kSaved : KeepOutcome::kNotSaved);
    if (c.holder != nullptr) {
      EXPECT_GT(spy().screens_with("ERRORE: numero fattura gia' usato"), 0);
      EXPECT_GT(spy().screens_with(c.holder), 0);
    }
    // Back as it was: the new invoice goes (its form left with Esc when
    // refused), the edited one gets its values.
    if (c.frif == 0 && c.holder != nullptr) {
      ASSERT_TRUE(DROPCFAT(given));
    } else if (c.frif == 0) {
      delete_current("CFAT");
    } else {
      write(numero, demiss);
    }
    ASSERT_TRUE(cfat.unlock_all().ok());
    EXPECT_EQ(marks(), std::vector<long>{0});
  }

  // Another workstation's form is given 2 of 2026 and left open: this one
  // keeps 2 of 2026 typed over its proposal 3, which goes back; the other
  // form's save is then refused, and 3 is given again.
  {
    Workstation other;
    ASSERT_EQ(other.ask("setup " + dir()), "ok");
    ASSERT_EQ(other.ask("open     "), "ok 2");
    ASSERT_TRUE(NEWCFAT("     ", {}, true));
    ASSERT_EQ(number("CFAT", "NUMERO"), 3);
    write(2, Date::from_ymd(2026, 1, 3));
    ASSERT_TRUE(ws().select("CFAT"));
    EXPECT_EQ(KEEPCFAT(3), KeepOutcome::kSaved);
    ASSERT_TRUE(cfat.unlock_all().ok());
    EXPECT_EQ(other.ask("save"), "refused");
    ASSERT_EQ(other.ask("drop"), "ok");
  }
  ASSERT_TRUE(NEWCFAT("     ", {}, true));
  EXPECT_EQ(number("CFAT", "NUMERO"), 3);
  ASSERT_TRUE(ws().select("CFAT"));
  EXPECT_EQ(KEEPCFAT(3), KeepOutcome::kSaved);
  ASSERT_TRUE(cfat.unlock_all().ok());
  EXPECT_EQ(error_log(), "");
}

// Invoices stored by an older installation may carry FLG_PA set: neither
// the clean-up of dead forms nor a new invoice takes them for a form in
// progress, and FLG_PA stays as stored.
TEST_F(NewRecords, StoredInvoicesWithFlgPaSetAreNeverTakenForFormsInProgress) {
  struct Stored {
    long numero;
    double importo;
  } stored[] = {{1, 70}, {2, 150}, {3, 0}};
  for (const Stored& i : stored) {
    add("CFAT", {{"FRIF", Number{double(i.numero), 6, 0}},
                 {"VERSIONEPA", std::string("     ")},
                 {"NUMERO", Number{double(i.numero), 4, 0}},
                 {"IMPORTO", Number{i.importo, 11, 2}},
                 {"DEMISS", Date::from_ymd(2024, 1, 2)},
                 {"FLG_PA", Value(true)}});
  }
  DROPDEADCFAT();
  ASSERT_TRUE(NEWCFAT("     ", {}, true));
  EXPECT_EQ(number("CFAT", "NUMERO"), 4);
  ASSERT_TRUE(ws().select("CFAT"));
  ASSERT_TRUE(DROPCFAT(4));
  DROPDEADCFAT();
  using Rows = std::vector<std::pair<long, long>>;
  EXPECT_EQ(invoices(), (Rows{{1, 1}, {2, 2}, {3, 3}}));
  for (std::uint32_t r = 1; r <= 3; ++r) {
    ASSERT_TRUE(table("CFAT").go_to(r).ok());
    EXPECT_TRUE(field("CFAT", "FLG_PA").as_bool()) << r;
  }
  EXPECT_EQ(error_log(), "");
}

// A marked invoice whose workstation is gone is dropped and the number it
// was given goes back, whatever its form wrote to it, unless its save had
// begun or it holds what only a stored invoice has: then it stays with its
// number and loses the mark. The mark rows are used again.
TEST_F(NewRecords, ADeadFormsInvoiceIsDroppedUnlessItsSaveHadBegun) {
  struct Case {
    const char* what;
    std::function<void(long frif)> fill;
    bool kept;
  } cases[] = {
      {"nothing", [](long) {}, false},
      {"a type and an amount",
       [](long) {
         ASSERT_TRUE(db::area().put("TIPO", std::string("S")).ok());
         ASSERT_TRUE(db::area().put("IMPORTO", Number{990, 11, 2}).ok());
       },
       false},
      {"a number typed over its own",
       [](long) {
         ASSERT_TRUE(db::area().put("NUMERO", Number{40, 4, 0}).ok());
       },
       false},
      {"a save begun",
       [](long frif) {
         for (LckMark& m : LckMark::all("CFAT")) {
           if (m.key() != frif) continue;
           ASSERT_TRUE(m.lock(1));
           ASSERT_TRUE(m.store(frif, -m.number()));
           m.unlock();
         }
       },
       true},
      {"a printing date",
       [](long) { ASSERT_TRUE(db::area().put("DATASTAMPA", Date::from_ymd(2024, 1, 3)).ok()); },
       true},
      {"an XML file name",
       [](long) { ASSERT_TRUE(db::area().put("FILE_PA", std::string("IT01_00001.xml")).ok()); },
       true},
      {"a send-register row",
       [this](long frif) {
         add("PA", {{"FRIF", Number{double(frif), 6, 0}}, {"NPROGINVIO", Number{1, 5, 0}}});
       },
       true},
  };
  invoice(1, "FPR12", 1, Date::from_ymd(2024, 1, 2));
  long next = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(NEWCFAT("FPR12", {}, true));
    const long frif = number("CFAT", "FRIF");
    ASSERT_EQ(number("CFAT", "NUMERO"), next);
    ASSERT_TRUE(ws().select("CFAT"));
    c.fill(frif);
    ASSERT_TRUE(table("CFAT").commit().ok());
    // Its workstation gone: no one holds the invoice any longer.
    ASSERT_TRUE(table("CFAT").unlock_all().ok());
    EXPECT_EQ(marks(), std::vector<long>{frif});
    DROPDEADCFAT();
    EXPECT_EQ(marks(), std::vector<long>{0});
    const auto rows = invoices();
    EXPECT_EQ(rows.back() == std::make_pair(frif, next), c.kept);
    if (c.kept) ++next;
    // The next invoice takes the number of a dropped one.
    ASSERT_TRUE(NEWCFAT("FPR12"));
    EXPECT_EQ(number("CFAT", "NUMERO"), next);
    ++next;
  }
  EXPECT_NE(error_log().find("lasciata aperta"), std::string::npos) << error_log();
  EXPECT_NE(error_log().find("salvata da una postazione interrotta"), std::string::npos)
      << error_log();
}

// A workstation given back number 3 types 5 over it and dies: 3 comes back
// to the next invoice, and 5, free, is taken after it.
TEST_F(NewRecords, ADeadFormGivesBackTheNumberItWasGivenWhateverWasTypedOverIt) {
  invoice(1, "FPR12", 1, Date::from_ymd(2024, 1, 2));
  invoice(2, "FPR12", 2, Date::from_ymd(2024, 1, 3));
  invoice(3, "FPR12", 4, Date::from_ymd(2024, 1, 5));
  ASSERT_TRUE(LckNumber::make("CFAT/FPR"));
  {
    LckNumber given_up("CFAT/FPR", 1);
    ASSERT_TRUE(given_up.store(3));
  }
  {
    Workstation dead;
    ASSERT_EQ(dead.ask("setup " + dir()), "ok");
    ASSERT_EQ(dead.ask("open FPR12"), "ok 3");
    ASSERT_EQ(dead.ask("type 5"), "ok");
    EXPECT_EQ(dead.ask("die"), "");
  }
  ASSERT_TRUE(NEWCFAT("FPR12"));
  EXPECT_EQ(number("CFAT", "NUMERO"), 3);
  ASSERT_TRUE(NEWCFAT("FPR12"));
  EXPECT_EQ(number("CFAT", "NUMERO"), 5);
  for (long m : marks()) EXPECT_EQ(m, 0);
}

// Twenty rounds of it: a workstation leaves its number with Esc while a
// later one is kept, is given it back, types another over it and dies; the
// next invoice takes the number. The series ends gapless, each number
// once, and no mark names an invoice.
TEST_F(NewRecords, RoundsOfDeadFormsOnGivenBackNumbersLeaveTheSeriesWhole) {
  invoice(1, "FPR12", 1, Date::from_ymd(2024, 1, 2));
  long last = 1;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Workstation dead;
    ASSERT_EQ(dead.ask("setup " + dir()), "ok");
    ASSERT_EQ(dead.ask("open FPR12"), "ok " + std::to_string(last + 1));
    ASSERT_TRUE(NEWCFAT("FPR12"));
    ASSERT_EQ(number("CFAT", "NUMERO"), last + 2);
    ASSERT_EQ(dead.ask("drop"), "ok");
    ASSERT_EQ(dead.ask("open FPR12"), "ok " + std::to_string(last + 1));
    ASSERT_EQ(dead.ask("type " + std::to_string(last + 7)), "ok");
    EXPECT_EQ(dead.ask("die"), "");
    ASSERT_TRUE(NEWCFAT("FPR12"));
    ASSERT_EQ(number("CFAT", "NUMERO"), last + 1);
    last += 2;
  }
  std::vector<long> numbers;
  for (const auto& [frif, numero] : invoices()) numbers.push_back(numero);
  std::sort(numbers.begin(), numbers.end());
  std::vector<long> whole(static_cast<std::size_t>(last));
  std::iota(whole.begin(), whole.end(), 1L);
  EXPECT_EQ(numbers, whole);
  for (long m : marks()) EXPECT_EQ(m, 0);
}

// A raise of the high-water mark whose write is refused (LCK cut short
// under it) is never written later over the mark another workstation
// raised meanwhile: no key is given twice.
TEST_F(NewRecords, ARaiseRefusedDuringACutIsNeverWrittenOverALaterOne) {
  // Two rows, the semaphore's first, so the cut takes only the second.
  ASSERT_TRUE(LCKDB("CCLI"));
  ASSERT_TRUE(LCKRAISE(4));
  LCKFREE();
  ASSERT_TRUE(LCKDB("CINT"));
  LCKFREE();
  Workstation other;
  ASSERT_EQ(other.ask("setup " + dir()), "ok");
  const std::string lck = path("lck.dbf");
  const std::string whole = [&] {
    std::ifstream in(lck, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_TRUE(LCKDB("CCLI"));
  // Into the second row, the first left whole.
  std::filesystem::resize_file(lck, whole.size() - 8);
  int refused = 0;
  {
    errorhdl::ScopedHandler handler(
        [&](const errorhdl::ErrorInfo&, const std::vector<errorhdl::CallSite>&) {
          ++refused;
          return errorhdl::Resolution{};
        });
    EXPECT_FALSE(LCKRAISE(5));
    LCKFREE();
  }
  EXPECT_GT(refused, 0) << "the refusal is told";
  // The table as it was, in place.
  std::ofstream(lck, std::ios::binary | std::ios::in | std::ios::out)
      .write(whole.data(), std::streamsize(whole.size()));
  // Another workstation that gets the semaphore now raises past 5.
  const bool other_raised = other.ask("hold CCLI") == "ok";
  if (other_raised) {
    EXPECT_EQ(other.ask("raise 6"), "ok");
    EXPECT_EQ(other.ask("free"), "ok");
  }
  // This one numbers again (its area moves and commits).
  ASSERT_TRUE(LCKDB("CINT"));
  LCKFREE();
  ASSERT_TRUE(LCKDB("CCLI"));
  LCKFREE();
  // Nothing stays held, and the mark never went back.
  ASSERT_EQ(other.ask("hold CCLI"), "ok");
  const long high = std::stol(other.ask("high"));
  if (other_raised) {
    EXPECT_EQ(high, 6);
  } else {
    EXPECT_GE(high, 4);
    EXPECT_EQ(other.ask("raise 6"), "ok");
  }
  EXPECT_EQ(other.ask("free"), "ok");
  EXPECT_EQ(high_water(1), 6);
}

// A raise kept under its lock since its write failed, and then dropped by
// the engine when LCK was replaced under its name, is in no table: the loss
// is told, never taken for written, and numbering goes on from the table now
// under the name.
TEST_F(NewRecords, AKeptRaiseDroppedWithAReplacedTableIsTold) {
  ASSERT_TRUE(LCKDB("CCLI"));
  ASSERT_TRUE(LCKRAISE(4));
  LCKFREE();
  ASSERT_TRUE(LCKDB("CINT"));
  LCKFREE();
  const std::string lck = path("lck.dbf");
  std::filesystem::copy_file(lck, path("saved.dbf"));
  ASSERT_TRUE(LCKDB("CCLI"));
  std::filesystem::resize_file(lck, std::filesystem::file_size(lck) - 8);
  std::vector<std::string> told;
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>&) {
        told.push_back(e.description);
        return errorhdl::Resolution{};
      });
  EXPECT_FALSE(LCKRAISE(5));
  ASSERT_FALSE(told.empty());
  told.clear();
  std::filesystem::rename(path("saved.dbf"), lck);
  LCKFREE();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("not saved"), std::string::npos) << told[0];
  ASSERT_TRUE(LCKDB("CCLI"));
  EXPECT_EQ(LCKHIGH(), 4);
  LCKFREE();
  EXPECT_EQ(told.size(), 1u);
}

// The note of a given-up number whose row another workstation holds past the
// wait is reported, never dropped in silence.
TEST_F(NewRecords, AGivenUpNumberThatCannotBeNotedIsReported) {
  invoice(1, "FPR12", 1, Date::from_ymd(2024, 1, 2));
  ASSERT_TRUE(NEWCFAT("FPR12", {}, true));
  const std::uint32_t opened = table("CFAT").recno();
  Workstation other;
  ASSERT_EQ(other.ask("setup " + dir()), "ok");
  ASSERT_EQ(other.ask("hold CFAT/FPR"), "ok");
  ASSERT_TRUE(table("CFAT").go_to(opened).ok());
  ASSERT_TRUE(ws().select("CFAT"));
  EXPECT_FALSE(DROPCFAT(2));
  EXPECT_EQ(other.ask("free"), "ok");
  // A number typed over the proposal, the same way.
  ASSERT_TRUE(NEWCFAT("FPR12", {}, true));
  ASSERT_EQ(number("CFAT", "NUMERO"), 2);
  ASSERT_TRUE(table("CFAT").put("NUMERO", Number{3, 4, 0}).ok());
  ASSERT_EQ(other.ask("hold CFAT/FPR"), "ok");
  ASSERT_TRUE(ws().select("CFAT"));
  EXPECT_EQ(KEEPCFAT(2), KeepOutcome::kGivenNotNoted);
  EXPECT_EQ(other.ask("free"), "ok");
}

TEST_F(NewRecords, OldInvoicesWithoutFrifAreRenumberedAndARefusedLockIsLogged) {
  for (int i = 1; i <= 4; ++i) invoice(0, "     ", i, Date::from_ymd(2010, 1, i));
  ASSERT_TRUE(table("CFAT").go_to(4).ok());
  delete_current("CFAT");
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cfat.dbf") + " CFAT 0"), "ok");
  ASSERT_EQ(peer.ask("rlock 2"), "ok");
  // The lock waits pass inside the pause between the two alerts.
  script().key(key::Enter).wait_ms(5000).key(key::Enter);
  ASSERT_TRUE(NEWCFAT("     "));
  EXPECT_EQ(number("CFAT", "FRIF"), 4);
  EXPECT_EQ(number("CFAT", "NUMERO"), 4);  // the deleted number 4 is free
  const std::vector<long> want = {1, 0, 3};
  for (std::uint32_t r = 1; r <= 3; ++r) {
    ASSERT_TRUE(table("CFAT").go_to(r).ok());
    EXPECT_EQ(number("CFAT", "FRIF"), want[r - 1]) << "record " << r;
  }
  EXPECT_NE(error_log().find("CFAT record 2"), std::string::npos) << error_log();
  EXPECT_EQ(error_log().find("record 1"), std::string::npos);
}

TEST_F(NewRecords, AnInvoiceNumberPastItsFieldIsRefused) {
  invoice(1, "FPR12", 9999, Date::from_ymd(2023, 1, 1));
  ASSERT_TRUE(table("CFAT").go_to(1).ok());
  script().key(key::Enter);
  EXPECT_FALSE(NEWCFAT("FPR12"));
  EXPECT_GT(spy().screens_with("9999"), 0);
  EXPECT_EQ(table("CFAT").reccount().value(), 1u);
  EXPECT_EQ(table("CFAT").recno(), 1u);
  EXPECT_TRUE(table("LCK").locked_records().empty());
  // Other series go on.
  ASSERT_TRUE(NEWCFAT("FPA12"));
  EXPECT_EQ(number("CFAT", "NUMERO"), 1);
  EXPECT_EQ(number("CFAT", "FRIF"), 2);
}

TEST_F(NewRecords, ASemaphoreHeldElsewhereForThreeSecondsAddsNothing) {
  ASSERT_TRUE(NEWCCLI());
  Workstation other;
  ASSERT_EQ(other.ask("setup " + dir()), "ok");
  ASSERT_EQ(other.ask("hold CCLI"), "ok");
  // The alert comes only once 3 seconds have passed.
  bool alert_before = true;
  dbtest::HookClock clock(
      2900, [&] { alert_before = spy().screens_with("Un altro utente aggiunge un record") > 0; });
  platform::core::ScopedClock use(clock);
  script().wait_ms(3100).key(key::Enter);
  EXPECT_FALSE(NEWCCLI([] { ADD_FAILURE() << "the action ran"; }));
  EXPECT_GT(spy().screens_with("Un altro utente aggiunge un record in questo istante"), 0);
  EXPECT_FALSE(alert_before);
  EXPECT_EQ(clock.ticks_ms(), 3100);
  EXPECT_EQ(table("CCLI").reccount().value(), 1u);
  EXPECT_EQ(other.ask("free"), "ok");
}

TEST_F(NewRecords, AnInvoiceFormOpenedWhileAnotherWorkstationAddsOneIsToldItIsBusy) {
  Workstation other;
  ASSERT_EQ(other.ask("setup " + dir()), "ok");
  ASSERT_EQ(other.ask("hold CFAT"), "ok");
  script().wait_ms(10000).key(key::Enter);
  EXPECT_FALSE(NEWCFAT(
      "     ", [] { ADD_FAILURE() << "the action ran"; }, true));
  EXPECT_GT(spy().screens_with("Un altro utente aggiunge un record in questo istante"), 0);
  EXPECT_EQ(spy().screens_with("Impossibile aggiungere un movimento"), 0);
  EXPECT_EQ(table("CFAT").reccount().value(), 0u);
  EXPECT_EQ(other.ask("free"), "ok");
}

TEST_F(NewRecords, ASemaphoreLetGoWithinThreeSecondsIsTaken) {
  Workstation other;
  ASSERT_EQ(other.ask("setup " + dir()), "ok");
  ASSERT_EQ(other.ask("hold CINT"), "ok");
  const std::int64_t start = now_ms();
  dbtest::HookClock later(2500, [&] { EXPECT_EQ(other.ask("free"), "ok"); });
  platform::core::ScopedClock use(later);
  EXPECT_TRUE(NEWCINT());
  EXPECT_EQ(number("CINT", "RIF"), 1);
  EXPECT_EQ(now_ms(), start);  // the hook clock took the waits
}

TEST_F(NewRecords, ASemaphoreRowIsMadeOnlyUnderTheFileLockOfLck) {
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("lck.dbf") + " LCK 0"), "ok");
  ASSERT_EQ(peer.ask("flock"), "ok");
  script().wait_ms(5000).key(key::Enter).key(key::Enter);
  EXPECT_FALSE(NEWCCLI());
  EXPECT_GT(spy().screens_with("Impossibile appendere un record a LCK.DBF"), 0);
  EXPECT_GT(spy().screens_with("Un altro utente aggiunge un record"), 0);
  EXPECT_EQ(table("LCK").reccount().value(), 0u);
  EXPECT_EQ(table("CCLI").reccount().value(), 0u);
}

TEST_F(NewRecords, ARefusedAppendPutsThePointerBackAndFreesTheSemaphore) {
  add("CCLI", {{"CRIF", Number{1, 6, 0}}});
  add("CCLI", {{"CRIF", Number{2, 6, 0}}});
  ASSERT_TRUE(table("CCLI").go_to(1).ok());
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("ccli.dbf") + " CCLI 0"), "ok");
  ASSERT_EQ(peer.ask("flock"), "ok");
  script().wait_ms(5000).key(key::Enter);
  EXPECT_FALSE(NEWCCLI());
  EXPECT_GT(spy().screens_with("Impossibile aggiungere un movimento a CCLI.DBF"), 0);
  EXPECT_EQ(table("CCLI").recno(), 1u);
  EXPECT_EQ(table("CCLI").reccount().value(), 2u);
  EXPECT_TRUE(table("LCK").locked_records().empty());
  ASSERT_EQ(peer.ask("unlock"), "ok");
  ASSERT_TRUE(NEWCCLI());
  EXPECT_EQ(number("CCLI", "CRIF"), 3);
}

// What python3-dbfread reads of a numeric column of live records, sorted.
std::string oracle_column(const std::string& table, const std::string& column) {
  const std::string cmd = std::string(PLANZOTI_PYTHON3) +
                          " -c \"import dbfread,sys; print(' '.join(str(v) for v in sorted(r['" +
                          column + "'] for r in dbfread.DBF(sys.argv[1]))))\" " + table;
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
  std::array<char, 4096> buf{};
  for (std::size_t n; p && (n = std::fread(buf.data(), 1, buf.size(), p.get())) > 0;)
    out.append(buf.data(), n);
  return out;
}

std::string one_to(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += (i > 1 ? " " : "") + std::to_string(i);
  return out + "\n";
}

TEST_F(NewRecords, WorkstationsAddingAtOnceGetDistinctContiguousKeys) {
  constexpr int kStations = 4, kEach = 500;
  std::vector<std::unique_ptr<Workstation>> stations;
  for (int i = 0; i < kStations; ++i) {
    stations.push_back(std::make_unique<Workstation>());
    ASSERT_EQ(stations.back()->ask("setup " + dir()), "ok");
  }
  close_all_tables();
  for (auto& s : stations) s->send("alloc " + std::to_string(kEach));
  int patients = 0, invoices = 0;
  for (auto& s : stations) {
    std::istringstream reply(s->receive());
    std::string ok;
    int p = 0, f = 0;
    reply >> ok >> p >> f;
    ASSERT_EQ(ok, "ok");
    patients += p;
    invoices += f;
  }
  EXPECT_EQ(patients, kStations * kEach);
  EXPECT_EQ(invoices, kStations * kEach);
  EXPECT_EQ(oracle_column(path("ccli.dbf"), "CRIF"), one_to(patients));
  EXPECT_EQ(oracle_column(path("cfat.dbf"), "FRIF"), one_to(invoices));
  EXPECT_EQ(oracle_column(path("cfat.dbf"), "NUMERO"), one_to(invoices));
}

// Two workstations each open a new invoice and leave it (Esc) or save it, in
// every order, one day after the other; then one more invoice is saved.
TEST_F(NewRecords, InvoiceFormsOpenedDroppedAndKeptInEveryOrderLeaveNoGap) {
  Workstation a, b;
  ASSERT_EQ(a.ask("setup " + dir()), "ok");
  ASSERT_EQ(b.ask("setup " + dir()), "ok");
  close_all_tables();
  // The events of one day: 'a'/'b' opens, 'A'/'B' ends.
  const char* orders[] = {"aAbB", "abAB", "abBA", "baAB", "baBA", "bBaA"};
  int kept = 0, day = 0;
  for (const char* order : orders) {
    for (int ends = 0; ends < 4; ++ends) {
      const bool keep[2] = {(ends & 1) != 0, (ends & 2) != 0};
      ++day;
      SCOPED_TRACE(std::string(order) + " keep " + std::to_string(ends) + " day " +
                   std::to_string(day));
      for (Workstation* w : {&a, &b}) ASSERT_EQ(w->ask("day 2024 2 " + std::to_string(day)), "ok");
      for (const char* e = order; *e != '\0'; ++e) {
        const int who = (*e == 'a' || *e == 'A') ? 0 : 1;
        Workstation& w = who == 0 ? a : b;
        if (*e == 'a' || *e == 'b') {
          ASSERT_EQ(w.ask("open FPR12").substr(0, 3), "ok ");
        } else {
          ASSERT_EQ(w.ask(keep[who] ? "keep" : "drop"), "ok");
          kept += keep[who] ? 1 : 0;
        }
      }
    }
  }
  ASSERT_EQ(a.ask("open FPR12").substr(0, 3), "ok ");
  ASSERT_EQ(a.ask("keep"), "ok");
  ++kept;
  // By number: 1..n, dates never going back.
  const std::string check = path("series.py");
  std::ofstream(check) << "import dbfread, sys\n"
                       << "rows = sorted((r['NUMERO'], r['DEMISS']) for r in "
                       << "dbfread.DBF(sys.argv[1]) if r['VERSIONEPA'].startswith('FPR'))\n"
                       << "print([n for n, _ in rows] == list(range(1, len(rows) + 1)), "
                       << "all(rows[i][1] <= rows[i + 1][1] for i in range(len(rows) - 1)), "
                       << "len(rows))\n";
  std::string out;
  {
    const std::string cmd =
        std::string(PLANZOTI_PYTHON3) + " " + check + " " + path("cfat.dbf") + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::array<char, 4096> buf{};
    for (std::size_t n; p && (n = std::fread(buf.data(), 1, buf.size(), p.get())) > 0;)
      out.append(buf.data(), n);
  }
  EXPECT_EQ(out, "True True " + std::to_string(kept) + "\n");
}

}  // namespace

/*
 * Exercises the register of electronic invoice sendings through XML_NEW, NEWINVIOPA and PA,
 * against one practice's tables built by the PracticeTables fixture and a console driven by
 * scripted keys. Each test queues its keys with script() before the call that reads them. Rows are
 * read back by dbfread in a separate Python process, so they reflect what reached the disk. The
 * same binary also serves as a peer workstation: when kPeerVariable is set, kPeerServed answers
 * request lines through serve behind a console that answers Esc, so two processes can contend for
 * progressives.
 */
#include "einvoice/pa.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "datamodel/practice_tables_test.h"
#include "datamodel/tablescope.h"
#include "einvoice/fatturapa.h"
#include "einvoice/issuer_test.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/errorhdl/handler.h"
#include "platform/console/console.h"
#include "platform/os/mem_file_system.h"
#include "platform/os/random_access_file.h"
#include "platform/os/test_peer.h"
#include "print/test_util.h"
#include "settings/ini.h"
#include "settings/mainini.h"

namespace {

namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Memo;
using platform::core::Number;
using platform::core::Value;
using print::testing::read_file;

// Workstation starts its peer process with this variable, and its presence is what makes
// kPeerServed serve requests instead of staying false.
constexpr const char* kPeerVariable = "PLANZOTI_SEND_REGISTER_PEER";

using einvoice_test::kMainIni;
using einvoice_test::load_settings;
using einvoice_test::n;
using einvoice_test::t;

// The tables of one practice with invoices 1..count of an electronic series.
void add_invoices(platform::dbf::Workspace& ws, long first, long last) {
  // Each invoice frif from first to last inclusive gets contact 10, whose client has a tax code
  // and an address, number equal to frif, series FPR12 and an amount of 100.
  platform::dbf::WorkArea& cfat = *ws.find("CFAT");
  for (long frif = first; frif <= last; ++frif) {
    EXPECT_TRUE(cfat.append_blank().ok());
    EXPECT_TRUE(cfat.put("FRIF", n(frif, 6)).ok());
    EXPECT_TRUE(cfat.put("RIF", n(10, 6)).ok());
    EXPECT_TRUE(cfat.put("TIPO", t("A")).ok());
    EXPECT_TRUE(cfat.put("NUMERO", n(frif, 4)).ok());
    EXPECT_TRUE(cfat.put("VERSIONEPA", t("FPR12")).ok());
    EXPECT_TRUE(cfat.put("IMPORTO", n(100, 11, 2)).ok());
    EXPECT_TRUE(cfat.put("DEMISS", Value(Date::from_ymd(2024, 3, 1))).ok());
    EXPECT_TRUE(cfat.put("MPAG", t("MP01")).ok());
    EXPECT_TRUE(cfat.put("OGGETTO", Value(Memo{"Cure"})).ok());
    // Commit, then unlock, so every appended row is written and free before the next append or
    // before another process locks it.
    EXPECT_TRUE(cfat.commit().ok());
    EXPECT_TRUE(cfat.unlock_all().ok());
  }
}

// "setup <folder>" opens the tables there; "send <first> <last>" makes a
// sending of each invoice, again after a busy semaphore, answering "ok <n>".
std::string serve(const std::string& line) {
  // A request is a verb and then its arguments, separated by spaces.
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "setup") {
    std::string folder;
    in >> folder;
    // The peer runs in the practice's folder, so SETUP opens the tables there and INILOAD reads
    // that folder's main.ini.
    if (::chdir(folder.c_str()) != 0) return "refused";
    ::setenv("STAT_ID", "PEER", 1);
    if (!SETUP(false, false)) return "refused";
    AINI() = INILOAD("main.ini");
    return "ok";
  }
  if (verb == "send") {
    long first = 0, last = 0;
    in >> first >> last;
    int made = 0;
    platform::dbf::WorkArea& pa = *db::workspace().find("PA");
    for (long frif = first; frif <= last; ++frif) {
      // NEWINVIOPA returns true even when no row is made, so success is judged by the growth of
      // PA's record count. A busy semaphore leaves the count unchanged and the invoice is tried
      // again, up to 50 times.
      for (int tries = 0; tries < 50; ++tries) {
        const std::uint32_t before = pa.reccount().value();
        NEWINVIOPA(frif, SendingOf{frif, Date::from_ymd(2024, 3, 1), "FPR12"});
        if (pa.reccount().value() > before) {
          ++made;
          break;
        }
      }
    }
    return "ok " + std::to_string(made);
  }
  if (verb == "first") {
    // The first sending of each invoice, as saving it does; an invoice
    // another workstation registered meanwhile is left alone.
    long first = 0, last = 0;
    in >> first >> last;
    int made = 0;
    for (long frif = first; frif <= last; ++frif) {
      for (int tries = 0; tries < 50; ++tries) {
        // A false here can mean that the other workstation has just registered this invoice.
        if (XML_NEW(frif)) {
          ++made;
          break;
        }
        TableScope scope("PA");
        // When the invoice already has a register row, it stops trying without counting it. The
        // caller therefore adds both peers' counts to get one first sending per invoice.
        if (SEEKIN(Value(Number{static_cast<double>(frif), 6, 0}.str()), 1)) break;
      }
    }
    return "ok " + std::to_string(made);
  }
  // Any other verb gets "unknown", which the tests never expect.
  return "unknown";
}

// Esc to every question: no file is viewed, every register is left.
class EscapingBackend final : public platform::console::Backend {
 public:
  // Drawing and sizing go to a HeadlessBackend; only input, tones and the clipboard differ.
  void attach(platform::console::Screen& s) override { inner_.attach(s); }
  void present(platform::console::Screen& s) override { inner_.present(s); }
  void wait_input(platform::console::Screen&, std::deque<platform::console::KeyEvent>& keys,
                  std::int64_t timeout_ms) override {
    // A positive timeout is slept through without keys, and a zero timeout returns at once. Only a
    // wait with a negative timeout receives Esc.
    if (timeout_ms > 0) platform::core::clock().sleep_ms(timeout_ms);
    if (timeout_ms < 0) keys.push_back({key::Esc});
  }
  void tone(const platform::console::Tone&) override {}
  // The clipboard is always empty and writes to it are dropped.
  std::string clipboard() override { return {}; }
  void set_clipboard(std::string_view) override {}
  bool request_size(platform::console::Screen& s, int r, int c) override {
    return inner_.request_size(s, r, c);
  }

 private:
  platform::console::HeadlessBackend inner_;
};

// Evaluated during static initialisation, before any test runs. In a normal run the variable is
// unset and the value is false. In a peer, the escaping console stays current while
// serve_peer_requests handles lines, and close_all_tables is handed over as its closing step.
const bool kPeerServed = [] {
  if (std::getenv(kPeerVariable) == nullptr) return false;
  EscapingBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole scoped_console(console);
  return platform::os::testing::serve_peer_requests(
      kPeerVariable, [](const std::string& line) { return serve(line); },
      [] { close_all_tables(); });
}();

// SetUp makes client 1 with tax code and address behind contact 10, used by invoices 1 to 3.
// Client 2 has only names and sits behind contact 11, used by invoice 9, whose file cannot name a
// tax code or VAT number.
class SendRegister : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    load_settings(kMainIni);
    add("CCLI", {{"CRIF", n(1, 6)},
                 {"COGNOME", t("Bianchi")},
                 {"NOME", t("Anna")},
                 {"CF", t("BNCNNA80A41F205U")},
                 {"INDIRIZZO", t("Via Verdi 3")},
                 {"CITTA", t("Milano")},
                 {"CAP", t("20100")}});
    add("CCLI", {{"CRIF", n(2, 6)}, {"COGNOME", t("Senza")}, {"NOME", t("Codici")}});
    add("CINT", {{"RIF", n(10, 6)}, {"CRIF", n(1, 6)}});
    add("CINT", {{"RIF", n(11, 6)}, {"CRIF", n(2, 6)}});
    add_invoices(ws(), 1, 3);
    add("CFAT", {{"FRIF", n(9, 6)},
                 {"RIF", n(11, 6)},
                 {"NUMERO", n(9, 4)},
                 {"VERSIONEPA", t("FPR12")},
                 {"DEMISS", Value(Date::from_ymd(2024, 3, 1))}});
  }

  // The register's rows as dbfread reads them: "progressive file frif".
  std::string rows() {
    // dbfread yields no deleted records, so a row deleted through the register drops out of this
    // listing. An empty register gives an empty string.
    const std::string script = path("rows.py");
    std::ofstream(script) << "import dbfread\n"
                          << "for r in dbfread.DBF('" << path("pa.dbf") << "'):\n"
                          << "    print(r['NPROGINVIO'], r['NOMEFILEPA'], r['FRIF'])\n";
    return dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + script);
  }

  // Builds the expected file name for a progressive, e.g. 7 gives "ITRSSMRA70A01F205V_00007.xml";
  // the 40-byte buffer holds that 28-character name.
  static std::string file(int progressive) {
    char name[40];
    std::snprintf(name, sizeof name, "ITRSSMRA70A01F205V_%05d.xml", progressive);
    return name;
  }
};

// Another process of this binary, reached with ask for a request and its answer, or with send and
// receive separately.
class Workstation : public platform::os::testing::PeerProcess {
 public:
  Workstation() : PeerProcess(kPeerVariable) {}
};

TEST_F(SendRegister, TheFirstSendingGetsProgressiveOneAndASecondSaveRewritesNothing) {
  // "No" to viewing the file, then Esc out of the register.
  script().key(key::Enter).key(key::Esc);
  EXPECT_TRUE(XML_NEW(1));
  EXPECT_EQ(rows(), "1 " + file(1) + " 1\n");
  const std::string first = read_file(path("xml/" + file(1)));
  EXPECT_THAT(first, ::testing::HasSubstr("<ProgressivoInvio>00001</ProgressivoInvio>"));
  EXPECT_THAT(first, ::testing::HasSubstr("<FormatoTrasmissione>FPR12</FormatoTrasmissione>"));

  // With the file removed, its absence afterwards shows that the refused second sending wrote
  // nothing, and the row count stays at one.
  std::filesystem::remove(path("xml/" + file(1)));
  script().key(key::Enter).key(key::Esc);
  EXPECT_FALSE(XML_NEW(1));
  EXPECT_GT(spy().screens_with("esiste la registrazione per questa fattura elettronica"), 0);
  EXPECT_FALSE(std::filesystem::exists(path("xml/" + file(1))));
  EXPECT_EQ(rows(), "1 " + file(1) + " 1\n");
}

TEST_F(SendRegister, ABuyerWithoutTaxCodeOrVatNumberGetsNoRow) {
  script().key(key::Enter);
  // Invoice 9 leads to client 2, so the writer's check fails before any progressive is taken.
  EXPECT_FALSE(XML_NEW(9));
  // The writer's own check, naming the patient's fields.
  EXPECT_GT(spy().screens_with("paziente CF o PIVA"), 0);
  EXPECT_EQ(rows(), "");
}

// A register row is whole or absent: whichever write fails while a sending
// is registered, no half-filled row stays to name a file never written.
TEST_F(SendRegister, AFailedWriteLeavesNoHalfFilledRow) {
  // Every table opened by SETUP goes through the faulty file system while `scoped` makes faulty_ws
  // the current workspace. Invoices 10 to 60 give each attempt its own invoice.
  platform::os::FaultyFileSystem faulty(platform::os::real_file_system());
  platform::dbf::Workspace faulty_ws(faulty);
  db::ScopedWorkspace scoped(faulty_ws);
  ASSERT_TRUE(SETUP(false, false));
  add_invoices(faulty_ws, 10, 60);
  // A failed append says why in a box of its own, answered Default here; a
  // refused write of the semaphore's number comes in the error box, and the
  // user tries again once the disk answers.
  std::vector<std::string> appends_refused;
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>&) {
        if (e.kind == errorhdl::Kind::kAppendLock) {
          appends_refused.push_back(e.description);
          return errorhdl::Resolution{errorhdl::Answer::kDefault};
        }
        return errorhdl::Resolution{e.can_retry ? errorhdl::Answer::kRetry
                                                : errorhdl::Answer::kDefault};
      });
  bool made = false;
  // Attempt n fails the n-th write of its sending, e.g. n = 3 registers invoice 12 with its third
  // write refused. Attempts continue until an attempt's invoice appears in the register.
  for (int n = 1; n <= 50 && !made; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " fails");
    const long frif = 9 + n;
    // Resetting writes_seen makes the count start at this attempt's first write.
    faulty.plan().writes_seen = 0;
    faulty.plan().fail_write_at = n;
    // The refusals (one or two), or "No" to viewing the file; what an
    // attempt leaves unread answers the next one's alerts the same way.
    script().keys({key::Enter, key::Enter});
    NEWINVIOPA(frif,
               SendingOf{.number = frif, .date = Date::from_ymd(2024, 3, 1), .series = "FPR12"});
    // Faults are switched off before reading back, so the check reads what the failed attempt
    // left.
    faulty.plan().fail_write_at = 0;
    std::istringstream register_rows(rows());
    for (std::string progressive, name, of; register_rows >> progressive >> name >> of;) {
      // A row whose progressive was never written reads as None through dbfread.
      EXPECT_NE(progressive, "None");
      EXPECT_EQ(name, file(std::stoi(progressive)));
      // Rows come in record order, so made ends up telling whether the last row read belongs to
      // this attempt's invoice.
      made = of == std::to_string(frif);
    }
  }
  EXPECT_TRUE(made) << "a sending is registered once the writes go through";
  // At least one attempt must have hit a refused append, or the failure path of appending was
  // never reached.
  EXPECT_FALSE(appends_refused.empty());
  while (spy().inner.pending_steps() > 0) platform::console::console().read_key();
}

TEST_F(SendRegister, AnInvoiceWhoseFileCannotBeValidTakesNoProgressive) {
  std::string ini = kMainIni;
  // 11 is the length of "mycap=20100"; a postal code of hashes cannot make a valid file.
  ini.replace(ini.find("mycap=20100"), 11, "mycap=#####");
  load_settings(ini);
  script().key(key::Enter);
  EXPECT_FALSE(XML_NEW(1));
  EXPECT_EQ(rows(), "");
  load_settings(kMainIni);
  script().key(key::Enter).key(key::Esc);
  // After the refused attempt, the first valid sending still gets progressive 1, so the refusal
  // consumed none.
  EXPECT_TRUE(XML_NEW(1));
  EXPECT_EQ(rows(), "1 " + file(1) + " 1\n");
}

TEST_F(SendRegister, ADeletedLastRowNeverGivesItsProgressiveAgain) {
  script().key(key::Enter).key(key::Esc);
  ASSERT_TRUE(XML_NEW(1));
  // The file's bytes are kept to show that the second sending leaves file 1 untouched.
  const std::string sent_bytes = read_file(path("xml/" + file(1)));
  // F3 on the only row: two confirmations, then Esc.
  script().key(key::F3).keys({key::Right, key::Enter}).keys({key::Right, key::Enter}).key(key::Esc);
  EXPECT_FALSE(PA());
  script().key(key::Enter).key(key::Esc);
  ASSERT_TRUE(XML_NEW(1));
  // Progressive 2 after deleting row 1 shows the next progressive comes from the semaphore's mark,
  // not from the rows left.
  EXPECT_EQ(rows(), "2 " + file(2) + " 1\n");  // the deleted row is not read
  EXPECT_EQ(read_file(path("xml/" + file(1))), sent_bytes);
}

// A high-water mark that cannot be read gives no progressive: the register
// alone would give again the one of a deleted row.
TEST_F(SendRegister, AnUnreadableMarkGivesNoProgressive) {
  script().key(key::Enter).key(key::Esc);
  ASSERT_TRUE(XML_NEW(1));
  platform::dbf::WorkArea& pa = table("PA");
  // With row 1 deleted, the register alone holds no progressive, so only the mark keeps 1 from
  // being given again.
  ASSERT_TRUE(pa.go_to(1).ok() && pa.lock_record(1).ok() && pa.delete_record().ok());
  ASSERT_TRUE(pa.commit().ok() && pa.unlock_all().ok());
  platform::dbf::WorkArea& lck = table("LCK");
  std::uint32_t mark = 0;
  // Looks for the LCK row whose DBF field starts with "PA ", the register's semaphore; mark stays
  // 0 when there is none.
  for (std::uint32_t r = 1; r <= lck.reccount().value() && mark == 0; ++r)
    if (lck.go_to(r).ok() && text("LCK", "DBF").starts_with("PA ")) mark = r;
  ASSERT_NE(mark, 0u);
  platform::dbf::DbfFile& t = *lck.table();
  const int n = t.field_index("N");
  std::string whole;
  ASSERT_TRUE(t.read_record(mark, whole).ok());
  std::string damaged = whole;
  // offsets()[n] is where field N starts within the raw record; its first three bytes become
  // non-digits.
  damaged.replace(t.offsets()[static_cast<std::size_t>(n)], 3, "x!?");
  ASSERT_TRUE(t.write_record(mark, damaged).ok());
  int told = 0;
  {
    // Each error reported while the mark is unreadable is counted and given the default answer.
    errorhdl::ScopedHandler handler(
        [&](const errorhdl::ErrorInfo&, const std::vector<errorhdl::CallSite>&) {
          ++told;
          return errorhdl::Resolution{};
        });
    script().key(key::Enter);
    EXPECT_FALSE(XML_NEW(1));
  }
  EXPECT_GT(told, 0);
  EXPECT_GT(spy().screens_with("Impossibile aggiungere un record a PA.DBF"), 0);
  EXPECT_EQ(rows(), "");
  // Restoring the bytes of the mark lets the next sending continue from it, so the new sending
  // gets 2 rather than 1.
  ASSERT_TRUE(t.write_record(mark, whole).ok());
  script().key(key::Enter).key(key::Esc);
  ASSERT_TRUE(XML_NEW(1));
  EXPECT_EQ(rows(), "2 " + file(2) + " 1\n");
}

TEST_F(SendRegister, SentRowsOnlyTakeANewSendingAndCannotBeDeleted) {
  script().key(key::Enter).key(key::Esc);
  ASSERT_TRUE(XML_NEW(1));
  platform::dbf::WorkArea& pa = table("PA");
  ASSERT_TRUE(pa.go_to(1).ok());
  ASSERT_TRUE(pa.lock_record(1).ok());
  // A filled IDSDI turns the row from open to sent.
  ASSERT_TRUE(pa.put("IDSDI", t("12345678")).ok());
  ASSERT_TRUE(pa.commit().ok());
  ASSERT_TRUE(pa.unlock_all().ok());
  // On a sent row, F3 is refused and F2 offers only a new sending; "Rigenerare XML" never appears.
  script()
      .key(key::F3)
      .key(key::Enter)  // the refusal
      .key(key::F2)
      .expect(dbtest::anywhere("Nuovo FilePA per invio"))
      .keys({key::Right, key::Enter})  // "Nuovo FilePA per invio"
      .key(key::Enter)                 // "No" to viewing
      .key(key::Esc);
  PA(1);
  EXPECT_GT(spy().screens_with("ERRORE: impossibile cancellare una riga se esiste IdSdI o Esito"),
            0);
  EXPECT_EQ(spy().screens_with("Rigenerare XML"), 0);
  // The new sending is a second row for the same invoice, with progressive 2 and its own file.
  EXPECT_EQ(rows(), "1 " + file(1) + " 1\n2 " + file(2) + " 1\n");
  EXPECT_TRUE(std::filesystem::exists(path("xml/" + file(2))));
}

TEST_F(SendRegister, ARegenerationKeepsTheNamespacesOfItsRow) {
  script().key(key::Enter).key(key::Esc);
  ASSERT_TRUE(XML_NEW(1));
  std::string ini = kMainIni;
  // 43 is the length of the replaced key and value; main.ini now names a different ds namespace.
  ini.replace(ini.find("xmlns-ds=http://www.w3.org/2000/09/xmldsig#"), 43,
              "xmlns-ds=http://altro.example/ds");
  load_settings(ini);
  std::filesystem::remove(path("xml/" + file(1)));
  script()
      .key(key::F2)
      .keys({key::Right, key::Enter})  // "Rigenerare XML"
      .key(key::Enter)
      .key(key::Esc);
  PA(1);
  // The rewritten file carries the namespace stored in its row, not the one now in main.ini.
  EXPECT_THAT(read_file(path("xml/" + file(1))),
              ::testing::HasSubstr("xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\""));
  EXPECT_EQ(rows(), "1 " + file(1) + " 1\n");
}

TEST_F(SendRegister, TheMenuListsEveryRowAnInvoiceOnlyItsOwn) {
  // Sending in the order 2, 1, 3 makes progressive 1 belong to invoice 2, so ordering by
  // progressive is visible.
  for (long frif : {2, 1, 3}) {
    script().key(key::Enter).key(key::Esc);
    ASSERT_TRUE(XML_NEW(frif));
  }
  script()
      .expect(dbtest::anywhere("ANAGRAFICA INVII"))
      // Every key of the footer, on its lines up from the bottom border.
      .expect(platform::console::ScreenExpect{.text = R"(
│─F10=Exit F2=Nuovo Invio/rigenerare XML F3=Cancella F8=view xml F9=Chk ─────│
└─Sintassi OnLine AF9=view OnLine xml CF9=Chk Send OnLine────────────────────┘)",
                                              .top = 20,
                                              .width = 78})
      .key(key::Esc);
  PA();
  // By progressive: invoice 2 was sent first.
  const std::string all = spy().shown.back();
  // The invoice column shows number/two-digit year, from DEMISS in 2024.
  EXPECT_THAT(all, ::testing::HasSubstr("    1│FPR12│   2/24"));
  EXPECT_THAT(all, ::testing::HasSubstr("    2│FPR12│   1/24"));
  EXPECT_THAT(all, ::testing::HasSubstr("    3│FPR12│   3/24"));
  script().key(key::Esc);
  // Filtered on invoice 1, only its row, progressive 2, is listed.
  PA(1);
  const std::string one = spy().shown.back();
  EXPECT_THAT(one, ::testing::HasSubstr("    2│FPR12│   1/24"));
  EXPECT_THAT(one, ::testing::Not(::testing::HasSubstr("2/24")));
}

TEST_F(SendRegister, PortalPagesOpenTheirAddressesWithThePathOnTheClipboard) {
  const std::string bin = path("bin");
  std::filesystem::create_directory(bin);
  std::ofstream(bin + "/xdg-open")
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << path("opened") << "\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  ::setenv("DISPLAY", ":99", 1);
  script().key(key::Enter).key(key::Esc);
  ASSERT_TRUE(XML_NEW(1));
  script()
      .key(key::F9)
      .key(key::Enter)  // the notice
      .key(key::F8)
      .key(key::Enter)  // the missing style sheet
      .key(key::Esc);
  PA(1);
  ::setenv("PATH", old_path.c_str(), 1);
  ::unsetenv("DISPLAY");
  const std::string opened = read_file(path("opened"));
  EXPECT_THAT(opened, ::testing::HasSubstr("https://portale.example/controlla\n"));
  EXPECT_THAT(opened, ::testing::HasSubstr("file://" + path("xml/" + file(1)) + "\n"));
  EXPECT_GT(spy().screens_with("ATTENZIONE: manca il file:"), 0);
  // The clipboard holds the xml folder's path, ready for the upload dialog.
  EXPECT_EQ(spy().clipboard(), path("xml/"));
}

// The portal pages come from main.ini, which any member of the group can
// edit: only an http or https address reaches the viewer; anything else is
// refused in words and nothing is opened.
TEST_F(SendRegister, APortalPageOfMainIniOpensOnlyWhenItIsAWebAddress) {
  const std::string bin = path("bin");
  std::filesystem::create_directory(bin);
  std::ofstream(bin + "/xdg-open")
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << path("opened") << "\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  const std::string old_path = std::getenv("PATH");
  ::setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  ::setenv("DISPLAY", ":99", 1);
  script().key(key::Enter).key(key::Esc);
  ASSERT_TRUE(XML_NEW(1));
  const struct {
    const char* address;
    bool opened;
  } cases[] = {
      {"https://portale.example/controlla", true},
      {"HTTP://portale.example/controlla", true},
      {"file:///home/b/evil.desktop", false},
      {"/home/b/evil.sh", false},
      {"javascript:alert(1)", false},
      {"ftp://portale.example/x", false},
      {"", false},
  };
  // Each case puts its address into mychkxml, presses F9 and checks that xdg-open ran exactly when
  // the address is http or https, in either case of letters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::string ini = kMainIni;
    const std::string was = "mychkxml=https://portale.example/controlla";
    ini.replace(ini.find(was), was.size(), std::string("mychkxml=") + c.address);
    load_settings(ini);
    std::filesystem::remove(path("opened"));
    spy().shown.clear();
    script().key(key::F9).key(key::Enter).key(key::Esc);  // the notice or the refusal
    PA(1);
    const bool opened = std::filesystem::exists(path("opened"));
    EXPECT_EQ(opened, c.opened);
    if (opened) {
      EXPECT_EQ(read_file(path("opened")), std::string(c.address) + "\n");
    }
    // Every refused address is named in words on the screen.
    EXPECT_EQ(spy().screens_with("indirizzo non ammesso per mychkxml in main.ini") > 0, !c.opened);
  }
  ::setenv("PATH", old_path.c_str(), 1);
  ::unsetenv("DISPLAY");
}

TEST_F(SendRegister, TwoWorkstationsSendingAtOnceNeverShareAProgressive) {
  constexpr long kEach = 200;
  // 400 invoices: the first station sends 100 to 299, the second 300 to 499, at the same time.
  add_invoices(ws(), 100, 100 + 2 * kEach - 1);
  std::vector<std::unique_ptr<Workstation>> stations;
  for (int i = 0; i < 2; ++i) {
    stations.push_back(std::make_unique<Workstation>());
    ASSERT_EQ(stations.back()->ask("setup " + dir()), "ok");
  }
  // The test process closes its own tables so only the two peers hold them while they send.
  close_all_tables();
  stations[0]->send("send 100 " + std::to_string(100 + kEach - 1));
  stations[1]->send("send " + std::to_string(100 + kEach) + " " +
                    std::to_string(100 + 2 * kEach - 1));
  for (auto& s : stations) EXPECT_EQ(s->receive(), "ok " + std::to_string(kEach));
  const std::string script_file = path("check.py");
  std::ofstream(script_file) << "import dbfread\n"
                             << "p = sorted(r['NPROGINVIO'] for r in dbfread.DBF('"
                             << path("pa.dbf") << "'))\n"
                             << "print(p == list(range(1, " << 2 * kEach + 1 << ")))\n";
  // Sorted progressives must be exactly 1 to 400, which rules out both duplicates and gaps.
  EXPECT_EQ(dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + script_file), "True\n");
  const std::string schema =
      PLANZOTI_SOURCE_DIR "/einvoice/testdata/Schema_del_file_xml_FatturaPA_versione_1.2.1a.xsd";
  std::string all_files;
  for (int i = 1; i <= 2 * kEach; ++i) all_files += " " + path("xml/" + file(i));
  // xmllint writes one line per file, so 400 lines with no "fails" means every file matched the
  // FatturaPA schema.
  const std::string checked = dmtest::run("xmllint --nonet --noout --schema " + schema + all_files);
  EXPECT_EQ(std::count(checked.begin(), checked.end(), '\n'), 2 * kEach) << checked.substr(0, 500);
  EXPECT_EQ(checked.find("fails"), std::string::npos);
}

TEST_F(SendRegister, TwoWorkstationsRegisteringTheSameInvoicesMakeOneFirstSendingEach) {
  constexpr long kFirst = 100, kLast = 299;
  add_invoices(ws(), kFirst, kLast);
  std::vector<std::unique_ptr<Workstation>> stations;
  for (int i = 0; i < 2; ++i) {
    stations.push_back(std::make_unique<Workstation>());
    ASSERT_EQ(stations.back()->ask("setup " + dir()), "ok");
  }
  close_all_tables();
  const std::string request = "first " + std::to_string(kFirst) + " " + std::to_string(kLast);
  // Both stations get the same range, so each invoice is contested.
  for (auto& s : stations) s->send(request);
  long made = 0;
  for (auto& s : stations) {
    std::istringstream reply(s->receive());
    std::string ok;
    long n = 0;
    reply >> ok >> n;
    ASSERT_EQ(ok, "ok");
    made += n;
  }
  // Counts from both stations add up to 200, so no invoice was counted as a first sending twice.
  EXPECT_EQ(made, kLast - kFirst + 1);
  // One row per invoice, progressives without a gap, one file each.
  const std::string script_file = path("check.py");
  std::ofstream(script_file) << "import dbfread\n"
                             << "rows = list(dbfread.DBF('" << path("pa.dbf") << "'))\n"
                             << "print(sorted(r['FRIF'] for r in rows) == list(range(" << kFirst
                             << ", " << kLast + 1 << ")))\n"
                             << "print(sorted(r['NPROGINVIO'] for r in rows) == list(range(1, "
                             << kLast - kFirst + 2 << ")))\n";
  EXPECT_EQ(dmtest::run(std::string(PLANZOTI_PYTHON3) + " " + script_file), "True\nTrue\n");
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(path("xml")))
    files += e.path().extension() == ".xml";
  // One XML file per invoice, so no file was written for a sending that was not registered.
  EXPECT_EQ(files, static_cast<std::size_t>(kLast - kFirst + 1));
}

}  // namespace

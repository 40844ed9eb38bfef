/*
 * Tests REMAKEXML by scripting the keys typed into its input box and alerts, then checking the xml
 * folder and the archives with outside tools: unzip, 7z, sha256sum, cmp and xmllint. The RemakeXml
 * fixture sets up one patient, one quote and six invoices. It also places two older files in the
 * xml folder. Each test runs REMAKEXML one or more times, reading the screens and the clipboard
 * through spy(). Between runs it clears the shown screens, so that an earlier run's text cannot
 * satisfy a later check.
 */
#include "einvoice/remakexml.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "datamodel/newrec.h"
#include "datamodel/practice_tables_test.h"
#include "einvoice/issuer_test.h"
#include "settings/ini.h"
#include "settings/mainini.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using platform::core::Date;
using platform::core::Memo;
using platform::core::Value;

using einvoice_test::kMainIni;
using einvoice_test::load_settings;
using einvoice_test::n;
using einvoice_test::t;

// status holds what pclose returns, a wait status that is zero only when the command exited with
// 0; -1 means popen failed.
struct Shell {
  int status = -1;
  std::string out;
};

Shell run(const std::string& command) {
  Shell r;
  // Standard error is folded into out, so a failing tool's message shows in the assertion that
  // prints it.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[512];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) r.out += buf;
  r.status = p != nullptr ? ::pclose(p) : -1;
  return r;
}

// Reads in binary, so entries can be compared byte for byte; a missing file gives an empty string.
std::string slurp(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// January and February 2020 in the blank, "EST" and electronic series, one
// without a number and one whose payment code the writer refuses.
class RemakeXml : public dmtest::PracticeTables {
 protected:
  void SetUp() override {
    PracticeTables::SetUp();
    load_settings(kMainIni);
    // Patient 1 is reached through quote 10 (CINT), and every invoice carries RIF 10.
    add("CCLI", {{"CRIF", n(1, 6)},
                 {"COGNOME", t("Bianchi")},
                 {"NOME", t("Anna")},
                 {"CF", t("BNCNNA80A41F205U")},
                 {"INDIRIZZO", t("Via Verdi 3")},
                 {"CITTA", t("Milano")},
                 {"CAP", t("20100")},
                 {"SP", t("MI")}});
    add("CINT", {{"RIF", n(10, 6)}, {"CRIF", n(1, 6)}});
    // For January 2020: invoices 1 and 3 are taken and written; 5 (FPR12) is skipped by its
    // series, the one numbered 0 is skipped, and 9 is taken but refused for XX01. That makes three
    // taken, two written and one left out.
    invoice(1, 1, "     ", "15-01-2020");
    invoice(2, 3, "EST  ", "20-01-2020");
    invoice(3, 5, "FPR12", "21-01-2020");
    invoice(4, 7, "     ", "03-02-2020");
    invoice(5, 0, "     ", "16-01-2020");
    invoice(6, 9, "     ", "17-01-2020", "XX01");
    fs::create_directories("xml");
    // Neither file may change or be packed. The electronic one is checked by hash, and 20-0009.xml
    // must not enter a pack when invoice 9 is refused.
    std::ofstream("xml/FPR1220-0005.xml", std::ios::binary) << "sent already";
    std::ofstream("xml/20-0009.xml", std::ios::binary) << "an older file";
  }

  void invoice(long frif, long numero, const char* series, const char* demiss,
               const char* mpag = "MP05") {
    // IMPORTO is 100 plus FRIF with two decimals, so each invoice's amount differs.
    add("CFAT", {{"FRIF", n(frif, 6)},
                 {"RIF", n(10, 6)},
                 {"TIPO", t("A")},
                 {"NUMERO", n(numero, 4)},
                 {"VERSIONEPA", t(series)},
                 {"IMPORTO", n(100 + frif, 11, 2)},
                 {"DEMISS", Value(Date::from_text(demiss))},
                 {"MPAG", t(mpag)},
                 {"OGGETTO", Value(Memo{"Prestazioni odontoiatriche " + std::to_string(frif)})}});
  }

  // Types the year and the month in the input box, then confirms `alerts`
  // alerts.
  void remake(const char* year, const char* month, int alerts = 1) {
    auto& s = script();
    // Year and month are typed as text into fields with the pictures "9999" and "99".
    s.type(year).key(key::Enter).type(month).key(key::Enter);
    // Each alert the run raises takes one Enter.
    for (int i = 0; i < alerts; ++i) s.key(key::Enter);
    EXPECT_TRUE(REMAKEXML());
  }

  std::string archive(const char* name) { return MYXMLDIR(true) + name; }

  // The entry names as an independent tool reads them.
  std::multiset<std::string> entries(const std::string& zip) {
    std::multiset<std::string> names;
    // unzip -Z1 prints one entry name per line; a multiset keeps duplicate names visible.
    std::istringstream in(run("unzip -Z1 '" + zip + "'").out);
    for (std::string line; std::getline(in, line);) names.insert(line);
    return names;
  }

  // The output includes the file's path, so two results compare equal only for the same path and
  // the same bytes.
  std::string sha256(const std::string& file) { return run("sha256sum '" + file + "'").out; }

  bool shown(const std::string& text) { return spy().screens_with(text) > 0; }
};

TEST_F(RemakeXml, JanuaryPacksTheOrdinaryInvoicesWrittenNow) {
  // Taken first, to show the electronic series' file is left untouched.
  const std::string fpr_before = sha256("xml/FPR1220-0005.xml");
  remake("2020", "01", 2);  // the writer's alert on XX01, then the closing one

  // One invoice is left out: the pack's name says it is incomplete.
  const std::string zip = archive("2020-01-incompleto.zip");
  ASSERT_TRUE(fs::exists(zip));
  EXPECT_FALSE(fs::exists(archive("2020-01.zip")));
  EXPECT_EQ(spy().clipboard(), zip);
  // Counts and numbers print right-aligned in their places: two written gives "Elaborato:    2".
  EXPECT_TRUE(shown("Elaborato:    2"));
  EXPECT_TRUE(shown("Non inclusi:    1"));
  EXPECT_TRUE(shown("Elabora fattura Paziente:   1 del:"));
  // FPR12 is listed but skipped because its series begins with "FP".
  EXPECT_TRUE(shown("SALTA   fattura Paziente:   5 del:"));
  EXPECT_TRUE(shown("SALTA   fattura Paziente:   0 del:"));
  // February is not walked through: the month is sought.
  EXPECT_FALSE(shown("fattura Paziente:   7 del:"));
  EXPECT_TRUE(shown("ERRORE  fattura Paziente:   9 del:"));
  // The pack's progress line: position "01", then the written file's full path.
  EXPECT_TRUE(shown("01 " + MYXMLDIR(true)));
  EXPECT_EQ(sha256("xml/FPR1220-0005.xml"), fpr_before);
  // The archive's password never reaches the screen.
  EXPECT_FALSE(shown("QwTbn"));

  EXPECT_EQ(entries(zip), (std::multiset<std::string>{"20-0001.xml", "EST20-0003.xml"}));
  // Each entry holds the file as it now stands, byte for byte.
  for (const char* name : {"20-0001.xml", "EST20-0003.xml"})
    EXPECT_EQ(run("unzip -p -P QwTbn '" + zip + "' " + name).out,
              slurp(MYXMLDIR(true) + name))
        << name;
  // In the technical listing, the absence of "Encrypted = -" means no entry is stored unencrypted,
  // and the absence of "Folder = +" means no folder entries.
  const Shell listing = run("7z l -slt -pQwTbn '" + zip + "'");
  ASSERT_EQ(listing.status, 0) << listing.out;
  EXPECT_NE(listing.out.find("Method = ZipCrypto Deflate"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("Encrypted = -"), std::string::npos) << listing.out;
  EXPECT_EQ(listing.out.find("Folder = +"), std::string::npos) << listing.out;

  const std::string out = dir() + "out";
  const Shell unzip = run("unzip -q -P QwTbn '" + zip + "' -d '" + out + "'");
  ASSERT_EQ(unzip.status, 0) << unzip.out;
  for (const char* name : {"20-0001.xml", "EST20-0003.xml"}) {
    EXPECT_EQ(run("cmp '" + out + "/" + name + "' 'xml/" + name + "'").status, 0) << name;
    // Each extracted file must validate against the FatturaPA 1.2.1a schema kept in testdata, with
    // no network access.
    const Shell lint =
        run("xmllint --nonet --noout --schema " PLANZOTI_SOURCE_DIR
            "/einvoice/testdata/Schema_del_file_xml_FatturaPA_versione_1.2.1a.xsd '" +
            out + "/" + name + "'");
    EXPECT_EQ(lint.status, 0) << lint.out;
  }
  // A wrong password must make extraction fail.
  EXPECT_NE(run("unzip -q -o -P wrong '" + zip + "' -d '" + out + "'").status, 0);
}

// Runs over a period, each with what it must leave in the xml folder.
TEST_F(RemakeXml, Periods) {
  struct Case {
    const char* year;
    const char* month;
    int alerts;
    // The incomplete pack is expected in each case with an archive, because invoice 9 (January) is
    // always refused.
    const char* archive;  // nullptr: none
    std::multiset<std::string> entries;
    const char* alert;
  };
  // Month 00 takes the whole of 2020 (1, 3, 7), and year 0000 with month 01 takes January of every
  // year. Both name the pack after what was typed. March 2020 and January 2019 take nothing, so no
  // archive is written.
  const Case cases[] = {
      {"2020",
       "00",
       2,
       "2020-00-incompleto.zip",
       {"20-0001.xml", "EST20-0003.xml", "20-0007.xml"},
       "Elaborato:    3"},
      {"0000",
       "01",
       2,
       "0000-01-incompleto.zip",
       {"20-0001.xml", "EST20-0003.xml"},
       "Elaborato:    2"},
      {"2020", "03", 1, nullptr, {}, "Non sono state trovate fatture nel periodo"},
      {"2019", "01", 1, nullptr, {}, "Non sono state trovate fatture nel periodo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.year) + "-" + c.month);
    // Without clearing, an earlier case's alert would satisfy this case's check.
    spy().shown.clear();
    remake(c.year, c.month, c.alerts);
    EXPECT_TRUE(shown(c.alert));
    if (c.archive != nullptr) {
      EXPECT_EQ(entries(archive(c.archive)), c.entries);
    }
  }
  EXPECT_FALSE(fs::exists(archive("2020-03.zip")));
  EXPECT_FALSE(fs::exists(archive("2019-01.zip")));
}

TEST_F(RemakeXml, OnlyRefusedInvoicesGiveNoArchive) {
  // April's only invoice is refused: one taken and none written gives the error alert and no
  // archive.
  invoice(7, 11, "     ", "10-04-2020", "XX01");
  remake("2020", "04", 2);
  EXPECT_TRUE(shown("ERRORE: nessun file XML valido nel periodo"));
  EXPECT_FALSE(fs::exists(archive("2020-04.zip")));
}

// February: every invoice of the month is written.
TEST_F(RemakeXml, SecondRunReplacesTheArchive) {
  // The second run must replace both this non-archive file and the first run's pack. February's
  // one invoice is always written, so no incomplete pack appears.
  std::ofstream(archive("2020-02.zip"), std::ios::binary) << "not an archive";
  remake("2020", "02");
  remake("2020", "02");
  EXPECT_EQ(entries(archive("2020-02.zip")), (std::multiset<std::string>{"20-0007.xml"}));
  EXPECT_FALSE(fs::exists(archive("2020-02-incompleto.zip")));
}

// A run that could not write some of the month's invoices packs the others
// under a name that says the pack is incomplete, with or without a pack of
// the month there, and says so; the month's pack there stays whole.
TEST_F(RemakeXml, APackMissingInvoicesNeverReplacesTheMonthsPack) {
  const auto set_payment = [&](const char* code) {
    // Record 6 is the sixth invoice added, number 9. Its payment code is switched with a lock,
    // commit and unlock.
    platform::dbf::WorkArea& cfat = table("CFAT");
    ASSERT_TRUE(cfat.go_to(6).ok());
    ASSERT_TRUE(cfat.lock_record(6).ok());
    ASSERT_TRUE(cfat.put("MPAG", t(code)).ok());
    ASSERT_TRUE(cfat.commit().ok());
    ASSERT_TRUE(cfat.unlock_all().ok());
  };
  const std::string zip = archive("2020-01.zip");
  const std::string beside = archive("2020-01-incompleto.zip");
  // No month's pack exists yet, so the alert carries no note about one kept.
  set_payment("XX01");
  remake("2020", "01", 2);
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_EQ(entries(beside), (std::multiset<std::string>{"20-0001.xml", "EST20-0003.xml"}));
  EXPECT_TRUE(shown("Non inclusi:    1"));
  EXPECT_FALSE(shown("non è stato sostituito"));
  fs::remove(beside);

  // With all three written, the month's pack is made; its hash is the reference for the cases
  // below.
  set_payment("MP05");
  remake("2020", "01");
  const std::multiset<std::string> whole{"20-0001.xml", "EST20-0003.xml", "20-0009.xml"};
  ASSERT_EQ(entries(zip), whole);
  const std::string before = sha256(zip);

  const struct {
    const char* what;
    std::function<void()> spoil, mend;
    std::multiset<std::string> packed;
  } cases[] = {
      {"an invoice the writer refuses",
       [&] { set_payment("XX01"); },
       [&] { set_payment("MP05"); },
       {"20-0001.xml", "EST20-0003.xml"}},
      {"a file that cannot be written",
       [&] {
         // A folder holding a folder stands where the file goes, so the writer cannot write
         // EST20-0003.xml and that invoice is left out instead.
         fs::remove("xml/EST20-0003.xml");
         fs::create_directories("xml/EST20-0003.xml/x");
       },
       [&] { fs::remove_all("xml/EST20-0003.xml"); },
       {"20-0001.xml", "20-0009.xml"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    spy().shown.clear();
    remake("2020", "01", 2);
    // The month's pack must stay byte for byte as it was, while the incomplete one goes beside it.
    EXPECT_EQ(sha256(zip), before);
    EXPECT_EQ(entries(zip), whole);
    EXPECT_EQ(entries(beside), c.packed);
    EXPECT_EQ(spy().clipboard(), beside);
    EXPECT_TRUE(shown("Non inclusi:    1"));
    EXPECT_TRUE(shown("Il file zippato già presente non è stato sostituito:"));
    c.mend();
    fs::remove(beside);
  }
  // Whole again, the run replaces the month's pack and leaves nothing beside.
  std::ofstream(zip, std::ios::binary) << "an older pack";
  spy().shown.clear();
  remake("2020", "01");
  EXPECT_EQ(entries(zip), whole);
  EXPECT_FALSE(fs::exists(beside));
  EXPECT_FALSE(shown("non è stato sostituito"));
}

TEST_F(RemakeXml, FailedWriteKeepsThePreviousArchive) {
  // Twelve more February invoices push the archive past 8192 bytes, above the 6000-byte limit set
  // below.
  for (long i = 0; i < 12; ++i) invoice(20 + i, 20 + i, "     ", "25-02-2020");
  remake("2020", "02");
  const std::string zip = archive("2020-02.zip");
  const std::string before = sha256(zip);
  ASSERT_GT(fs::file_size(zip), 8192u);

  // Every XML file fits under the limit, the archive does not.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
  // process.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 6000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  spy().shown.clear();
  remake("2020", "02");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);

  // The alert wraps the long path onto lines of its own.
  EXPECT_TRUE(shown("ERRORE: impossibile creare il file zippato:"));
  EXPECT_TRUE(shown("2020-02.zip"));
  // A failed pack gives no closing count.
  EXPECT_FALSE(shown("Elaborato:"));
  // Writing under a temporary name leaves the previous archive whole.
  EXPECT_EQ(sha256(zip), before);
  for (const auto& e : fs::directory_iterator(MYXMLDIR(true)))
    EXPECT_TRUE(e.path().extension() == ".xml" || e.path() == zip) << "left behind: " << e.path();
}

TEST_F(RemakeXml, PasswordFromTheSecretSettings) {
  // The secrets file sets the pack's password, which must replace the default.
  std::ofstream("secrets.ini", std::ios::binary) << "[secrets]\r\npacchettixml=Zq7Segreto\r\n";
  remake("2020", "02");
  const std::string zip = archive("2020-02.zip");
  EXPECT_EQ(run("unzip -t -P Zq7Segreto '" + zip + "'").status, 0);
  EXPECT_NE(run("unzip -t -P QwTbn '" + zip + "'").status, 0);
  EXPECT_FALSE(shown("Zq7Segreto"));
  EXPECT_EQ(spy().clipboard().find("Zq7Segreto"), std::string::npos);
  for (const auto& e : fs::recursive_directory_iterator(dir()))
    if (e.is_regular_file() && e.path().filename() != "secrets.ini") {
      // Apart from secrets.ini, no file written under the test folder may hold the password.
      EXPECT_EQ(slurp(e.path().string()).find("Zq7Segreto"), std::string::npos) << e.path();
    }
}

// A new invoice whose form is open (made, marked as being made, not saved)
// is no invoice of the month: the pack holds the saved ones only, and no
// file is written for it.
TEST_F(RemakeXml, ThePackBesideAnOpenNewFormHoldsSavedInvoicesOnly) {
  // Makes a new blank-series invoice and leaves its form open: the record is marked as being made
  // and not saved.
  ASSERT_TRUE(NEWCFAT(
      "     ",
      [] {
        platform::dbf::WorkArea& a = db::area();
        (void)a.put("RIF", n(10, 6));
        (void)a.put("TIPO", t("A"));
        (void)a.put("MPAG", t("MP05"));
        (void)a.put("OGGETTO", Value(Memo{"Prestazioni odontoiatriche"}));
      },
      true));
  // After the February invoice 7 of the blank series: 8, of its date.
  platform::dbf::WorkArea& cfat = table("CFAT");
  // Its number follows February's 7 in the blank series, and it takes invoice 7's date, so it
  // falls inside the month.
  ASSERT_EQ(cfat.get("NUMERO").value().as_double(), 8);
  ASSERT_EQ(cfat.get("DEMISS").value().as_date(), Date::from_text("03-02-2020"));
  remake("2020", "02");
  // The open invoice is neither packed nor written, nor listed on screen.
  EXPECT_EQ(entries(archive("2020-02.zip")), (std::multiset<std::string>{"20-0007.xml"}));
  EXPECT_FALSE(fs::exists(MYXMLDIR(true) + "20-0008.xml"));
  EXPECT_FALSE(shown("fattura Paziente:   8 del:"));
  // Its form still holds it.
  EXPECT_TRUE(cfat.is_locked(cfat.recno()));
}

TEST_F(RemakeXml, CfatKeepsItsRecord) {
  platform::dbf::WorkArea& cfat = table("CFAT");
  // Record 4 is current before the run and must be current again after it.
  ASSERT_TRUE(cfat.go_to(4).ok());
  remake("2020", "01", 2);
  EXPECT_EQ(table("CFAT").recno(), 4u);
}

}  // namespace

/*
 * Tests the alignment: the conversion table of convert_field_value, the reading of file.chk, and
 * whole runs of CHK_FILEALLINEA in the folder that DataFolderTest provides. Each run is driven by
 * a keyboard script whose expected texts must appear on screen in order. The Align fixture adds
 * helpers for the stamp file and for the exit code. Rebuild writes old-layout tables with an
 * oracle script and opens them through SETUP so that index files exist. Results are checked
 * against the oracle's dump of the tables, against screen captures from spy(), and against the
 * error log.
 */
#include "datamodel/align.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "datamodel/setup.h"
#include "datamodel/test_folder.h"
#include "lib/dir/dir.h"
#include "lib/errorhdl/error.h"
#include "lib/zip/zip.h"
#include "platform/console/keys.h"
#include "platform/core/program_exit.h"
#include "platform/os/paths.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using dmtest::DataFolderTest;
using platform::core::Date;
using platform::core::Memo;
using platform::core::Number;
using platform::core::Value;

// Reads the whole file in binary mode, so CR LF pairs stay as they were written.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A table's bytes without its identity, which the first index build gives a
// table made elsewhere.
// Without the bytes the engine's index builds write: the table's identity
// and its unindexed-write stamp.
std::string table_bytes(const fs::path& p) {
  std::string b = slurp(p);
  // Bytes 16 to 27 become zeros, so files that differ only there compare equal. A file of 28 bytes
  // or fewer is returned untouched.
  if (b.size() > 28) b.replace(16, 12, 12, '\0');
  return b;
}

using dmtest::run;

using dmtest::oracle;

// The dump of the oracle for tables of the current folder.
std::string dump(const std::vector<std::string>& names) {
  // The oracle script lists each named table of the current folder, and its output is compared as
  // text.
  std::string cmd = oracle("dump_tables.py") + " .";
  for (const auto& n : names) cmd += " " + n;
  return run(cmd);
}

// The dump lines the catalogue promises for a table, without records.
std::string expected_head(const std::string& file) {
  // The header line differs only by whether the catalogue structure has a memo field. It is
  // followed by one FIELD line per field, in catalogue order, as the dump writes them.
  const TableStructure s = DBFMAKE(file);
  std::string out = "TABLE " + platform::core::lower(file) + (has_memo(s) ? " 83 1\n" : " 03 0\n");
  for (const FieldSpec& f : s)
    out += "FIELD " + f.name + " " + f.type + " " + std::to_string(f.length) + " " +
           std::to_string(f.decimals) + "\n";
  return out;
}

// Each case names itself in the failure message. The memo cases pin down the three-character cut
// after '@', which applies only to texts longer than two characters.
TEST(ConvertFieldValue, FollowsTheConversionTable) {
  const FieldSpec c10{"X", 'C', 10, 0}, n62{"X", 'N', 6, 2}, l1{"X", 'L', 1, 0};
  const FieldSpec m10{"X", 'M', 10, 0}, d8{"X", 'D', 8, 0};
  struct Case {
    const char* what;
    Value old;
    char old_type;
    FieldSpec to;
    Value want;
  } cases[] = {
      {"same type", std::string("abc"), 'C', c10, std::string("abc")},
      {"number to text", Number{12.5, 8, 2}, 'N', c10, std::string("12.50")},
      {"text to number", std::string(" 42.5kg"), 'C', n62, Number{42.5, 6, 2}},
      {"text without number", std::string("abc"), 'C', n62, Number{0, 6, 2}},
      {"date to text", Date::from_ymd(2019, 3, 22), 'D', c10, std::string("22-03-2019")},
      {"logical to text", true, 'L', c10, std::string("T")},
      {"text to logical", std::string(" x "), 'C', l1, true},
      {"blank to logical", std::string("   "), 'C', l1, false},
      {"number to logical", Number{0.01, 6, 2}, 'N', l1, true},
      {"text to memo", std::string(" nota  "), 'C', m10, Memo{"nota"}},
      {"memo to text", Memo{" testo "}, 'M', c10, std::string("testo")},
      {"memo with @", Memo{"@  riferito"}, 'M', c10, std::string("riferito")},
      {"short memo with @", Memo{"@ab"}, 'M', c10, std::string("")},
      {"two characters with @", Memo{"@a"}, 'M', c10, std::string("@a")},
      {"date to number", Date::from_ymd(2019, 3, 22), 'D', n62, Number{0, 6, 2}},
      {"number to date", Number{5, 6, 0}, 'N', d8, Date()},
      {"logical to memo", true, 'L', m10, Memo{}},
  };
  // Fixes the date format and epoch, so "date to text" gives the same string on every machine.
  platform::core::ScopedDateSettings dates("dd-mm-yyyy", 1940);
  for (const Case& c : cases)
    EXPECT_EQ(convert_field_value(c.old, c.old_type, c.to), c.want) << c.what;
}

class Align : public DataFolderTest {
 public:
  // The stamp file holding one line.
  void stamp(const std::string& line) { folder_.write("file.chk", line + "\r\n"); }
  std::string last_stamp_line() {
    const auto lines = LEGGIFILECHK();
    return lines.empty() ? std::string() : lines.back();
  }
  // The exit code the alignment ends the program with; -1 when it returns.
  int alignment_exit_code() {
    // Only ProgramExit is caught; any other exception fails the test.
    try {
      CHK_FILEALLINEA("PLANZOTI");
    } catch (const platform::core::ProgramExit& e) {
      return e.code();
    }
    return -1;
  }
  // Lower-cased but not trimmed, to match the names that exist on disk.
  std::vector<std::string> catalogue_files() {
    std::vector<std::string> out;
    for (const auto& n : DBFLIST()) out.push_back(platform::core::lower(n));
    return out;
  }
};

TEST_F(Align, ReadsTheNonEmptyStampLinesLowerCased) {
  EXPECT_TRUE(LEGGIFILECHK().empty());
  // The blank line and the spaces-only line are dropped, and the 300 x's without a newline are
  // split at 256.
  folder_.write("file.chk", "PLANZOTI,2019\r\n\r\n  \nAltro,1\n" + std::string(300, 'x'));
  const auto lines = LEGGIFILECHK();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "planzoti,2019");
  EXPECT_EQ(lines[1], "altro,1");
  EXPECT_EQ(lines[2], std::string(256, 'x'));
  EXPECT_EQ(lines[3], std::string(44, 'x'));
}

TEST_F(Align, ANewFolderGetsTheStampAndEveryTable) {
  // The script follows the prompts in order: the offer to create the stamp, the confirmation, the
  // anomalies of a folder with no tables, the maintenance password, the pause at the end of the
  // structure check, and "Si" to align.
  script()
      .expect(dbtest::anywhere("confermi creazione?"))
      .keys({key::Right, key::Enter})  // "Crealo"
      .key(key::Enter)                 // "Creato!"
      .expect(dbtest::anywhere("ATTENZIONE: trovato anomalie"))
      .expect(dbtest::anywhere("Creare     --> dummy.dbf"))
      .key(key::Enter)  // the anomalies
      .type("Kt9VandeL")
      .key(key::Enter)
      .expect(dbtest::anywhere("Ci sono:   28 cambi"))
      .key(key::Enter)                 // end of the structure check
      .keys({key::Right, key::Enter})  // "Si"
      .expect(dbtest::anywhere("OK: creato archivio:Allinea-20240115_09-00-00"))
      .key(key::Enter)
      .wait_ms(5000);
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  for (const std::string& name : catalogue_files()) EXPECT_TRUE(fs::exists(name)) << name;
  EXPECT_TRUE(fs::exists("csetup.dbt"));
  EXPECT_GT(spy().screens_with("Non Esiste il file:PWD.dbf"), 0);
  EXPECT_EQ(last_stamp_line(), "planzoti,2026121420:00:00,01/15/2024,09:00:00");
  EXPECT_EQ(LEGGIFILECHK().front(), "planzoti,2026121420:00:00");
  // The copy is made before any table exists, so the archive holds no entries, only its comment.
  auto zip = lib::zip::read_info("Allinea-20240115_09-00-00.zip");
  ASSERT_TRUE(zip.has_value());
  EXPECT_TRUE(zip->entries.empty());
  EXPECT_EQ(zip->comment, "Archivio di backup del:01/15/2024");
  // Only owner and group may read and write the archive.
  EXPECT_EQ(fs::status("Allinea-20240115_09-00-00.zip").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write);

  // What dbfread reads is exactly the catalogue: 353 fields in all.
  const std::string out = dump(catalogue_files());
  std::string want;
  int fields = 0;
  for (const std::string& name : DBFLIST()) {
    want += expected_head(name);
    fields += static_cast<int>(DBFMAKE(name).size());
  }
  EXPECT_EQ(out, want);
  EXPECT_EQ(fields, 353);

  // Aligned now: the next start changes nothing, asks nothing and sounds no tone.
  EXPECT_FALSE(spy().inner.tones().empty());
  spy().shown.clear();
  spy().inner.clear_tones();
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  EXPECT_EQ(LEGGIFILECHK().size(), 2u);
  EXPECT_TRUE(spy().inner.tones().empty());
}

TEST_F(Align, TheStampRulesEndTheProgram) {
  struct Case {
    const char* what;
    std::string line;
    const char* shown;
  } cases[] = {
      {"later stamp", "planzoti,2030010100:00:00",
       "letto  file.chk contenente la stringa di controllo planzoti;2030010100:00:00"},
      {"other project", "altro,2026121420:00:00",
       "letto  file.chk contenente la stringa di controllo altro"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs one Enter for the refusal alert, and the program must end either way.
    stamp(c.line);
    // The alert puts each ';'-separated part on a line of its own.
    std::string shown = c.shown;
    for (std::size_t cut; (cut = shown.find(';')) != std::string::npos; shown.erase(0, cut + 1))
      script().expect(dbtest::anywhere(shown.substr(0, cut)));
    script().expect(dbtest::anywhere(shown)).key(key::Enter);
    EXPECT_THROW(CHK_FILEALLINEA("PLANZOTI"), platform::core::ProgramExit);
  }
  // With no stamp file, Enter picks "No", the first button, so nothing is written and the program
  // ends.
  fs::remove("file.chk");
  script().key(key::Enter);  // "No"
  EXPECT_THROW(CHK_FILEALLINEA("PLANZOTI"), platform::core::ProgramExit);
  EXPECT_FALSE(fs::exists("file.chk"));
  // The empty project word is refused before anything else happens.
  script().expect(dbtest::anywhere("Obbligatorio passare il nome del progetto")).key(key::Enter);
  EXPECT_THROW(CHK_FILEALLINEA(""), platform::core::ProgramExit);
}

TEST_F(Align, AnEmptyStampIsWrittenAnewAndAWrongPasswordEnds) {
  make_catalogue();
  // A stamp line with the project and no stamp: the run asks nothing and rewrites the file as one
  // complete line.
  stamp("planzoti,");
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  const auto lines = LEGGIFILECHK();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "planzoti,2026121420:00:00,01/15/2024,09:00:00");

  // An empty tmp.dbf is enough, because the table-set check reads only names; the wrong password
  // must end the program.
  folder_.write("tmp.dbf", "");
  script()
      .expect(dbtest::anywhere("Cancellare --> tmp.dbf"))
      .key(key::Enter)
      .type("sbagliata")
      .key(key::Enter)
      .expect(dbtest::anywhere("Password errata: fine!"))
      .key(key::Enter);
  EXPECT_THROW(CHK_FILEALLINEA("PLANZOTI"), platform::core::ProgramExit);
  // The password never shows on the screen.
  EXPECT_EQ(spy().screens_with("sbagliata"), 0);
}

TEST_F(Align, AStrayTableIsDeletedAfterThePassword) {
  make_catalogue();
  stamp("planzoti,2026121420:00:00");
  // A real table, so that the deletion can open it. Right then Enter picks "Confermo
  // Cancellazione".
  ASSERT_TRUE(ws().create_table("tmp", {{"A", 'C', 1, 0}}).ok());
  script()
      .key(key::Enter)
      .type("Kt9VandeL")
      .key(key::Enter)
      .expect(dbtest::anywhere("Confermi cancellazione dei file NON previsti"))
      .keys({key::Right, key::Enter});
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  EXPECT_FALSE(fs::exists("tmp.dbf"));
  // The typed password never reaches the screen.
  EXPECT_EQ(spy().screens_with("Kt9VandeL"), 0);
}

TEST_F(Align, ALongMaintenancePasswordIsTypedWhole) {
  const std::string password = "Manutenzione-dello-studio-2024";  // 30 characters
  // The password comes from secrets.ini in the data folder and is 30 characters long; the field
  // must take all of it. The final Enter picks "Non cancello", so tmp.dbf remains.
  folder_.write("secrets.ini", "[secrets]\r\nmanutenzione=" + password + "\r\n");
  make_catalogue();
  stamp("planzoti,2019032221:40:20");
  ASSERT_TRUE(ws().create_table("tmp", {{"A", 'C', 1, 0}}).ok());
  script()
      .key(key::Enter)
      .type(password)
      .key(key::Enter)
      .expect(dbtest::anywhere("Confermi cancellazione dei file NON previsti"))
      .key(key::Enter);  // "Non cancello"
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  EXPECT_TRUE(fs::exists("tmp.dbf"));
}

TEST_F(Align, ADamagedTableIsReportedOnceAndNeverRecreated) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* reason;
  } cases[] = {
      {"not a dBASE III table", [](std::string& b) { b[0] = '\x30'; }, "not a dBASE III table"},
      {"header cut short", [](std::string& b) { b.resize(20); },
       "file shorter than a table header"},
  };
  make_catalogue();
  stamp("planzoti," + MARCATEMPORALE());
  // Each case damages a copy of a good table. The program must end with code 1 and name the file
  // on exactly one screen. It must not report a refusal or a missing table, and it must leave the
  // damaged bytes as they were.
  const std::string good = slurp("ccli.dbf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    folder_.write("ccli.dbf", bytes);
    spy().shown.clear();
    script()
        .expect(dbtest::anywhere("ERRORE: tabella danneggiata:"))
        .expect(dbtest::anywhere(c.reason))
        .key(key::Enter);
    EXPECT_EQ(alignment_exit_code(), 1);
    EXPECT_EQ(spy().screens_with("ccli.dbf"), 1);
    EXPECT_EQ(spy().screens_with("ACCESSO NEGATO"), 0);
    EXPECT_EQ(spy().screens_with("Non Esiste il file:CCLI"), 0);
    EXPECT_EQ(slurp("ccli.dbf"), bytes);
  }
}

// What stands under a table's name in place of the table is told in the
// handler's code and words naming it, never as the file seam's own number
// nor as a missing table, and logged; no alignment is proposed for it.
TEST_F(Align, ATableNameHoldingSomethingElseIsToldWhatItIs) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* words;
  } cases[] = {
      {"FIFO", [] { ASSERT_EQ(::mkfifo("ccli.dbf", 0600), 0); }, "ma una FIFO"},
      {"folder", [] { fs::create_directory("ccli.dbf"); }, "ma una cartella"},
  };
  make_catalogue();
  stamp("planzoti," + MARCATEMPORALE());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case replaces ccli.dbf with something other than a file, and removes the old log so
    // that error_log() holds only this run's line.
    fs::remove("ccli.dbf");
    c.make();
    fs::remove("error");
    spy().shown.clear();
    // As the screen shows it; the log holds code page 437.
    const std::string reason = std::string("accesso negato: non è un file regolare ") + c.words;
    // The code is right-aligned in three columns, as stored_structure writes it.
    const std::string text = "ACCESSO NEGATO AL FILE:CCLI alias:DBF;doserror:  5;" +
                             platform::core::utf8_to_cp437(reason);
    // The refusal, then the check's findings.
    script()
        .expect(dbtest::anywhere("ACCESSO NEGATO AL FILE:CCLI"))
        .expect(dbtest::anywhere(reason))
        .key(key::Enter)
        .expect(dbtest::anywhere(reason))
        .expect(dbtest::anywhere("file non leggibili"))
        .key(key::Enter);
    // -1 means the alignment returned: an unreadable table is not a change, and nothing else
    // differs.
    EXPECT_EQ(alignment_exit_code(), -1);
    EXPECT_EQ(error_log(), text + "\r\n");
    EXPECT_EQ(spy().screens_with("Non Esiste"), 0);
    EXPECT_EQ(spy().screens_with("Creare"), 0);
    EXPECT_EQ(spy().screens_with("allineare"), 0);
  }
  EXPECT_TRUE(fs::is_directory("ccli.dbf"));
}

// The copy made before an alignment cannot take a folder at a table's
// name: the program ends saying why, and the reason is logged.
TEST_F(Align, ACopyThatCannotBeMadeSaysWhyAndIsLogged) {
  make_catalogue();
  stamp("planzoti," + MARCATEMPORALE());
  // The folder at ccli.dbf makes the copy fail. Removing cope.dbf gives the structure check a
  // change, so the alignment is proposed and the copy is attempted.
  fs::remove("ccli.dbf");
  fs::create_directory("ccli.dbf");
  fs::remove("cope.dbf");
  const std::string why = "ccli.dbf: non è un file regolare ma una cartella";
  // The missing table, the password; the refusal and the findings; "Si".
  script().key(key::Enter).type("Kt9VandeL").key(key::Enter);
  script().key(key::Enter).key(key::Enter).keys({key::Right, key::Enter});
  script()
      .expect(dbtest::anywhere("ERRORE in creazione archivio:Allinea-"))
      .expect(dbtest::anywhere(why))
      .key(key::Enter);
  EXPECT_EQ(alignment_exit_code(), 1);
  EXPECT_NE(error_log().find("ERRORE in creazione archivio:Allinea-"), std::string::npos)
      << error_log();
  EXPECT_NE(error_log().find(platform::core::utf8_to_cp437(why) + "\r\n"), std::string::npos)
      << error_log();
  // The program ends before the rebuild, so the missing table is never created.
  EXPECT_FALSE(fs::exists("cope.dbf"));
}

TEST_F(Align, AStampThatCannotBeWrittenIsNotReportedCreated) {
  // A folder where the stamp file should be: the append cannot open it.
  fs::create_directory("file.chk");
  script()
      .expect(dbtest::anywhere("confermi creazione?"))
      .keys({key::Right, key::Enter})
      .expect(dbtest::anywhere("ERRORE: file.chk non creato"))
      .expect(dbtest::anywhere("accesso negato"))
      .key(key::Enter);
  // Exit code 1, and "Creato!" must never appear.
  EXPECT_EQ(alignment_exit_code(), 1);
  EXPECT_EQ(spy().screens_with("Creato!"), 0);
}

class Rebuild : public Align {
 public:
  // The stamp line has a stamp that does not sort after the program's, so it passes without being
  // rewritten. old_tables.py writes the old layouts of cope, conv and ctar, and the bytes of cope
  // are kept for comparison with the backups.
  void SetUp() override {
    make_catalogue();
    stamp("planzoti,2018010100:00:00");
    for (const char* f : {"cope.dbf", "conv.dbf", "ctar.dbf"}) fs::remove(f);
    ASSERT_EQ(run(oracle("old_tables.py") + " ."), "");
    old_cope_ = table_bytes("cope.dbf");
    old_cope_memo_ = slurp("cope.dbt");
    // Index files that the rebuild must drop.
    ASSERT_TRUE(SETUP(false, false));
    close_all_tables();
    // SETUP must have built the index that the rebuild is expected to delete.
    ASSERT_TRUE(fs::exists("cope1.ntx"));
    spy().shown.clear();
  }
  std::string old_cope_, old_cope_memo_;
};

TEST_F(Rebuild, CarriesTheRecordsIntoTheCatalogueStructures) {
  // First the pause with the findings, then "Si", then the archive message; the long wait gives
  // the rebuild time to finish.
  script()
      .expect(dbtest::anywhere("COPE.dbf:da modificare  DESCR       C   30 0"))
      .key(key::Enter)
      .keys({key::Right, key::Enter})
      .key(key::Enter)
      .wait_ms(20000);
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  EXPECT_GT(spy().screens_with("CONV.dbf:da ceare       DESCR       C   40 0"), 0);
  EXPECT_GT(spy().screens_with("CONV.dbf:da eliminare   DESCRIZ     C   40 0"), 0);
  // Fields with equal specs in another order must still be counted as a change.
  EXPECT_GT(spy().screens_with("CTAR.dbf:campi in ordine diverso"), 0);

  const std::string out = dump({"cope.dbf", "conv.dbf", "ctar.dbf"});
  const std::string want = expected_head("COPE.dbf") + "REC 01|ROSSI MARIO|nota lunga\n" +
                           "REC 02|BIANCHI|breve\n" + expected_head("CONV.dbf") + "REC 1||10.5\n" +
                           expected_head("CTAR.dbf") + "REC V01|VISITA|50.25|0|2019-03-22|nota|T\n";
  EXPECT_EQ(out, want);
  // The old files stay beside, the memo file went away with the memo field.
  EXPECT_EQ(table_bytes("COPE.BAK"), old_cope_);
  EXPECT_EQ(slurp("COPE.TBK"), old_cope_memo_);
  EXPECT_FALSE(fs::exists("cope.dbt"));
  EXPECT_FALSE(fs::exists("cope1.ntx"));
  EXPECT_FALSE(fs::exists("$$list5.dbf"));
  // The copy made first holds the tables and their memo files.
  bool memo_in_zip = false;
  for (const auto& e : platform::os::list_matching(".", "Allinea-*.zip")) {
    auto info = lib::zip::read_info(e.name);
    ASSERT_TRUE(info.has_value());
    for (const auto& entry : info->entries) memo_in_zip |= entry.name == "cope.dbt";
    // The archive must also list the table itself, checked with the system unzip.
    EXPECT_NE(run("unzip -l " + e.name).find("cope.dbf"), std::string::npos);
  }
  EXPECT_TRUE(memo_in_zip);
  // The first 26 characters are the project and stamp of the new line; the date and time follow.
  EXPECT_EQ(last_stamp_line().substr(0, 26), "planzoti,2026121420:00:00,");

  // The indexes come back at the next opening.
  EXPECT_TRUE(SETUP(false, false));
  EXPECT_EQ(ws().find("COPE")->order_count(), 1);
}

TEST_F(Rebuild, ATableAnotherWorkstationHoldsIsLeftAndTheAlignmentRepeated) {
  // The peer opens cope from another process and holds it for the whole run.
  dbtest::Peer peer;
  ASSERT_EQ(peer.ask("open " + path("cope") + " COPE 0"), "ok");
  script()
      .key(key::Enter)
      .keys({key::Right, key::Enter})
      .key(key::Enter)
      .wait_ms(7000)
      .expect(dbtest::anywhere("ACCESSO NEGATO AL FILE:cope"))
      .key(key::Enter)
      .wait_ms(20000);
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  EXPECT_EQ(table_bytes("cope.dbf"), old_cope_);
  // No backup was made, because rebuild_table stops at the failed open before copying anything.
  EXPECT_FALSE(fs::exists("COPE.BAK"));
  // The other tables were aligned, but no stamp line: the next start tries again.
  EXPECT_NE(dump({"conv.dbf"}).find("FIELD DESCR C 40 0"), std::string::npos);
  // Only the original stamp line remains.
  EXPECT_EQ(LEGGIFILECHK().size(), 1u);
  EXPECT_GT(spy().screens_with("Allineamento incompleto: sarà ripetuto al prossimo avvio"), 0);
}

TEST_F(Rebuild, NoLeavesEverythingAsItWas) {
  script().key(key::Enter).key(key::Enter);  // the pause, then "No"
  EXPECT_TRUE(CHK_FILEALLINEA("PLANZOTI"));
  EXPECT_EQ(table_bytes("cope.dbf"), old_cope_);
  EXPECT_EQ(LEGGIFILECHK().size(), 1u);
  // Choosing "No" makes no archive.
  EXPECT_TRUE(platform::os::list_matching(".", "Allinea-*.zip").empty());
}

}  // namespace

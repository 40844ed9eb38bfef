/*
 * Exercises the temporary copies in a scratch folder that serves as the working folder, with
 * TMPDIR pointing at its temp subfolder and the identity R001, so every expected name starts with
 * "_R001". The tests cover name building with the DEBUG alert, the fatal non-text name, copying
 * past a planted link, and deletion by pattern.
 */
#include "lib/station/tmpfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/db/test_support.h"
#include "lib/station/inoutlog.h"
#include "platform/console/keys.h"
#include "platform/core/program_exit.h"
#include "platform/os/paths.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;

// The file's bytes, its name matched without regard to case (new files are
// made in lower case); empty when missing.
std::string bytes(const fs::path& p) {
  // Lookup ignores case because created files may be lower-cased; a missing file yields empty
  // text, so comparing it with an existing table fails.
  const auto found = platform::os::find_existing(p);
  if (!found) return {};
  std::ifstream in(*found, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The working folder is the test's folder and TEMP a folder inside it.
class TempCopy : public dbtest::DbTest {
 public:
  TempCopy() : previous_(fs::current_path()) {
    fs::current_path(folder_.path());
    fs::create_directory(folder_ / "temp");
    ::setenv("TMPDIR", (folder_ / "temp").c_str(), 1);
    ::setenv("STAT_ID", "R001", 1);
    // Called once the variables are set, and again in the destructor after they are cleared, so it
    // brackets each test.
    station::reset_for_tests();
    EXPECT_TRUE(ws().create_table("ccli.dbf", {{"NOME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}).ok());
    make_table("tipi");
  }
  ~TempCopy() override {
    fs::current_path(previous_);
    ::unsetenv("TMPDIR");
    ::unsetenv("STAT_ID");
    ::unsetenv("DEBUG");
    station::reset_for_tests();
  }
  fs::path temp(const std::string& name) const { return folder_ / "temp" / name; }
  fs::path previous_;
};

TEST_F(TempCopy, NamesCarryTheIdentityAndANameThatIsNoTextEndsTheProgram) {
  EXPECT_EQ(TMPFILENAME("ccli"), temp("_R001ccli").string());
  ::setenv("DEBUG", "1", 1);
  // With DEBUG set, the name appears in an alert that waits for a key, so the script must answer
  // it before the call returns.
  script().expect(dbtest::anywhere("_R001tipi")).key(key::Enter);
  EXPECT_EQ(TMPFILENAME("tipi"), temp("_R001tipi").string());
  ::unsetenv("DEBUG");
  script()
      .expect(dbtest::anywhere(
          "ERRORE: tmpfilename() chiamata con un parametro diverso da Char o nullo"))
      .key(key::Enter);
  // The program-ending exception carries exit code 1; reaching the next line would mean the call
  // returned instead.
  try {
    TMPFILENAME(platform::core::Value(3));
    ADD_FAILURE() << "the program should end";
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 1);
  }
}

TEST_F(TempCopy, ACopyIsMadeOnceAndNeverThroughALink) {
  folder_.write("victim", "precious");
  // The copy's future name is already a link to another file, and writing through it would change
  // "victim".
  fs::create_symlink(folder_ / "victim", temp("_R001ccli.dbf"));
  EXPECT_EQ(CREATMPFILE("ccli"), temp("_R001ccli").string());
  EXPECT_EQ(bytes(folder_ / "victim"), "precious");
  EXPECT_FALSE(fs::is_symlink(temp("_R001ccli.dbf")));
  EXPECT_EQ(bytes(temp("_R001ccli.dbf")), bytes(folder_ / "ccli.dbf"));
  EXPECT_EQ(bytes(temp("_R001ccli.dbt")), bytes(folder_ / "ccli.dbt"));
  // An existing copy of ours is kept as it is.
  std::ofstream(*platform::os::find_existing(temp("_R001ccli.dbf")), std::ios::app) << "changed";
  const std::string changed = bytes(temp("_R001ccli.dbf"));
  // The second call finds the copy present and leaves the appended text in place.
  CREATMPFILE("ccli");
  EXPECT_EQ(bytes(temp("_R001ccli.dbf")), changed);
  // Without a memo file only the table is copied.
  CREATMPFILE("tipi");
  EXPECT_EQ(bytes(temp("_R001tipi.dbf")), bytes(folder_ / "tipi.dbf"));
  EXPECT_FALSE(platform::os::find_existing(temp("_R001tipi.dbt")));
}

TEST_F(TempCopy, DeletingTakesTheTablesThenTheirIndexes) {
  EXPECT_FALSE(DELTMPFILE("ccli"));  // nothing to delete
  CREATMPFILE("ccli");
  // Only names with a single character between the base and ".ntx", and only for this identity,
  // should go: the two-character index and R002's table must stay.
  for (const char* name : {"_R001ccli1.ntx", "_R001cclix.ntx", "_R001ccli12.ntx", "_R002ccli.dbf"})
    std::ofstream(temp(name)) << "x";
  EXPECT_TRUE(DELTMPFILE("ccli"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder_ / "temp"))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"_R001ccli12.ntx", "_R002ccli.dbf"}));
  EXPECT_FALSE(DELTMPFILE("ccli"));
}

}  // namespace

/*
 * Exercises the INI model on real files. Each test gets its own temporary folder, writes a file
 * there byte for byte, loads it, queries or changes the model, and checks the results or the bytes
 * saved. kSample mixes comments, blank lines, keys and values with blanks, a line without '=', one
 * starting with '=' and a value holding '='.
 */
#include "settings/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed and test name keep the folders of different tests apart, and TearDown removes each
    // folder with its files.
    dir_ = std::filesystem::temp_directory_path() /
           ("ini_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) { return (dir_ / name).string(); }
  // Binary streams keep CR LF byte for byte.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;
};

const char kSample[] =
    "; before any header\r\n"
    "top=1\r\n"
    "\r\n"
    "[SCREEN]\r\n"
    "righe=25\r\n"
    "Colonne = 80 \r\n"
    "garbage line\r\n"
    "; trailing comment\r\n"
    "[print]\r\n"
    "=lonely\r\n"
    "url=a=b\r\n";

// Three sections load: the unnamed one (comment, top, blank), SCREEN and print. "garbage line" has
// no '=' and is missing from the saved text.
TEST_F(IniFile, LoadSaveKeepsCommentsBlanksAndOrderDropsGarbage) {
  write("main.ini", kSample);
  const IniModel m = INILOAD(path("main.ini"));
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].name, kIniNulSection);
  ASSERT_TRUE(INISAVE(m, path("out.ini")));
  EXPECT_EQ(read("out.ini"),
            "; before any header\r\n"
            "top=1\r\n"
            "\r\n"
            "[SCREEN]\r\n"
            "righe=25\r\n"
            "Colonne = 80 \r\n"
            "; trailing comment\r\n"
            "[print]\r\n"
            "\r\n"  // a line that begins with "=" comes back blank
            "url=a=b\r\n");
}

TEST_F(IniFile, LinesEndedByLfAloneAreReadAsLines) {
  write("lf.ini", "[a]\nk=v\n;c\n");
  const IniModel m = INILOAD(path("lf.ini"));
  EXPECT_EQ(INIGET(m, "a", IniRef("k")), "v");
  EXPECT_EQ(INICOUNT(m), 1);
}

// "Colonne = 80 " splits into key "Colonne " and value " 80 ", so "colonne" misses. Number 0 gives
// nothing because INIGET counts sections from 1. SCREEN has two keys, since its comment is not
// counted, so key 3 is missing.
TEST_F(IniFile, NamesMatchWithoutCaseButBlanksCount) {
  write("main.ini", kSample);
  const IniModel m = INILOAD(path("main.ini"));
  EXPECT_EQ(INIGET(m, "screen", IniRef("RIGHE")), "25");
  EXPECT_EQ(INIGET(m, "screen", IniRef("colonne")), std::nullopt);
  EXPECT_EQ(INIGET(m, "screen", IniRef("colonne ")), " 80 ");
  EXPECT_EQ(INIGET(m, "PRINT", IniRef("url")), "a=b");
  EXPECT_EQ(INIGET(m, "screen", IniRef(2), true), "Colonne ");
  EXPECT_EQ(INIGET(m, 1), "SCREEN");
  EXPECT_EQ(INIGET(m, 0), std::nullopt);
  EXPECT_EQ(INIGET(m, "screen", IniRef(3)), std::nullopt);
  EXPECT_EQ(INIGET(m, kIniNulSection, IniRef("top")), "1");
}

// Section 0 counts one key, top, since comment and blank are not keys. INIEXISTS counts sections
// from 0, and the empty model of INIINI reports -1 sections.
TEST_F(IniFile, CountsAndExistence) {
  write("main.ini", kSample);
  const IniModel m = INILOAD(path("main.ini"));
  EXPECT_EQ(INICOUNT(m), 2);
  EXPECT_EQ(INICOUNT(m, IniRef(0)), 1);
  EXPECT_EQ(INICOUNT(m, IniRef("screen")), 2);
  EXPECT_EQ(INICOUNT(m, IniRef("missing")), 0);
  EXPECT_TRUE(INIEXISTS(m, 0));
  EXPECT_FALSE(INIEXISTS(m, 3));
  EXPECT_TRUE(INIEXISTS(m, "Screen", IniRef(2)));
  EXPECT_FALSE(INIEXISTS(m, "Screen", IniRef(3)));
  EXPECT_TRUE(INIEXISTS(m, "print", IniRef("URL")));
  EXPECT_EQ(INICOUNT(INIINI()), -1);
}

TEST_F(IniFile, PutAppendsNewKeysAtSectionEndAndNewSectionsAtFileEnd) {
  write("main.ini", kSample);
  IniModel m = INILOAD(path("main.ini"));
  EXPECT_TRUE(INIPUT(m, "screen", "font", "Lucida"));
  EXPECT_TRUE(INIPUT(m, "SCREEN", "righe", "50"));
  EXPECT_TRUE(INIPUT(m, "colors", "menu", "W/B"));
  // Section 9 does not exist, and a numbered section is never created.
  EXPECT_FALSE(INIPUT(m, 9, "x", "y"));
  EXPECT_TRUE(INIPUT(m, "screen", IniRef(1), "43"));  // first entry is the first key
  EXPECT_FALSE(INIPUT(m, "print", IniRef(1), "zz"));  // a blank line stands before it
  ASSERT_TRUE(INISAVE(m, path("main.ini")));
  EXPECT_EQ(read("main.ini"),
            "; before any header\r\ntop=1\r\n\r\n"
            "[SCREEN]\r\nrighe=43\r\nColonne = 80 \r\n; trailing comment\r\nfont=Lucida\r\n"
            "[print]\r\n\r\nurl=a=b\r\n"
            "[colors]\r\nmenu=W/B\r\n");
}

// The empty model has no unnamed section, so the saved file opens with the new header, and the
// dotless name gets ".INI".
TEST_F(IniFile, MissingFileBuildsSectionsFromNothing) {
  IniModel m = INILOAD(path("nothing"));
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(INIGET(m, "screen", IniRef("righe")), std::nullopt);
  EXPECT_TRUE(INIPUT(m, "screen", "righe", "25"));
  ASSERT_TRUE(INISAVE(m, path("nothing")));
  EXPECT_EQ(read("nothing.INI"), "[screen]\r\nrighe=25\r\n");
}

TEST_F(IniFile, DeleteKeyOrSection) {
  write("main.ini", kSample);
  IniModel m = INILOAD(path("main.ini"));
  EXPECT_TRUE(INIDEL(m, "screen", IniRef("righe")));
  EXPECT_EQ(INIGET(m, "screen", IniRef(1), true), "Colonne ");
  // Section 2 is print because INIDEL counts from 0, which leaves one section after the unnamed
  // one.
  EXPECT_TRUE(INIDEL(m, 2));
  EXPECT_FALSE(INIEXISTS(m, "print"));
  EXPECT_TRUE(INIDEL(m, "nowhere"));
  EXPECT_EQ(INICOUNT(m), 1);
}

// The missing folder makes the write fail.
TEST_F(IniFile, SaveFailsWhenTheFileCannotBeCreated) {
  const IniModel m = INILOAD(path("none"));
  EXPECT_FALSE(INISAVE(m, path("no/such/folder/x.ini")));
}

}  // namespace

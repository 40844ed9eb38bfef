// The backup tests' fixture: a working folder of its own with main.ini read
// in, the home and TEMP folders inside it, and the independent readers of
// the archives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "backup/backup.h"
#include "datamodel/test_folder.h"
#include "lib/zip/test_support.h"
#include "settings/mainini.h"

namespace backuptest {

namespace fs = std::filesystem;

// Counts matches that may overlap, since each search restarts one byte past the last match: "aaaa"
// holds "aa" three times.
inline std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

inline std::string sha256_of(const std::string& bytes) {
  // The bytes are hashed exactly as given, because printf '%s' adds no newline. The substr keeps
  // the 64 hex digits and drops the newline that cut prints.
  return dmtest::run("printf '%s' '" + bytes + "' | sha256sum | cut -c1-64").substr(0, 64);
}

inline std::string sha256_of_file(const fs::path& p) {
  return dmtest::run("sha256sum '" + p.string() + "' | cut -c1-64").substr(0, 64);
}

inline std::string backup_oracle(const std::string& script) {
  // The interpreter and the source folder come from the PLANZOTI_PYTHON3 and PLANZOTI_SOURCE_DIR
  // macros, so the oracle scripts run from the source tree.
  return std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR + "/backup/oracle/" + script;
}

// The archive as Python's zipfile reads it (see oracle/zipcheck.py).
inline std::string zipcheck(const fs::path& archive, const std::string& password,
                            bool mirrored = false) {
  // The --mirrored flag is appended only when mirrored is true.
  return dmtest::run(backup_oracle("zipcheck.py") + " '" + archive.string() + "' '" + password +
                     "'" + (mirrored ? " --mirrored" : ""));
}

class BackupTest : public dmtest::DataFolderTest {
 protected:
  // Sets up a home and a TEMP folder inside the fixture's folder and points HOME and TMPDIR at
  // them. It then reads in a main.ini whose backup folder is bk/. The backup state is reset last,
  // so the test starts from these settings.
  BackupTest() {
    fs::create_directories(folder_.path() / "home");
    fs::create_directories(folder_.path() / "tmp");
    // If HOME was unset, the empty string is saved and later restored in its place.
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", (folder_.path() / "home").c_str(), 1);
    ::setenv("TMPDIR", (folder_.path() / "tmp").c_str(), 1);
    ::unsetenv("BACKUPDISK");
    set_backup_folder((folder_.path() / "bk").string() + "/");
    backup::reset_for_tests();
  }
  ~BackupTest() override {
    // The backup state is reset again so it does not carry into the next test. TMPDIR is removed,
    // not restored.
    backup::reset_for_tests();
    ::setenv("HOME", saved_home_.c_str(), 1);
    ::unsetenv("TMPDIR");
  }

  static std::string main_ini(const std::string& bkupdir = "") {
    // Uses CRLF line endings. With the default argument, bkupdir is left empty.
    return "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
           "[print]\r\noutdev=PDF\r\n[colors]\r\ncolbrowse=x\r\ncoldelete=y\r\n"
           "[me]\r\ntipo=1\r\n[backup]\r\nbkupdir=" +
           bkupdir + "\r\nprefbkup=PLANZOTI\r\n";
  }
  // main.ini with this backup folder, read in.
  void set_backup_folder(const std::string& folder) {
    write("main.ini", main_ini(folder));
    INIREAD();
  }

  void write(const std::string& name, const std::string& bytes) {
    // Relative names resolve inside the fixture's folder, and absolute names are used as they are.
    // Missing parent folders are created first.
    const fs::path p = fs::path(name).is_absolute() ? fs::path(name) : folder_.path() / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) {
    const fs::path p = fs::path(name).is_absolute() ? fs::path(name) : folder_.path() / name;
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void set_time(const std::string& name, int y, int mo, int d, int h, int mi, int s) {
    // A failure is a non-fatal expectation that reports the file's name, so the test goes on.
    EXPECT_TRUE(ziptest::set_local_time(folder_.path() / name, y, mo, d, h, mi, s)) << name;
  }
  // The archive password setting, changed.
  void set_archive_password(const std::string& value) {
    // Each call replaces the whole secrets.ini.
    write("secrets.ini", "[secrets]\r\narchivio=" + value + "\r\n");
  }

  std::string saved_home_;
};

}  // namespace backuptest

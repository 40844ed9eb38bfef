#include "backup/testarchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backup/test_support.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "platform/console/keys.h"
#include "platform/core/program_exit.h"
#include "platform/os/paths.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
namespace pd = platform::dbf;
using backuptest::backup_oracle;
using backuptest::sha256_of_file;
using backuptest::zipcheck;
using dmtest::run;

using TestArchive = backuptest::BackupTest;

std::string bytes_of_length(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 1024) % 251);
  return s;
}

// The mirror against a reference written apart, for short, exact, long and
// empty files; mirroring twice gives the file back; in place the same.
TEST_F(TestArchive, MirroringReversesEveryBlockOf1024BytesAndUndoesItself) {
  for (std::size_t n : {0u, 1u, 452u, 1024u, 2048u, 2500u}) {
    SCOPED_TRACE(n);
    write("source", bytes_of_length(n));
    ASSERT_TRUE(RIBALTA(path("source"), path("mirrored")));
    ASSERT_EQ(run(backup_oracle("mirror.py") + " '" + path("source") + "' '" + path("reference") +
                  "'"),
              "");
    EXPECT_EQ(read("mirrored"), read("reference"));
    if (n == 2500) {
      const std::string tail = read("source").substr(2048);
      EXPECT_EQ(read("mirrored").substr(2048), std::string(tail.rbegin(), tail.rend()));
    }
    ASSERT_TRUE(RIBALTA(path("mirrored"), path("back")));
    EXPECT_EQ(read("back"), read("source"));
    ASSERT_TRUE(FILEREWRITE(path("source")));
    EXPECT_EQ(read("source"), read("reference"));
  }
  EXPECT_TRUE(FILEREWRITE(path("missing")));
}

TEST_F(TestArchive, AMirrorThatCannotBeMadeIsReportedLoggedAndKeepsTheOldTarget) {
  write("target", "old");
  script().key(key::Enter);
  EXPECT_FALSE(RIBALTA(path("missing"), path("target")));
  EXPECT_EQ(spy().screens_with("Errore grave: chiamare l'assistenza"), 1);
  EXPECT_NE(read("stop").find("Impossibile aprire il file:" + path("missing")), std::string::npos);
  EXPECT_EQ(read("target"), "old");
}

}  // namespace

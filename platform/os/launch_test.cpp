/*
 * Checks run_and_wait with the interpreter named by PLANZOTI_PYTHON3 as the child. Arguments must
 * reach it untouched by a shell, and exit codes, signals and unstartable programs must map to the
 * right outcome. A folder argument must set where the child runs.
 */
#include "platform/os/launch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/test_folder.h"

namespace platform::os {
namespace {

TEST(RunAndWait, ArgumentsArriveLiterallyWithoutAShell) {
  testing::TestFolder t;
  const std::string marker = (t / "pwned").string();
  // A shell would split this at the blank, run the touch after ";" and so create the marker, and
  // it would expand "$HOME" and "*". The child instead exits 3 unless all three arrive verbatim.
  const std::string tricky = "a b; touch " + marker;
  // The child answers 0 only when it got exactly the arguments given.
  const RunResult r = run_and_wait(
      {PLANZOTI_PYTHON3, "-c",
       "import sys; sys.exit(0 if sys.argv[1:] == ['" + tricky + "', '$HOME', '*'] else 3)", tricky,
       "$HOME", "*"});
  EXPECT_TRUE(r.succeeded()) << r.error;
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunAndWait, ExitStatusSignalAndMissingProgram) {
  RunResult r = run_and_wait({PLANZOTI_PYTHON3, "-c", "import sys; sys.exit(7)"});
  EXPECT_EQ(r.outcome, RunResult::Outcome::exited);
  EXPECT_EQ(r.status, 7);
  EXPECT_FALSE(r.succeeded());

  r = run_and_wait({"true"});  // found on PATH
  EXPECT_TRUE(r.succeeded()) << r.error;

  r = run_and_wait(
      {PLANZOTI_PYTHON3, "-c", "import os, signal; os.kill(os.getpid(), signal.SIGKILL)"});
  EXPECT_EQ(r.outcome, RunResult::Outcome::signalled);
  EXPECT_EQ(r.status, SIGKILL);

  r = run_and_wait({"planzoti-no-such-program", "x"});
  EXPECT_EQ(r.outcome, RunResult::Outcome::not_started);
  EXPECT_NE(r.error.find("planzoti-no-such-program"), std::string::npos);

  r = run_and_wait({"/nonexistent/folder/prog"});
  EXPECT_EQ(r.outcome, RunResult::Outcome::not_started);

  r = run_and_wait({});
  EXPECT_EQ(r.outcome, RunResult::Outcome::not_started);
}

// The program starts in the folder given; one named by a relative path is
// still the one that path names from here.
TEST(RunAndWait, StartsInTheFolderGiven) {
  testing::TestFolder t;
  std::filesystem::create_directory(t / "edit");
  t.write("where.sh", "#!/bin/sh\npwd > seen\n");
  // The script is run directly rather than through sh, so it needs execute permission.
  std::filesystem::permissions(t / "where.sh", std::filesystem::perms::owner_all);
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current folder is process-wide, so it is changed only around the call and restored before
  // any expectation.
  std::filesystem::current_path(t.path());
  const RunResult r = run_and_wait({"./where.sh"}, t / "edit");
  std::filesystem::current_path(previous);
  EXPECT_TRUE(r.succeeded()) << r.error;
  std::ifstream seen(t / "edit" / "seen");
  std::string line;
  std::getline(seen, line);
  // where.sh writes pwd into "seen" in its own working folder, so the file lands in edit only if
  // the child started there. The expected path is canonical so that links in the temporary
  // folder's path do not spoil the comparison.
  EXPECT_EQ(std::filesystem::path(line), std::filesystem::canonical(t / "edit"));
}

}  // namespace
}  // namespace platform::os

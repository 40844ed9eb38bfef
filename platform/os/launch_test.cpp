#include "platform/os/launch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "platform/os/test_folder.h"

namespace platform::os {
namespace {

TEST(RunAndWait, ArgumentsArriveLiterallyWithoutAShell) {
  testing::TestFolder t;
  const std::string marker = (t / "pwned").string();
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

}  // namespace
}  // namespace platform::os

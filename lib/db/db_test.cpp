#include "lib/db/db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/errorhdl/error.h"

namespace {

namespace pd = platform::dbf;
using errorhdl::Answer;

// Runs with_retry over an operation that fails `failures` times, the
// handler answering Retry `retries` times and then Default.
struct Outcome {
  bool result;
  int attempts;
  std::vector<std::string> reported;  // the operation named in each report
};

Outcome run(int failures, int retries) {
  Outcome r{false, 0, {}};
  errorhdl::ScopedHandler handler([&](const errorhdl::ErrorInfo& e,
                                      const std::vector<errorhdl::CallSite>&) {
    r.reported.push_back(e.operation);
    return errorhdl::Resolution{static_cast<int>(r.reported.size()) <= retries ? Answer::kRetry
                                                                               : Answer::kDefault};
  });
  r.result = db::with_retry(errorhdl::Kind::kWrite, "REPLACE", [&] {
    return ++r.attempts <= failures ? pd::Status(pd::Code::io_error, "cli.dbf", "scrittura", EIO)
                                    : pd::Status();
  });
  return r;
}

TEST(WithRetry, RepeatsWhileTheHandlerAnswersRetryAndReportsTheOutcome) {
  struct Case {
    int failures, retries;
    bool result;
    int attempts;
  };
  const Case cases[] = {
      {0, 0, true, 1},   // no failure, no report
      {2, 5, true, 3},   // two retries, then it works
      {5, 1, false, 2},  // the second failure is answered Default
      {1, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("failures " + std::to_string(c.failures) + ", retries " +
                 std::to_string(c.retries));
    const Outcome r = run(c.failures, c.retries);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.attempts, c.attempts);
    EXPECT_EQ(r.reported, std::vector<std::string>(std::min(c.failures, c.attempts), "REPLACE"));
  }
}

// The error box with what it offered, answering the first button.
struct OfferedUi : errorhdl::ErrorUi {
  std::vector<std::vector<std::string>> offered;
  bool fatal = false;
  int alert(const std::string&, const std::vector<std::string>& choices) override {
    offered.push_back(choices);
    return 1;
  }
  void beep() override {}
  void fatal_open() override { fatal = true; }
  void fatal_push(const std::string&) override {}
  void fatal_wait() override {}
  void fatal_leave() override {}
};

// A save refused because the table was replaced under the program: there
// is nothing to try again (the change was dropped) and nothing to end the
// program for; the box says so with "Ok" alone and the save answers failed.
TEST(WithRetry, ATableReplacedIsToldWithOkAloneAndNeverEndsTheProgram) {
  OfferedUi ui;
  errorhdl::HandlerEnv env;
  env.ui = &ui;
  env.log_folder = std::filesystem::temp_directory_path();
  errorhdl::ScopedHandler handler(
      [&](const errorhdl::ErrorInfo& e, const std::vector<errorhdl::CallSite>& stack) {
        return errorhdl::DEFERROR(e, stack, env);
      });
  int attempts = 0;
  const bool saved = db::with_retry(errorhdl::Kind::kCommit, "COMMIT", [&] {
    ++attempts;
    return pd::Status(pd::Code::replaced, "ccli.dbf",
                      "table replaced: the change of record 2 was not saved");
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(ui.offered, (std::vector<std::vector<std::string>>{{"Ok"}}));
  EXPECT_FALSE(ui.fatal);
}

}  // namespace

#include "lib/db/db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

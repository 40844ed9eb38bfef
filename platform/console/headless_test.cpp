/*
 * Drives the headless backend through a small framed question that waits for S or N, and through
 * direct reads. The tests cover screens checked at each wait, a tone for each rejected key, an
 * exhausted script throwing with the screen dump, timed reads that stop at idle_limit_ms,
 * typed-ahead keys reaching polling, and finish() reporting leftover expectations and unreached
 * steps.
 */
#include "platform/console/headless.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"

namespace platform::console {
namespace {

// A tiny screen routine: a framed question that waits for S or N.
bool ask(const std::string& question) {
  Console& c = console();
  // The cells under the frame are restored before returning, which the first test's final empty
  // expectation relies on.
  const SavedRect under = c.save({10, 20, 14, 50});
  c.fill({10, 20, 14, 50}, ' ', c.attr_of("N/W"));
  c.box({10, 20, 14, 50}, kBoxSingle, c.attr_of("GR+/W"));
  c.write(12, 22, question, c.attr_of("N/W"));
  int k = 0;
  while (k != 'S' && k != 'N') {
    k = c.read_key();
    // Every key other than S or N sounds one tone, so the 'x' in the first test gives exactly one.
    if (k != 'S' && k != 'N') c.tone(4800, 1);
  }
  c.restore(under);
  return k == 'S';
}

class Headless : public ConsoleTest {};

TEST_F(Headless, ExpectedScreensAreCheckedWhenTheProgramWaits) {
  script()
      .expect(ScreenExpect{.text = R"(
┌─────────────────────────────┐
│                             │
│ Confermi?                   │
│                             │
└─────────────────────────────┘)",
                           .colors = R"(
yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy
y                             y
y nnnnnnnnn                   y)",
                           .legend = {{'y', "GR+/W"}, {'n', "N/W"}},
                           .top = 10,
                           .left = 20,
                           .width = 31})
      .key('x')
      .key('S')
      .expect("");  // checked after the routine returned: the screen is clear again
  EXPECT_TRUE(ask("Confermi?"));
  EXPECT_EQ(tones().size(), 1u);
}

TEST_F(Headless, RunningOutOfKeysFailsWithTheScreen) {
  script().key('x');
  try {
    ask("Sicuro?");
    FAIL() << "no exception";
  } catch (const ScriptExhausted& e) {
    // The dump prefixes each row with its number; the question is written at row 12, column 22,
    // inside the frame that starts at column 20.
    EXPECT_NE(std::string(e.what()).find("12:                     │ Sicuro?"), std::string::npos)
        << e.what();
  }
}

TEST_F(Headless, TimedWaitsAfterTheScriptEndStopInsteadOfHanging) {
  // With 100 ms reads this limit allows 600 empty reads before the throw, which the polls count
  // checks.
  backend().idle_limit_ms = 60'000;
  int polls = 0;
  EXPECT_THROW(
      while (true) {
        if (con().read_key(0.1)) break;
        ++polls;
      },
      ScriptExhausted);
  EXPECT_EQ(polls, 600);
}

TEST_F(Headless, TypedAheadKeysAreVisibleToPolling) {
  script().key('a').type_ahead("bc").type("d");
  EXPECT_EQ(con().read_key(), 'a');
  // The typed-ahead group is only queued at the next wait, so this poll finds nothing.
  EXPECT_EQ(con().poll_key(), 0);  // 'b' is not typed yet: polling does not advance the script
  EXPECT_EQ(con().read_key(), 'b');
  EXPECT_EQ(con().poll_key(), 'c');
  EXPECT_EQ(con().poll_key(), 0);
  EXPECT_EQ(con().read_key(), 'd');
}

TEST(HeadlessFinish, ReportsPendingExpectationsAndUnreachedSteps) {
  // The pauses and idle sleeps go through this manual clock instead of taking real time.
  core::ManualClock clock;
  core::ScopedClock scoped_clock(clock);
  HeadlessBackend backend;
  Console c(backend);
  backend.script().key('a').expect("ciao").key('b');
  EXPECT_EQ(c.read_key(), 'a');
  // Written after the read, so the pending "ciao" expectation is compared against "addio" and
  // fails.
  c.write(0, 0, "addio", c.standard());
  const auto problems = backend.finish(c.screen());
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("row  0 expected: |ciao"), std::string::npos) << problems[0];
  // The one unreached step is the key 'b'.
  EXPECT_NE(problems[1].find("1 script steps were never reached"), std::string::npos)
      << problems[1];
}

}  // namespace
}  // namespace platform::console

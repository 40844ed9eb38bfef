#include "lib/win/progress.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/console/testing.h"
#include "platform/core/clock.h"

namespace {

using platform::console::ConsoleTest;

// The time of a simulated walk: it moves with the walk's records, not with
// the readings, which are counted.
class WalkClock final : public platform::core::Clock {
 public:
  platform::core::LocalTime now() override { return {2024, 1, 15, 9, 0, 0, 0}; }
  std::int64_t ticks_ms() override {
    ++reads;
    return static_cast<std::int64_t>(at_ms);
  }
  void sleep_ms(std::int64_t ms) override { at_ms += static_cast<double>(ms); }
  double at_ms = 0;
  long reads = 0;
};

class Progress : public ConsoleTest {
 protected:
  // The newest line "R<n>" the window shows, -1 for none.
  long newest_shown() {
    const std::string text = platform::console::screen_text(con().screen());
    long newest = -1;
    static const std::regex kLine("R([0-9]+)");
    for (std::sregex_iterator m(text.begin(), text.end(), kLine), end; m != end; ++m)
      newest = std::max(newest, std::stol((*m)[1].str()));
    return newest;
  }
};

// A walk pushes a line and tests for a break at every record: whatever the
// pace of the records, and when it changes, the window keeps up with the
// walk; when records come many to a millisecond, the clock is not read for
// each of them.
TEST_F(Progress, TheWindowKeepsUpWithTheWalkAndFastRecordsShareClockReadings) {
  struct Stretch {
    double ms_per_record;
    long records;
  };
  struct Case {
    const char* name;
    std::vector<Stretch> walk;
    double most_reads_per_record;
  } cases[] = {
      {"fast", {{0.02, 50000}}, 0.2},
      {"slow", {{30, 200}}, 3},
      {"fast then slow", {{0.02, 25000}, {20, 200}}, 0.3},
      {"slow then fast", {{20, 100}, {0.02, 25000}}, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WalkClock clock;
    platform::core::ScopedClock in_force(clock);
    WinRecord w = WINOPEN(10, 10, 20, 70, {.title = "PROVA"});
    win::Progress shown(w, 100);
    long n = 0;
    std::vector<double> pushed_at;  // by record
    double worst_lag_ms = 0;
    for (const Stretch& s : c.walk) {
      for (long i = 0; i < s.records; ++i, ++n) {
        ASSERT_FALSE(shown.interrupted());
        shown.push("R", std::to_string(n));
        pushed_at.push_back(clock.at_ms);
        if (n % 499 == 0 || s.ms_per_record >= 1) {
          const long newest = newest_shown();
          ASSERT_GE(newest, 0);
          worst_lag_ms = std::max(worst_lag_ms, clock.at_ms - pushed_at[newest]);
        }
        clock.at_ms += s.ms_per_record;
      }
    }
    // The period, and a few records at most of a pace that just changed.
    EXPECT_LE(worst_lag_ms, 500) << c.name;
    EXPECT_LE(static_cast<double>(clock.reads), c.most_reads_per_record * static_cast<double>(n));
    shown.flush();
    EXPECT_EQ(newest_shown(), n - 1);
    WINCLOSE(w);
  }
}

}  // namespace

/*
 * Drives CRONO through a scripted console whose clock advances with wait_ms. Each test types a
 * time into the box, lets time pass and presses keys, then checks the tones played and the screen.
 * The tones are compared by frequency: the last ten seconds tick at 500 plus 50 Hz per whole
 * second left, and kTune is the tune played when a countdown runs out. The fixture saves the get
 * settings and puts them back in its destructor, so the box's changes do not reach later tests.
 */
#include "utilities/crono.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/get/read.h"
#include "platform/console/testing.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::console::Tone;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The same nine notes, in order, that Stopwatch::run plays when the time runs out.
const std::vector<Tone> kTune{{800, 1},  {1600, 1}, {700, 1}, {1400, 1}, {800 - 200, 1},
                              {1400, 1}, {700, 1},  {1600, 1}, {800, 1}};

class CronoTest : public platform::console::ConsoleTest {
 protected:
  lib::get::ReadSettings saved_ = lib::get::read_settings();
  ~CronoTest() override { lib::get::read_settings() = saved_; }

  // Enters a new time in the box.
  void enter_time(const char* seconds) { script().key(key::CtrlY).type(seconds).key(key::Enter); }

  std::vector<double> frequencies() const {
    std::vector<double> f;
    for (const Tone& t : tones()) f.push_back(t.frequency);
    return f;
  }
};

TEST_F(CronoTest, TwentySecondsTickFromNineDownToZeroThenPlayTheTuneAndOfferTwentyAgain) {
  enter_time("20");
  script()
      .wait_ms(21000)
      .expect(ScreenExpect{.text = "│ Tempo          20", .top = 12, .left = 5, .width = 18})
      .key(key::Esc)  // the box keeps 20 and starts again
      .key(key::Esc);  // the countdown stops
  CRONO();
  // One tick for each whole second left from 9 to 0: 9 * 50 + 500 = 950 down to 0 * 50 + 500 =
  // 500, then the tune.
  std::vector<double> expected{950, 900, 850, 800, 750, 700, 650, 600, 550, 500};
  for (const Tone& t : kTune) expected.push_back(t.frequency);
  EXPECT_THAT(frequencies(), ElementsAreArray(expected));
  expect_screen("");  // closed
}

TEST_F(CronoTest, FiveSecondsFirstTickIsSevenHundredHertzForFourLeft) {
  enter_time("5");
  script().wait_ms(6000).key(key::Esc).key(key::Esc);
  CRONO();
  // The first pass has 5 whole seconds left, which is not below the time of 5, so the first tick
  // comes at 4 left: 4 * 50 + 500 = 700.
  std::vector<double> expected{700, 650, 600, 550, 500};
  for (const Tone& t : kTune) expected.push_back(t.frequency);
  EXPECT_THAT(frequencies(), ElementsAreArray(expected));
}

TEST_F(CronoTest, F3EndsWithoutTheTuneAndOffersSixtyAgain) {
  enter_time("20");
  script()
      .wait_ms(3000)
      .key(key::F3)
      .expect(ScreenExpect{.text = "│ Tempo          60", .top = 12, .left = 5, .width = 18})
      .key(key::Enter)
      .key(key::Esc);
  CRONO();
  EXPECT_TRUE(tones().empty());
}

TEST_F(CronoTest, EscDuringTheCountdownClosesWithoutTheTune) {
  enter_time("20");
  script().wait_ms(5000).key(key::Esc);
  CRONO();
  EXPECT_THAT(frequencies(), ElementsAre());
  expect_screen("");
}

TEST_F(CronoTest, F1StartsTheCountAgainAndF2HoldsTheDisplayWhileTimeRuns) {
  enter_time("30");
  script()
      .wait_ms(5000)
      .key(key::F1)
      .wait_ms(4000)
      .key(key::F2)
      // Paused: the display stands at 4 seconds although 3 more pass.
      .wait_ms(3000)
      .expect(ScreenExpect{.text = "│ TEMPO TRASCORSO secondi:        4\n"
                                   "│ TEMPO MANCANTE  secondi:       26\n"
                                   "│\n"
                                   "│ PERCENTUALE TRASCORSA:         13  %",
                           .top = 9,
                           .width = 37})
      .key('x')
      .wait_ms(1000)
      .expect(ScreenExpect{.text = "│ TEMPO TRASCORSO secondi:        8", .top = 9, .width = 37})
      .key(key::Esc);
  CRONO();
  EXPECT_TRUE(tones().empty());
}

TEST_F(CronoTest, ZeroSecondsDrawsTheFullBarAtZeroPercent) {
  auto repeat = [](const char* glyph) {
    std::string s;
    for (int i = 0; i < 75; ++i) s += glyph;
    return s;
  };
  enter_time("0");
  script()
      .wait_ms(120)
      // The box asks again over the full bar; Enter starts another round,
      // which Esc stops at once.
      .expect(ScreenExpect{.text = "│ " + repeat("░") + "\n│ " + repeat("▒") + "\n│ " + repeat("▓"),
                           .top = 15,
                           .width = 77})
      .key(key::Enter)
      .key(key::Esc);
  CRONO();
  // The tune plays once, because elapsed passes 0. No tick sounds: zero seconds left equals the
  // starting tick mark of 0.
  EXPECT_EQ(tones().size(), kTune.size());
}

TEST_F(CronoTest, ACountdownAcrossMidnightRunsItsWholeTime) {
  // The clock starts five seconds before midnight. The count uses milliseconds of ticks, not the
  // time of day, so all 20 s run, with ten ticks and the tune.
  manual_clock().set({2024, 1, 15, 23, 59, 55, 0});
  enter_time("20");
  script().wait_ms(21000).key(key::Esc).key(key::Esc);
  CRONO();
  EXPECT_EQ(tones().size(), 10 + kTune.size());
}

}  // namespace

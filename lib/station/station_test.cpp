/*
 * Checks the workstation hooks on a console fixture that records every tone: the error tone's
 * value, the fixed answers the shell relies on, and which STAT_ID values come through.
 */
#include "lib/station/station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/console/testing.h"
#include "platform/os/environment.h"

namespace {

using platform::console::Tone;
using ::testing::ElementsAre;

class Station : public platform::console::ConsoleTest {};

TEST_F(Station, BeepSoundsTheErrorToneAndStandsInConditions) {
  // The && evaluates the second call only because the first returns true, so exactly two tones
  // must be recorded.
  EXPECT_TRUE(BEEP() && BEEP());
  EXPECT_THAT(tones(), ElementsAre(Tone{6000, 1}, Tone{6000, 1}));
}

TEST_F(Station, HooksAnswerAsTheShellExpects) {
  EXPECT_TRUE(MONITOR());
  EXPECT_FALSE(NNETWORK());
  EXPECT_EQ(NNETWHOAMI(), platform::os::login_name());
  EXPECT_EQ(DEFLOGPATH() / "INOUTLOG.LOG", std::filesystem::path("log/INOUTLOG.LOG"));
  EXPECT_TRUE(tones().empty());
}

// The identity becomes part of file names: only letters and digits pass.
TEST_F(Station, StationIdFromTheEnvironmentOnlyWhenSafe) {
  // Each case pairs a value with the identity expected: twelve letters and digits pass, while a
  // thirteenth character, a slash, a blank or an empty value give empty text.
  const std::string too_long(300, 'A');
  const std::pair<const char*, const char*> cases[] = {{"R001", "R001"},
                                                       {"abc", "abc"},
                                                       {"../x", ""},
                                                       {"a b", ""},
                                                       {"", ""},
                                                       {"AMBULATORIO1", "AMBULATORIO1"},
                                                       {"AMBULATORIO12", ""},
                                                       {too_long.c_str(), ""}};
  for (auto [value, want] : cases) {
    ::setenv("STAT_ID", value, 1);
    EXPECT_EQ(NNETSTAID(), want) << value;
  }
  ::unsetenv("STAT_ID");
  // With the variable removed altogether the identity is empty as well.
  EXPECT_EQ(NNETSTAID(), "");
}

}  // namespace

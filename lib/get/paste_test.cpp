/*
 * Runs confirmed_paste over a table of clipboards, rooms and answers, records the question the
 * callback was asked, and compares what would be typed.
 */
#include "lib/get/paste.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace lib::get {
namespace {

// A room no clipboard can reach, so nothing is cut.
constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

TEST(ConfirmedPaste, OffersTheTrimmedTextAndGivesWhatFitsAfterSi) {
  struct Case {
    std::string clipboard;
    std::size_t room;
    int answer;
    std::string asked;
    std::optional<std::string> typed;
  };
  // Room 0 still gives an empty string, not nullopt, and answers 0 and 1 both refuse. Control
  // characters and the byte above 126 appear in the question but not in the text. The literal is
  // split after \x1b because a hex escape would otherwise take in the following c.
  const Case cases[] = {
      {"  ROSSI  ", kAll, 2, "Incollo:ROSSI", "ROSSI"},
      {"ROSSI", 3, 2, "Incollo:ROSSI", "ROS"},
      {"ROSSI", 0, 2, "Incollo:ROSSI", ""},
      {"ROSSI", kAll, 1, "Incollo:ROSSI", std::nullopt},  // No
      {"ROSSI", kAll, 0, "Incollo:ROSSI", std::nullopt},  // Esc
      {std::string("A\0B", 3), kAll, 2, std::string("Incollo:A B"), "A B"},
      {"a\tb\x1b"
       "c\x85",
       kAll, 2,
       "Incollo:a\tb\x1b"
       "c\x85",
       "abc"},
      {std::string("\0 \0", 3), kAll, 2, "Nulla da incollare", std::nullopt},
      {"", kAll, 2, "Nulla da incollare", std::nullopt},
  };
  for (const Case& c : cases) {
    std::string asked;
    const std::optional<std::string> typed =
        confirmed_paste(c.clipboard, c.room, [&](const std::string& text, const auto&) {
          asked = text;
          return c.answer;
        });
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(typed, c.typed) << c.asked;
  }
}

}  // namespace
}  // namespace lib::get

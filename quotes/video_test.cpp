/*
 * Checks what VIDEO leaves on the console. Each test fills the screen with a letter, sometimes
 * stores chart labels first, then calls VIDEO with a grid number. It compares the whole screen, or
 * rectangles of it, with expected text. Rectangles are {top, left, bottom, right}, inclusive at
 * both ends.
 */
#include "quotes/video.h"

#include <gtest/gtest.h>

#include "datamodel/practice_tables_test.h"
#include "platform/console/console.h"
#include "platform/console/screen_text.h"
#include "platform/console/testing.h"

namespace {

namespace con = platform::console;
using platform::core::Value;

class Video : public dmtest::PracticeTables {
 protected:
  // Writes cc[i] into field CC(i+1) of CSETUP record 1, under a record lock that is released after
  // the commit. An empty string still fills its field, so the labels after it keep their places. A
  // failed step ends this helper at once.
  void labels(const std::vector<std::string>& cc) {
    add("CSETUP", {});
    auto& a = table("CSETUP");
    ASSERT_TRUE(a.go_to(1).ok());
    ASSERT_TRUE(a.lock_record(1).ok());
    for (std::size_t i = 0; i < cc.size(); ++i) {
      ASSERT_TRUE(a.put("CC" + std::to_string(i + 1), Value(cc[i])).ok());
    }
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  // Every cell of the screen written with the same letter.
  void paint(char ch) {
    // Rows 0-24 and columns 0-79: the 25 x 80 screen.
    con::console().fill({0, 0, 24, 79}, static_cast<unsigned char>(ch), con::console().standard());
  }
  // A mismatch is added as a failure with its diff, and the test goes on.
  void expect(const con::ScreenExpect& e) {
    if (auto diff = con::compare_screen(con::console().screen(), e)) ADD_FAILURE() << *diff;
  }
};

// CC1..CC8 are expected down the upper half and again, reversed, below the tooth numbers. The
// empty fifth label leaves an unlabelled row in each half.
TEST_F(Video, ChartMirrorsTheLabelsAndKeepsTheTitleRows) {
  labels({"IGI", "CON", "END", "PRO", "", "CHI", "ORT", "EXT"});
  paint('x');
  VIDEO(1);
  // Row 0 and 24 and the side columns are blank, and so is the margin
  // before the grid; rows 1-2 keep what stood there for the chart editor's
  // title.
  expect({.text = R"(

 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
     ┌───┬───┬───┬───┬───┬───┬───┬───╥───┬───┬───┬───┬───┬───┬───┬───╥────────┐
 IGI │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 CON │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 END │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 PRO │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
     │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 CHI │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 ORT │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 EXT │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
     ├───┼───┼───┼───┼───┼───┼───┼───╫───┼───┼───┼───┼───┼───┼───┼───╫────────┤
     │ 8 │ 7 │ 6 │ 5 │ 4 │ 3 │ 2 │ 1 ║ 1 │ 2 │ 3 │ 4 │ 5 │ 6 │ 7 │ 8 ║ EXTRAD │
     ├───┼───┼───┼───┼───┼───┼───┼───╫───┼───┼───┼───┼───┼───┼───┼───╫────────┤
 EXT │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 ORT │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 CHI │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
     │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 PRO │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 END │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 CON │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
 IGI │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│
     └───┴───┴───┴───┴───┴───┴───┴───╨───┴───┴───┴───┴───┴───┴───┴───╨────────┘
)"});
}

// No labels are stored, and no 'x' is left in any expected row, so VIDEO(2) overwrites every
// painted cell shown.
TEST_F(Video, StatisticsGridOverWhateverStoodThere) {
  paint('x');
  VIDEO(2);
  expect({.text = R"(

           ┌───────────────────────────────────────────────────────────╥──────┐
  ANNO     │ PRESTAZIONI RELATIVE A PREVENTIVI FINITI e/o INIZIATI     ║  N°  │
  ░░░░     ├───────────────────┬───────────────────╥───────────────────╢PREVEN│
           │      SOSPESE   N. │       FINITE   N. ║ FATT.GLOBALE   N. ║EMESSI│
┌──────────┼───────────────────┼───────────────────╫───────────────────╫──────┤
│ GENNAIO  │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ FEBBRAIO │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ MARZO    │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ APRILE   │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ MAGGIO   │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ GIUGNO   │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ LUGLIO   │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ AGOSTO   │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ SETTEMBRE│░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ OTTOBRE  │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ NOVEMBRE │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
│ DICEMBRE │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
└──────────┼───────────────────┼───────────────────╫───────────────────╫──────┤
  TOTALE   │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │
           └───────────────────┴───────────────────╨───────────────────╨──────┘
           ┌───────────────────────────────────────────────────────────┐       
           │░,░░░,░░░,░░░ ░░░░ voci    in ░░░ preventivi INIZIATI      │       
           │░,░░░,░░░,░░░ ░░░░ voci    in ░░░ preventivi NON INIZIATI  │       
           └───────────────────────────────────────────────────────────┘
)"});
}

// Rows 1-2, columns 1-130 keep their 130 letters. Everything from column 81 rightwards, from row 3
// down, comes back empty, and so does every row from 25 down. Row 13 still holds the tooth
// numbers, so the chart keeps to the top-left 25 x 80.
TEST_F(Video, OnALargerScreenNothingUnderneathStaysBesideOrBelowTheChart) {
  labels({"IGI", "CON", "END", "PRO", "", "CHI", "ORT", "EXT"});
  con::HeadlessSession wide(43, 132);
  wide.con().fill({0, 0, 42, 131}, 'x', wide.con().standard());
  VIDEO(1);
  const con::Screen& screen = wide.con().screen();
  // Only the title rows keep what stood there.
  EXPECT_EQ(con::screen_text(screen, {1, 1, 2, 130}), std::string(130, 'x') + "\n" +
                                                          std::string(130, 'x'));
  EXPECT_EQ(con::screen_text(screen, {3, 81, 42, 131}), "");
  EXPECT_EQ(con::screen_text(screen, {25, 0, 42, 131}), "");
  EXPECT_EQ(con::screen_text(screen, {13, 0, 13, 131}),
            "     │ 8 │ 7 │ 6 │ 5 │ 4 │ 3 │ 2 │ 1 ║ 1 │ 2 │ 3 │ 4 │ 5 │ 6 │ 7 │ 8 ║ EXTRAD │");
}

// Grid 3 draws nothing, so only the edges go blank. Closing the window VIDEO returns must restore
// the exact text captured before.
TEST_F(Video, OtherNumbersOnlyBlankTheEdgesAndCloseGivesTheScreenBack) {
  paint('x');
  const std::string before = con::screen_text(con::console().screen());
  WinRecord w = VIDEO(3);
  std::string row(78, 'x');
  std::string block;
  // Rows 1-23, each a blank column 0 followed by 78 letters in columns 1-78.
  for (int r = 1; r < 24; ++r) block += " " + row + "\n";
  expect({.text = block, .top = 1});
  WINCLOSE(w);
  EXPECT_EQ(con::screen_text(con::console().screen()), before);
}

}  // namespace

/*
 * Tests MemoModel through its public calls. The cases cover wrapping that stays on screen only,
 * long words cut at the width, CR LF handling and tab expansion. They also cover overwrite, word
 * and line deletion, reformat, and the empty line after a final line end; METXT is checked at the
 * end. shown() lists the display texts, and type() feeds a string one character at a time.
 */
#include "lib/me/memo_model.h"

#include <gtest/gtest.h>

namespace lib::me {
namespace {

std::vector<std::string> shown(const MemoModel& m) {
  std::vector<std::string> out;
  for (const auto& l : m.lines()) out.push_back(l.text);
  return out;
}

void type(MemoModel& m, std::string_view s, bool insert = true) {
  for (char c : s) m.type(static_cast<unsigned char>(c), insert);
}

TEST(MemoModel, TypedTextWrapsAtTheLineLengthWithoutStoringSoftBreaks) {
  MemoModel m("", 67);
  const std::string words =
      "Il paziente riferisce dolore al dente sei superiore destro da circa due settimane";
  type(m, words);
  EXPECT_EQ(m.text(), words);  // the wrap exists only on screen
  ASSERT_EQ(m.lines().size(), 2u);
  EXPECT_EQ(m.lines()[0].text,
            "Il paziente riferisce dolore al dente sei superiore destro da circa");
  EXPECT_EQ(m.lines()[1].text, "due settimane");
  EXPECT_EQ(m.line(), 1);
  // The second display line holds "due settimane", 13 characters, and typing left the cursor just
  // after its last one.
  EXPECT_EQ(m.column(), 13);
}

TEST(MemoModel, AWordLongerThanTheWidthIsCutAtTheWidth) {
  MemoModel m(std::string(70, 'x') + " fine", 67);
  EXPECT_EQ(shown(m), (std::vector<std::string>{std::string(67, 'x'), "xxx fine"}));
  m.go(1, 4);
  EXPECT_EQ(m.cursor(), 71u);
}

TEST(MemoModel, HardLineEndsAreKeptAndEnterInsertsCrLf) {
  MemoModel m("uno\r\ndue", 67);
  m.end();
  m.enter(true);
  type(m, "mezzo");
  EXPECT_EQ(m.text(), "uno\r\nmezzo\r\ndue");
  EXPECT_EQ(shown(m), (std::vector<std::string>{"uno", "mezzo", "due"}));
  m.down();
  EXPECT_EQ(m.line(), 2);
  EXPECT_EQ(m.column(), 3);  // "due" is shorter than where the cursor was
  m.home();
  m.backspace();  // joins the lines, removing CR and LF together
  EXPECT_EQ(m.text(), "uno\r\nmezzodue");
}

TEST(MemoModel, TabsAreExpandedForDisplayAndKeptInTheText) {
  MemoModel m("a\tb\r\n\tc", 67, 4);
  EXPECT_EQ(shown(m), (std::vector<std::string>{"a   b", "    c"}));
  m.go(0, 4);
  EXPECT_EQ(m.cursor(), 2u);  // on the "b"
  m.go(1, 2);
  EXPECT_EQ(m.cursor(), 5u);  // inside the tab: on the tab
  EXPECT_EQ(m.text(), "a\tb\r\n\tc");
}

TEST(MemoModel, OverwriteTypesOverButNeverOverALineEnd) {
  MemoModel m("ab\r\ncd", 67);
  type(m, "XYZ", false);
  EXPECT_EQ(m.text(), "XYZ\r\ncd");
}

TEST(MemoModel, DeleteWordAndLine) {
  MemoModel m("uno due  tre\r\nquattro\r\ncinque", 67);
  m.del_word_right();
  EXPECT_EQ(m.text(), "due  tre\r\nquattro\r\ncinque");
  m.word_right();
  m.del_word_right();
  EXPECT_EQ(m.text(), "due  \r\nquattro\r\ncinque");
  m.down();
  m.del_line();
  EXPECT_EQ(m.text(), "due  \r\ncinque");
  EXPECT_EQ(m.line(), 1);
  EXPECT_TRUE(m.changed());
}

TEST(MemoModel, DeletingASoftLineRemovesOnlyItsWords) {
  MemoModel m("aaa bbb ccc", 7);
  EXPECT_EQ(shown(m), (std::vector<std::string>{"aaa bbb", "ccc"}));
  m.del_line();
  EXPECT_EQ(m.text(), "ccc");
}

TEST(MemoModel, ReformatKeepsTheTextAndLaysItOutAgain) {
  MemoModel m("aaa bbb\r\nccc", 5);
  const std::string before = m.text();
  m.reformat();
  EXPECT_EQ(m.text(), before);
  // Laying out again at width 5 splits "aaa bbb" into two lines, yet reformat marks no change.
  EXPECT_FALSE(m.changed());
  EXPECT_EQ(shown(m), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
}

TEST(MemoModel, MovingAcrossTheEndOfTheText) {
  MemoModel m("ab\r\n", 67);
  m.bottom_right();
  EXPECT_EQ(m.line(), 1);  // the empty line after the last line end
  EXPECT_EQ(m.column(), 0);
  // Left from the end steps over CR LF as one, landing on the CR at offset 2; del_line then
  // removes "ab" together with its line end.
  m.left();
  EXPECT_EQ(m.cursor(), 2u);
  m.del_line();
  EXPECT_EQ(m.text(), "");
}

}  // namespace
}  // namespace lib::me

#include "lib/me/metxt.h"

TEST(Metxt, StripsTheThreeCharacterMarkerOnly) {
  EXPECT_EQ(METXT("@01Gentile paziente"), "Gentile paziente");
  // Too short to hold the marker, "@0" comes back unchanged.
  EXPECT_EQ(METXT("@0"), "@0");
  EXPECT_EQ(METXT("Testo"), "Testo");
}

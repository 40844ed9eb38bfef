/*
 * Drives read_modal with scripted keys over fields bound to a, b and c, each three blanks wide.
 * Each test checks the stored values, the result, the tones or the screen. The fixture fixes the
 * date format and writes the program-wide read settings back after each test, because several
 * tests change them.
 */
#include "lib/get/read.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"
#include "platform/core/date.h"

namespace lib::get {
namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Date;

class ReadTest : public platform::console::ConsoleTest {
 protected:
  platform::core::ScopedDateSettings dates_{"dd-mm-yyyy", 1940};
  // read_settings is one shared object, so it is copied here and restored in the destructor.
  ReadSettings saved_ = read_settings();
  ~ReadTest() override { read_settings() = saved_; }

  Value a = std::string("   "), b = std::string("   "), c = std::string("   ");

  void add(GetList& list, Value& v, int row, Check when = {}, Check valid = {},
           std::string picture = "") {
    FieldDef d;
    d.row = row;
    d.col = 10;
    d.access = var_access(v);
    d.picture = std::move(picture);
    d.when = std::move(when);
    d.valid = std::move(valid);
    list.emplace_back(std::move(d));
  }
  GetList three(Check middle_when = {}) {
    GetList list;
    add(list, a, 1);
    add(list, b, 2, std::move(middle_when));
    add(list, c, 3);
    return list;
  }
};

TEST_F(ReadTest, FieldsWhoseWhenIsFalseAreSkippedBothWays) {
  GetList list = three([](const Value&) { return false; });
  // Down from a skips b and lands on c, and Up returns to a. The first Enter skips b to c, and the
  // second, on the last field, ends the read.
  script().key(key::Down).type("c").key(key::Up).type("a").keys({key::Enter, key::Enter});
  const ReadResult r = read_modal(list);
  EXPECT_FALSE(r.escaped);
  EXPECT_EQ(a.as_text(), "a  ");
  EXPECT_EQ(b.as_text(), "   ");
  EXPECT_EQ(c.as_text(), "c  ");
}

TEST_F(ReadTest, ValidKeepsTheCursorUntilTheTextIsAccepted) {
  GetList list;
  add(list, a, 1, {}, [](const Value& v) { return v.as_text() != "   "; });
  add(list, b, 2);
  // VALID refuses Enter and Down on a's blank text, so "z" still goes into a. Enter then moves to
  // b, where Esc drops "y".
  script().key(key::Enter).key(key::Down).type("z").key(key::Enter).type("y").key(key::Esc);
  EXPECT_TRUE(read_modal(list).escaped);
  EXPECT_EQ(a.as_text(), "z  ");
  EXPECT_EQ(b.as_text(), "   ");  // Esc dropped what was typed there
}

TEST_F(ReadTest, PageKeysAndCtrlWStoreTheFocusedFieldAndEnd) {
  for (int k : {key::PgDn, key::PgUp, key::CtrlW}) {
    a = std::string("   ");
    GetList list = three();
    script().type("ab").key(k);
    const ReadResult r = read_modal(list);
    EXPECT_FALSE(r.escaped) << key::name(k);
    EXPECT_EQ(r.last_key, k);
    EXPECT_EQ(a.as_text(), "ab ") << key::name(k);
  }
}

TEST_F(ReadTest, EscKeepsTheFieldsAlreadyLeft) {
  GetList list = three();
  script().type("ab").key(key::Enter).type("cd").key(key::Esc);
  EXPECT_TRUE(read_modal(list).escaped);
  EXPECT_EQ(a.as_text(), "ab ");
  EXPECT_EQ(b.as_text(), "   ");
}

TEST_F(ReadTest, WithEscapeOffEscIsIgnored) {
  read_settings().escape = false;
  GetList list = three();
  // Both Esc presses are ignored, so "c" continues in a, and only PgDn ends the read and becomes
  // last_key.
  script().type("ab").key(key::Esc).type("c").key(key::Enter).key(key::Esc).key(key::PgDn);
  const ReadResult r = read_modal(list);
  EXPECT_FALSE(r.escaped);
  EXPECT_EQ(a.as_text(), "abc");
  EXPECT_EQ(r.last_key, key::PgDn);
}

TEST_F(ReadTest, WithTheBellOnARefusedCharacterRingsIt) {
  for (const bool bell : {false, true}) {
    read_settings().bell = bell;
    Value n = platform::core::Number{0, 3, 0};
    GetList list;
    add(list, n, 1, {}, {}, "999");
    backend().clear_tones();
    // The numeric picture refuses the x, so 4 and 2 give 42, and a tone is recorded only when the
    // bell is on.
    script().type("4x2").key(key::Enter);
    read_modal(list);
    EXPECT_EQ(n.as_double(), 42) << bell;
    EXPECT_EQ(backend().tones().size(), bell ? 1u : 0u) << bell;
  }
}

TEST_F(ReadTest, ArrowsPastTheEndsEndTheReadOnlyWithExitOnArrows) {
  {
    GetList list = three();
    // Up on the first field keeps it, so "q" goes into a; the third Down stays on c, and Enter
    // there ends the read.
    script().key(key::Up).type("q").keys({key::Down, key::Down, key::Down}).key(key::Enter);
    read_modal(list);
    EXPECT_EQ(a.as_text(), "q  ");
  }
  read_settings().exit_on_arrows = true;
  GetList list = three();
  // With exit_on_arrows, Up on the first field ends the read, and not as an escape.
  script().key(key::Up);
  EXPECT_FALSE(read_modal(list).escaped);
}

TEST_F(ReadTest, WithoutConfirmAFullFieldLeavesForward) {
  read_settings().confirm = false;
  GetList list = three();
  // Without confirm, the third character fills a and moves on, so the d is typed into b.
  script().type("abcd").key(key::Esc);
  read_modal(list);
  EXPECT_EQ(a.as_text(), "abc");
  EXPECT_EQ(b.as_text(), "   ");  // the "d" went to the second field, then Esc
}

TEST_F(ReadTest, WithConfirmAFullFieldWaitsForEnter) {
  GetList list = three();
  // With confirm on, the full field keeps the focus and the d replaces its last character, as
  // "abd" shows.
  script().type("abcd").key(key::Enter).type("x").key(key::PgDn);
  read_modal(list);
  EXPECT_EQ(a.as_text(), "abd");
  EXPECT_EQ(b.as_text(), "x  ");
}

TEST_F(ReadTest, AnImpossibleDateIsRefused) {
  Value d = Date();
  GetList list;
  add(list, d, 1, {}, {}, "@D");
  // The date check refuses 31-02-2024 on Enter; Home and "28" rewrite the day, and the next Enter
  // stores the date.
  script().type("31022024").key(key::Enter).key(key::Home).type("28").key(key::Enter);
  read_modal(list);
  EXPECT_EQ(d.as_date(), Date::from_ymd(2024, 2, 28));
}

TEST_F(ReadTest, ABoundKeyRunsInsideTheRead) {
  // The action queues CtrlW, which the read then takes as the key that stores a and ends the read.
  ScopedKey f10(key::F10, [] { platform::console::console().put_key(key::CtrlW); });
  GetList list = three();
  script().type("à").key(key::F10);
  const ReadResult r = read_modal(list);
  EXPECT_FALSE(r.escaped);
  EXPECT_EQ(a.as_text(), "\x85  ");
}

TEST_F(ReadTest, TheFocusedFieldShowsInTheEnhancedColour) {
  Value n = platform::core::Number{1234.5, 10, 2};
  GetList list;
  FieldDef d;
  d.row = 1;
  d.col = 2;
  d.access = var_access(n);
  d.picture = "@EZ 999,999.99";
  d.color = "W/B,B/W";
  list.emplace_back(std::move(d));
  // While focused, the number shows in the enhanced pair with European separators. After "7,5",
  // the row from column 1 shows the new value right-aligned, and once the field is left it shows
  // in the standard pair.
  script()
      .expect(ScreenExpect{.text = "  1.234,50",
                           .colors = "rrrrrrrrrr",
                           .legend = {{'r', "B/W"}},
                           .top = 1,
                           .left = 2,
                           .width = 10})
      .type("7,5")
      .expect(ScreenExpect{.text = "       7,50", .top = 1, .left = 1, .width = 11})
      .key(key::Enter);
  read_modal(list);
  EXPECT_DOUBLE_EQ(n.as_double(), 7.5);
  expect_screen(ScreenExpect{
      .text = "      7,50", .colors = "bbbbbbbbbb", .legend = {{'b', "W/B"}}, .top = 1, .left = 2});
}

}  // namespace
}  // namespace lib::get

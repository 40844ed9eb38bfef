/*
 * Tests the entry field's editing logic with no screen involved. Each case builds a field over a
 * local Value through var_access and gives it focus so the buffer is loaded. It then types through
 * put and checks the buffer, the cursor, the display text, or the value that assign stores back.
 */
#include "lib/get/field.h"

#include <gtest/gtest.h>

#include "platform/core/cp437.h"
#include "platform/core/date.h"

namespace lib::get {
namespace {

using platform::core::Date;
using platform::core::Number;

class FieldTest : public ::testing::Test {
 protected:
  // Holds these date settings for each test's lifetime; the date buffer "  -  -    " and the
  // real-day check below rely on the dd-mm-yyyy format.
  platform::core::ScopedDateSettings dates_{"dd-mm-yyyy", 1940};

  // Returns the field already focused, so buffer() holds the edit text at once; the Value must
  // outlive the field because var_access reaches it by reference.
  Field make(Value& v, std::string picture) {
    FieldDef d;
    d.access = var_access(v);
    d.picture = std::move(picture);
    Field f(std::move(d));
    f.set_focus();
    return f;
  }
  // The result of put is dropped, so a character that does not fit its slot is skipped silently
  // and the next one is tried at the same place.
  static void type(Field& f, std::string_view text, bool insert = false) {
    for (char c : text) f.put(static_cast<unsigned char>(c), insert);
  }
};

// 1234.5 loads as "  1.234,50". The first digit empties the buffer except the decimal separator.
// to_decimal right-aligns "12" before it and moves to the decimals, where "5" goes. After assign
// stores 12.5, reset shows the value reformatted as "     12,50".
TEST_F(FieldTest, NumericFieldIsClearedByTheFirstKeyAndReformattedOnStore) {
  Value v = Number{1234.5, 10, 2};
  Field f = make(v, "@EZ 999,999.99");
  EXPECT_EQ(f.buffer(), "  1.234,50");
  type(f, "12");
  EXPECT_EQ(f.buffer(), "12     ,  ");
  f.to_decimal();  // "," typed in a numeric field
  EXPECT_EQ(f.buffer(), "     12,00");
  type(f, "5");
  EXPECT_TRUE(f.changed());
  f.assign();
  EXPECT_DOUBLE_EQ(v.as_double(), 12.5);
  f.reset();
  EXPECT_EQ(f.buffer(), "     12,50");
}

// Under the Z function a zero loads as blanks plus the decimal separator while focused, and shows
// fully blank once focus is gone.
TEST_F(FieldTest, BlankZeroFieldEditsFromBlanksWithItsDecimalPoint) {
  Value v = Number{0, 10, 2};
  Field f = make(v, "@EZ 999,999.99");
  EXPECT_EQ(f.buffer(), "       ,  ");
  f.kill_focus();
  EXPECT_EQ(f.display_text(), "          ");
}

// The "/" literal is not a slot: the six digits fill the four slots before it and the two after
// it, "a" is refused by a digit slot, and filling the last slot sets type_out.
TEST_F(FieldTest, CursorSkipsLiteralsAndSeparators) {
  Value v = std::string("       ");
  Field f = make(v, "9999/99");
  type(f, "12a3456");  // the letter does not fit a digit slot
  EXPECT_EQ(f.buffer(), "1234/56");
  EXPECT_TRUE(f.type_out());
  f.assign();
  EXPECT_EQ(v.as_text(), "1234/56");
}

// @! upper-cases the typed letters but keeps the CP437 byte 0x85 unchanged; in the template "!X!"
// only the two "!" positions are upper-cased.
TEST_F(FieldTest, UpperCaseFunctionAndTemplate) {
  Value v = std::string("     ");
  Field f = make(v, "@!");
  type(f, "ab");
  type(f, "\x85");  // à stays as it is
  EXPECT_EQ(f.buffer(), "AB\x85  ");
  Value w = std::string("   ");
  Field g = make(w, "!X!");
  type(g, "abc");
  EXPECT_EQ(g.buffer(), "AbC");
}

// With an empty picture the buffer is as wide as the text. Inserting at position 1 shifts "bcd"
// right and drops the final "e". Overwriting then replaces "b" in place, leaving the cursor at 3.
TEST_F(FieldTest, InsertAndOverwrite) {
  Value v = std::string("abcde");
  Field f = make(v, "");
  f.right();
  type(f, "X", true);
  EXPECT_EQ(f.buffer(), "aXbcd");
  type(f, "Y", false);
  EXPECT_EQ(f.buffer(), "aXYcd");
  EXPECT_EQ(f.pos(), 3);
}

// del_word_right removes the word and its trailing blank. Backspace at 4 removes the blank before
// "tre", del removes "t", and del_end clears from position 3 on. end stops after the last
// non-blank character (3), not at the buffer's last position.
TEST_F(FieldTest, DeletingCharactersWordsAndTheRest) {
  Value v = std::string("uno due tre ");
  Field f = make(v, "");
  f.del_word_right();
  EXPECT_EQ(f.buffer(), "due tre     ");
  f.word_right();
  EXPECT_EQ(f.pos(), 4);
  f.backspace();
  EXPECT_EQ(f.buffer(), "duetre      ");
  f.del();
  EXPECT_EQ(f.buffer(), "duere       ");
  f.del_end();
  EXPECT_EQ(f.buffer(), "due         ");
  f.word_left();
  EXPECT_EQ(f.pos(), 0);
  f.end();
  EXPECT_EQ(f.pos(), 3);
}

// Once "ab" fills both positions, backspace clears "b" itself rather than the "a" before it.
TEST_F(FieldTest, BackspaceAfterFillingTheLastPositionRemovesThatCharacter) {
  Value v = std::string("  ");
  Field f = make(v, "");
  type(f, "ab");
  ASSERT_TRUE(f.type_out());
  f.backspace();
  EXPECT_EQ(f.buffer(), "a ");
}

// bad_date is false for an all-blank date and true for 31-02-2024. Retyping the day as 29 gives a
// real leap day, which edit_value converts to that Date.
TEST_F(FieldTest, DatesAreCheckedForRealDays) {
  Value v = Date();
  Field f = make(v, "@D");
  EXPECT_EQ(f.buffer(), "  -  -    ");
  EXPECT_FALSE(f.bad_date());
  type(f, "31022024");
  EXPECT_TRUE(f.bad_date());
  f.home();
  type(f, "29");
  EXPECT_FALSE(f.bad_date());
  EXPECT_EQ(f.edit_value().as_date(), Date::from_ymd(2024, 2, 29));
}

// @S4 shows four columns of a ten-character buffer. After six characters the view scrolls so the
// cursor sits at column 3 of "def ". home scrolls back to "abcd", and without focus the display
// starts from the first character.
TEST_F(FieldTest, ScrollingFieldKeepsTheCursorVisible) {
  Value v = std::string(10, ' ');
  Field f = make(v, "@S4");
  type(f, "abcdef");
  EXPECT_EQ(f.width(), 4);
  EXPECT_EQ(f.display_text(), "def ");
  EXPECT_EQ(f.cursor(), 3);
  f.home();
  EXPECT_EQ(f.display_text(), "abcd");
  f.assign();
  f.kill_focus();
  EXPECT_EQ(f.display_text(), "abcd");
}

// end reaches the last non-blank position even though it lies beyond the four visible columns, so
// "X" overwrites "h" and assign stores the whole eight characters.
TEST_F(FieldTest, ScrollingFieldEditsTheTextBeyondItsWidth) {
  Value v = std::string("abcdefgh");
  Field f = make(v, "@S4");
  f.end();
  type(f, "X");
  f.assign();
  EXPECT_EQ(v.as_text(), "abcdefgX");
}

// Without focus the four letters show as "*" while the trailing blanks stay blank.
TEST_F(FieldTest, SecretFieldIsMasked) {
  Value v = std::string("pass  ");
  FieldDef d;
  d.access = var_access(v);
  d.secret = true;
  Field f(std::move(d));
  EXPECT_EQ(f.display_text(), "****  ");
}

// A number with no picture edits in a buffer of its width 8 with 2 decimals. "-3" followed by
// to_decimal right-aligns the sign with the integer part. Deleting at the start of the integer
// part shifts only up to the point, and the blank left there still reads as -3.25.
TEST_F(FieldTest, NegativeNumbersAndDecimalsStayApart) {
  Value v = Number{0, 8, 2};
  Field f = make(v, "");
  EXPECT_EQ(f.buffer(), "    0.00");
  type(f, "-3");
  f.to_decimal();
  EXPECT_EQ(f.buffer(), "   -3.00");
  type(f, "25");
  EXPECT_DOUBLE_EQ(f.edit_value().as_double(), -3.25);
  // Deleting in the integer part never pulls the decimals in.
  f.home();
  f.del();
  EXPECT_EQ(f.buffer(), "  -3 .25");
  EXPECT_DOUBLE_EQ(f.edit_value().as_double(), -3.25);
}

// A logical field takes "s" as true, shown as "T", and refuses "q" by returning false with the
// buffer unchanged.
TEST_F(FieldTest, LogicalFieldTakesYesAndNoLetters) {
  Value v = false;
  Field f = make(v, "");
  EXPECT_TRUE(f.put('s', true));
  EXPECT_EQ(f.buffer(), "T");
  EXPECT_FALSE(f.put('q', false));
  f.assign();
  EXPECT_TRUE(v.as_bool());
}

}  // namespace
}  // namespace lib::get

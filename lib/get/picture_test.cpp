/*
 * Checks edit templates, the fitting of text pictures to a room, and number formatting and
 * parsing, with dates set to a day-month-year format.
 */
#include "lib/get/picture.h"

#include <gtest/gtest.h>

#include "platform/core/cp437.h"
#include "platform/core/date.h"

namespace lib::get {
namespace {

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

TEST(Picture, TheEditTemplateFollowsTheValueWhenThePictureHasNone) {
  platform::core::ScopedDateSettings dates("dd-mm-yyyy", 1940);
  // The results show that neither "@9" nor an empty picture carries a mask, so the numbers' width
  // and decimals set the template; the date comes from the date settings.
  EXPECT_EQ(effective_template(Number{3.25, 8, 2}, Picture::parse("@9")), "99999.99");
  EXPECT_EQ(effective_template(Number{60, 10, 0}, Picture::parse("")), "9999999999");
  EXPECT_EQ(effective_template(Date(), Picture::parse("")), "99-99-9999");
  EXPECT_EQ(effective_template(Value("abcd"), Picture::parse("@S2")), "XXXX");
  EXPECT_EQ(effective_template(Value("ab"), Picture::parse("@!")), "!!");
  EXPECT_EQ(effective_template(Value("ab"), Picture::parse("9999/99")), "9999/99");
}

TEST(Picture, AFittedPictureKeepsATextWithinItsRoom) {
  // A sixteen-column text, wider than every room below except 40.
  const Value text(std::string(16, ' '));
  const struct {
    const char* picture;
    Value value;
    int room;
    const char* fitted;
  } cases[] = {
      {"@S16", text, 11, "@S11"},      // its own scroll cut to the room
      {"@s30", text, 40, "@s30"},      // room enough
      {"@!S16", text, 5, "@!S5"},      // other functions kept
      {"@!", text, 10, "@S10!"},       // wider than the room: scrolls
      {"", text, 10, "@S10"},          // no picture at all
      {"XXXX", text, 2, "@S2 XXXX"},   // a mask after the new function
      {"@S16", Value(Number{1, 5, 0}), 2, "@S16"},  // numbers left alone
  };
  for (const auto& c : cases)
    EXPECT_EQ(fitted_picture(c.picture, c.value, c.room), c.fitted) << c.picture << " " << c.room;
}

TEST(Picture, LaysNumbersIntoTheirTemplate) {
  // European style swaps the point and the comma in the output; the comma with no digit to its
  // left is blanked.
  EXPECT_EQ(format_number(1234.5, "999,999.99", true, false), "  1.234,50");
  EXPECT_EQ(format_number(0, "999,999.99", true, true), "          ");
  EXPECT_EQ(format_number(-12.5, "999,999.99", false, false), "    -12.50");
  EXPECT_EQ(format_number(1234567, "999,999.99", false, false), "**********");
  // The leading blanks and the '%' are not slots and stay as they are.
  EXPECT_EQ(format_number(7.5, "    999.99%", true, false), "      7,50%");
  EXPECT_EQ(format_number(1234, "999,999,999", false, false), "      1,234");
}

TEST(Picture, ParsesNumbersFromTheirTemplateSlots) {
  EXPECT_DOUBLE_EQ(parse_number("  1.234,50", "999,999.99"), 1234.5);
  // Blanks inside the integer slots are skipped, and only the template's point position is used,
  // never the text's own separators.
  EXPECT_DOUBLE_EQ(parse_number("123 4  .5 ", "999,999.99"), 1234.5);
  EXPECT_DOUBLE_EQ(parse_number("   -12.50", "999999.99"), -12.5);
  EXPECT_DOUBLE_EQ(parse_number("          ", "999,999.99"), 0);
  EXPECT_DOUBLE_EQ(parse_number("  42", "9999"), 42);
}

}  // namespace
}  // namespace lib::get

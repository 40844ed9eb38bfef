/*
 * Checks picture parsing and the text that transform gives for numbers, money, text, dates and
 * logicals. Each case is a value, a picture and the exact string expected.
 */
#include "platform/console/picture.h"

#include <gtest/gtest.h>

#include "platform/core/date.h"

namespace platform::console {
namespace {

using core::Date;
using core::Money;
using core::Number;
using core::Value;

TEST(Picture, FunctionsAndTemplateAreParsedApart) {
  const Picture p = Picture::parse("@EZS15 999,999.99");
  EXPECT_TRUE(p.european);
  EXPECT_TRUE(p.blank_zero);
  EXPECT_FALSE(p.upper);
  EXPECT_EQ(p.scroll_width, 15);
  EXPECT_EQ(p.functions, "EZS15");
  EXPECT_EQ(p.mask, "999,999.99");
  EXPECT_EQ(p.integer_places(), 6);
  EXPECT_EQ(p.decimal_places(), 2);
  // A picture of functions only leaves the template empty, and one without '@' has no functions at
  // all.
  EXPECT_EQ(Picture::parse("@!").mask, "");
  EXPECT_EQ(Picture::parse("!!XX").functions, "");
  EXPECT_TRUE(Picture::parse("@d").date);
}

TEST(Picture, ValuesAsShown) {
  struct Case {
    Value value;
    const char* picture;
    const char* shown;
  };
  // The date cases expect the dd-mm-yyyy layout set here; an empty date shows only the separators.
  const core::ScopedDateSettings dates("dd-mm-yyyy", 1940);
  // Cases to note: -123 under "999" overflows because the sign has no free place, "!!X"
  // upper-cases only the '!' slots, and @S15 cuts the long address to fifteen columns while
  // "breve" passes unchanged.
  const Case cases[] = {
      {1234.5, "@E 999,999.99", "  1.234,50"},
      {1234.5, "@EZ 999,999.99", "  1.234,50"},
      {0, "@EZ 999,999.99", "          "},
      {0.001, "@Z 999.99", "      "},  // rounds to zero
      {0, "999.99", "  0.00"},
      {0.5, "999.99", "  0.50"},
      {1234.5, "999,999.99", "  1,234.50"},
      {1234567.0, "999,999.99", "*******.**"},
      {1234567.0, "999,999", "*******"},
      {-12.5, "999.99", "-12.50"},
      {-5, "999", " -5"},
      {-123, "999", "***"},
      {-1234.5, "@E 999,999.99", " -1.234,50"},
      {1234.567, "9999.99", "1234.57"},
      {2.675, "9.99", "2.68"},
      {Money::from_cents(-150), "@E 9,999.99", "   -1,50"},
      {42, "999 pz", " 42 pz"},
      {Number::integer(42), "", "        42"},
      {Number::integer(0), "@Z", "          "},
      {Number{1234.5, 8, 2}, "@E", " 1234,50"},
      {"rossi mario", "@!", "ROSSI MARIO"},
      {"abcdef", "!!X", "ABc"},
      {"ab", "XXXX", "ab  "},
      {"0612345", "@! (999) 9999", "(061) 2345"},
      {"Via dei Mille, 12 - Piano terra scala B", "@S15", "Via dei Mille, "},
      {"breve", "@S15", "breve"},
      {Date::from_ymd(2024, 3, 5), "@D", "05-03-2024"},
      {Date(), "@D", "  -  -    "},
      {true, "", "T"},
      {false, "Y", "N"},
      {Value(), "@!", ""},
  };
  // The picture is passed as a string, so each case also goes through Picture::parse.
  for (const auto& c : cases) {
    EXPECT_EQ(transform(c.value, c.picture), c.shown) << "picture \"" << c.picture << '"';
  }
}

}  // namespace
}  // namespace platform::console

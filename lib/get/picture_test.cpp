#include "lib/get/picture.h"

#include <gtest/gtest.h>

#include "platform/core/cp437.h"
#include "platform/core/date.h"

namespace lib::get {
namespace {

using platform::core::Date;
using platform::core::Number;
using platform::core::Value;

TEST(Picture, ParsesFunctionsAndTemplate) {
  const Picture p = Picture::parse("@EZ 999,999.99");
  EXPECT_TRUE(p.european);
  EXPECT_TRUE(p.blank_zero);
  EXPECT_FALSE(p.upper);
  EXPECT_EQ(p.tmpl, "999,999.99");
  EXPECT_EQ(Picture::parse("@S59").scroll, 59);
  EXPECT_EQ(Picture::parse("@s30").scroll, 30);
  EXPECT_TRUE(Picture::parse("@!").upper);
  EXPECT_TRUE(Picture::parse("@9").tmpl.empty());  // a letter without effect
  EXPECT_EQ(Picture::parse("@EZ     999.99%").tmpl, "    999.99%");
  EXPECT_EQ(Picture::parse("9999/99").tmpl, "9999/99");
}

struct Case {
  Value value;
  const char* picture;
  std::string shown;
};

TEST(Picture, TransformTable) {
  platform::core::ScopedDateSettings dates("dd-mm-yyyy", 1940);
  const Case cases[] = {
      {Number{1234.5, 10, 2}, "@EZ 999,999.99", "  1.234,50"},
      {Number{0, 10, 2}, "@EZ 999,999.99", "          "},
      {Number{0, 10, 2}, "@E 999,999.99", "      0,00"},
      {Number{-12.5, 10, 2}, "999,999.99", "    -12.50"},
      {Number{1234567.0, 10, 2}, "999,999.99", "**********"},
      {Number{1234567.0, 12, 2}, "@EZ 9,999,999.99", "1.234.567,00"},
      {Number{0.5, 10, 2}, "999.99", "  0.50"},
      {Number{12.345, 10, 2}, "     99.99", "     12.35"},
      {Number{7.5, 10, 2}, "@EZ     999.99%", "      7,50%"},
      {Number{60, 10, 0}, "", "        60"},
      {Number{3.25, 8, 2}, "@9", "    3.25"},
      {Number{5, 2, 0}, "@Z 99", " 5"},
      {Number{0, 2, 0}, "@Z 99", "  "},
      {Number{1234, 10, 0}, "999,999,999", "      1,234"},
      {Value("rossi mario"), "@!", "ROSSI MARIO"},
      {Value("ab"), "!!!", "AB "},
      {Value("0012/23"), "9999/99", "0012/23"},
      {Value("00123"), "9999/99", "0012/  "},
      {Value("abc"), "X!X", "aBc"},
      {Value("à"_cp.str()), "@!", "à"_cp.str()},
      {Date::from_ymd(2024, 2, 29), "@D", "29-02-2024"},
      {Date(), "@D", "  -  -    "},
      {true, "", "T"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transform(c.value, c.picture), c.shown) << "picture \"" << c.picture << "\"";
  }
}

TEST(Picture, ParsesNumbersFromTheirTemplateSlots) {
  EXPECT_DOUBLE_EQ(parse_number("  1.234,50", "999,999.99"), 1234.5);
  EXPECT_DOUBLE_EQ(parse_number("123 4  .5 ", "999,999.99"), 1234.5);
  EXPECT_DOUBLE_EQ(parse_number("   -12.50", "999999.99"), -12.5);
  EXPECT_DOUBLE_EQ(parse_number("          ", "999,999.99"), 0);
  EXPECT_DOUBLE_EQ(parse_number("  42", "9999"), 42);
}

}  // namespace
}  // namespace lib::get

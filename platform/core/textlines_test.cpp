#include "platform/core/textlines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::core {
namespace {

std::vector<std::string> texts(std::string_view text, LineBreaking how) {
  std::vector<std::string> out;
  for (const TextLine& l : break_lines(text, how)) out.push_back(l.text);
  return out;
}

TEST(TextLines, BreaksAtHardEndsBlanksAndWidth) {
  struct Case {
    const char* text;
    LineBreaking how;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {10, 4, true}, {}},
      {"abc", {10, 4, true}, {"abc"}},
      {"abc\r\n", {10, 4, true}, {"abc"}},
      {"abc\r\n\r\ndef", {10, 4, true}, {"abc", "", "def"}},
      {"abc\ndef", {10, 4, true}, {"abc", "def"}},
      // The last blank that fits ends the line and is not shown.
      {"uno due tre quattro", {10, 4, true}, {"uno due", "tre", "quattro"}},
      // A blank right after the width still ends the line.
      {"abcdefghij klm", {10, 4, true}, {"abcdefghij", "klm"}},
      // A word longer than the width is cut at the width.
      {"abcdefghijklmnopqrstuvwxy", {10, 4, true}, {"abcdefghij", "klmnopqrst", "uvwxy"}},
      {"ab cdefghijklmnop", {5, 4, true}, {"ab", "cdefg", "hijkl", "mnop"}},
      // Tabs stop at multiples of the tab width.
      {"a\tb\tc", {20, 4, true}, {"a   b   c"}},
      {"\tx", {20, 3, true}, {"   x"}},
      // Without wrapping each hard line is one line cut at the width.
      {"uno due tre\r\nquattro", {5, 4, false}, {"uno d", "quatt"}},
      // A lone CR is text, not a line end.
      {"a\rb", {10, 4, true}, {"a\rb"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts(c.text, c.how), c.lines) << "text: " << c.text << " width " << c.how.width;
  }
}

TEST(TextLines, LinesKnowWhereTheyStartInTheSource) {
  const std::string text = "uno due\r\n\ttre quattro";
  const auto lines = break_lines(text, {8, 4, true});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].source_begin, 0u);
  EXPECT_EQ(lines[1].text, "    tre");
  EXPECT_EQ(lines[1].source_begin, 9u);
  EXPECT_EQ(lines[2].text, "quattro");
  EXPECT_EQ(lines[2].source_begin, text.find("quattro"));
}

TEST(TextLines, LineAtAndCount) {
  const LineBreaking how{10, 4, true};
  const std::string text = "uno due tre quattro";
  EXPECT_EQ(line_count(text, how), 3u);
  EXPECT_EQ(line_at(text, 2, how), "tre");
  EXPECT_EQ(line_at(text, 4, how), "");
  EXPECT_EQ(line_at(text, 0, how), "");
  // A width below one still makes progress.
  EXPECT_EQ(line_count("abc", {0, 4, true}), 3u);
}

}  // namespace
}  // namespace platform::core

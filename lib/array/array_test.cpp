/*
 * Checks AMMOVE on five letters, including equal and out-of-range positions, AMFILL on nested and
 * empty values, LIST2ARRAY on a table of texts and separators, and ARRAY2LIST with a round trip
 * through LIST2ARRAY.
 */
#include "lib/array/array.h"

#include <gtest/gtest.h>

using platform::core::Array;
using platform::core::Value;

namespace {

// Each character becomes a one-letter string element.
Array letters(const std::string& s) {
  Array a;
  for (char c : s) a.emplace_back(std::string(1, c));
  return a;
}

TEST(Ammove, MovesOneElementKeepingTheLength) {
  const struct {
    int from, to;
    const char* result;
  } cases[] = {
      {4, 2, "PSQRT"}, {2, 4, "PRQST"}, {1, 5, "QRSPT"}, {5, 1, "TPQRS"}, {3, 3, "PQRST"},
      {2, 9, "PQRST"}, {0, 2, "PQRST"}, {2, 0, "PQRST"}, {6, 1, "PQRST"}, {-1, 3, "PQRST"},
  };
  for (const auto& c : cases) {
    // A fresh list for each case, because AMMOVE edits in place.
    Value list(letters("PQRST"));
    AMMOVE(list, c.from, c.to);
    EXPECT_EQ(list, Value(letters(c.result))) << c.from << " -> " << c.to;
  }
  Value not_a_list("PQRST");
  EXPECT_EQ(AMMOVE(not_a_list, 1, 2), Value("PQRST"));
}

TEST(Amfill, FillsEveryLeafAtAnyDepth) {
  // The nil last element is a leaf too and becomes 0.
  Value nested(Array{Value(1), Value(Array{Value("a"), Value(Array{Value(true)})}), Value()});
  AMFILL(nested, Value(0));
  EXPECT_EQ(nested,
            Value(Array{Value(0), Value(Array{Value(0), Value(Array{Value(0)})}), Value(0)}));
  Value scalar("x");
  EXPECT_EQ(AMFILL(scalar, Value(7)), Value(7));
  Value empty(Array{});
  EXPECT_EQ(AMFILL(empty, Value(7)), Value(Array{}));
}

TEST(List2array, PiecesBetweenSeparators) {
  using V = std::vector<std::string>;
  const struct {
    const char* text;
    const char* sep;
    V pieces;
  } cases[] = {
      {"a,b,,", ",", {"a", "b", "", ""}},
      {"", ",", {""}},
      {"abc", ",", {"abc"}},
      {",a", ",", {"", "a"}},
      {"x;y", ";", {"x", "y"}},
      {"x::y::", "::", {"x", "y", ""}},
      {"a,b", "", {"a,b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(LIST2ARRAY(c.text, c.sep), c.pieces) << c.text;
}

TEST(Array2list, JoinsAndDropsSeparatorsInsideTexts) {
  EXPECT_EQ(ARRAY2LIST({"a", "b,c", ",", "d"}), "a,bc,,d");
  EXPECT_EQ(ARRAY2LIST({}), "");
  EXPECT_EQ(ARRAY2LIST({"x;y", "z"}, ";"), "xy;z");
  const std::vector<std::string> round{"uno", "", "tre"};
  // The empty middle text survives the round trip because no text holds the separator.
  EXPECT_EQ(LIST2ARRAY(ARRAY2LIST(round)), round);
}

}  // namespace

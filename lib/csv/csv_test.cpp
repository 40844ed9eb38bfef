/*
 * Checks CSV2AR against a table of lines and expected fields. A scoped reporter collects messages
 * to show that valid lines report nothing, and that a stray or unclosed quote reports exactly one
 * message. The trace test counts one message per character plus the result. The last test checks
 * that the outer reporter receives messages again once an inner ScopedCsvReporter ends.
 */
#include "lib/csv/csv.h"

#include <gtest/gtest.h>

namespace {

using Fields = std::vector<std::string>;

TEST(Csv2ar, SplitsFieldsByTheRules) {
  const struct {
    const char* line;
    char sep;
    Fields fields;
  } cases[] = {
      {"x,y,,", ',', {"x", "y", ""}},
      {"a,", ',', {"a"}},
      {",", ',', {""}},
      {"", ',', {}},
      {"   ", ',', {}},
      {"  a b , c  ", ',', {"a b ", " c"}},
      {"a,,b", ',', {"a", "", "b"}},
      {"\"uno, due\",tre", ',', {"uno, due", "tre"}},
      {"\"detto \"\"forte\"\"\",x", ',', {"detto \"forte\"", "x"}},
      {"\"fine\"", ',', {"fine"}},
      {"pollice\"dito,2", ',', {"pollice\"dito", "2"}},
      {"\"\",x", ',', {"", "x"}},
      {"a;\"b;c\";d", ';', {"a", "b;c", "d"}},
      {"CCLI,,", ',', {"CCLI", ""}},
  };
  std::vector<std::string> messages;
  ScopedCsvReporter r([&](const std::string& m) { messages.push_back(m); });
  for (const auto& c : cases) EXPECT_EQ(CSV2AR(c.line, c.sep), c.fields) << c.line;
  // The streamed message is evaluated only on failure, when messages is not empty.
  EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST(Csv2ar, OtherQuoteCharacter) {
  EXPECT_EQ(CSV2AR("'a,b',c", ',', '\''), (Fields{"a,b", "c"}));
}

TEST(Csv2ar, StrayQuoteIsReportedAndSkipped) {
  std::vector<std::string> messages;
  ScopedCsvReporter r([&](const std::string& m) { messages.push_back(m); });
  // The quote at character 4 is followed by c, not the separator, so it is reported, and c joins
  // "ab" to give "abc".
  EXPECT_EQ(CSV2AR("\"ab\"c,d"), (Fields{"abc", "d"}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "ERRORE elemento4 ch:\";flg_ienclose:.t.;ab;;\"ab\"c,d");

  messages.clear();
  // The opening quote at character 3 is never closed, so it is reported after the line ends and
  // "open" is kept.
  EXPECT_EQ(CSV2AR("x,\"open"), (Fields{"x", "open"}));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "ERRORE elemento3 ch:\";flg_ienclose:.t.;open;;x,\"open");
}

TEST(Csv2ar, TraceReportsEachCharacterAndTheResult) {
  std::vector<std::string> messages;
  ScopedCsvReporter r([&](const std::string& m) { messages.push_back(m); });
  EXPECT_EQ(CSV2AR("a,\"b\"", ',', '"', true), (Fields{"a", "b"}));
  // Five characters give five trace messages, and the result gives the sixth.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0], "a,\"b\";len:5;pos:1;campo:;ch:a;nquote:0;flg_ienclose:.f.");
  EXPECT_EQ(messages[4], "a,\"b\";len:5;pos:5;campo:b;ch:\";nquote:1;flg_ienclose:.t.");
  EXPECT_EQ(messages[5], "1:a;2:b");
}

TEST(Csv2ar, ReporterIsPutBack) {
  int outer = 0;
  ScopedCsvReporter a([&](const std::string&) { ++outer; });
  {
    ScopedCsvReporter b([](const std::string&) {});
    CSV2AR("\"x");
  }
  CSV2AR("\"x");
  // The inner reporter swallowed the first call's message, so the outer one counts only the
  // second.
  EXPECT_EQ(outer, 1);
}

}  // namespace

#include "stats/stats.h"

#include <gtest/gtest.h>

#include <string>

#include "stats/flt_data.h"

namespace {

using platform::core::Date;
using platform::core::Value;

TEST(Txtadd, AddsOneCriterionWhenTheValueIsNotEmpty) {
  struct Case {
    const char* name;
    std::string description;
    Value value;
    std::string expected;
  };
  const Case cases[] = {
      {"first criterion", "", Value("A1 "), "DEL COD TAR:A1"},
      {"blank after a description", "X:1", Value(" 7"), "X:1 DEL COD TAR:7"},
      {"blank text", "X:1", Value("   "), "X:1"},
      {"empty date", "X:1", Value(Date()), "X:1"},
      {"date", "", Value(Date::from_ymd(2026, 3, 5)), "DEL COD TAR:05-03-2026"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TXTADD(c.description, " DEL COD TAR ", ":", c.value), c.expected) << c.name;
}

}  // namespace

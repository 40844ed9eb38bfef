/*
 * Checks compile_filter against the one-record table CLI: which texts compile into a predicate,
 * what each predicate answers for record 42 "Rossi", and how text comparisons change with
 * exact_comparison().
 */
#include "lib/db/filter.h"

#include <gtest/gtest.h>

#include "lib/db/test_support.h"

namespace {

class Filter : public dbtest::DbTest {
 protected:
  // The table CLI holding one record, 42 "Rossi", current.
  void SetUp() override {
    make_table("cli");
    ASSERT_TRUE(ws().use(path("cli"), "CLI").ok());
    add(42, "Rossi");
    ASSERT_TRUE(ws().current().go_to(1).ok());
  }
};

// No case here sets exact_comparison(), so "NAME = 'Ross'" being false relies on the exact setting
// being on; inexact, "Rossi" cut to four characters would match.
TEST_F(Filter, ExpressionsOverTheCurrentRecord) {
  auto& a = ws().current();
  struct Case {
    const char* text;
    int want;  // 1 true, 0 false, -1 not a logical expression
  } cases[] = {
      {"NUM = 42", 1},
      {"cli->num > 41 .and. num < 43", 1},
      {"NAME = 'Rossi'", 1},  // trailing blanks do not count
      {"NAME == 'Rossi'", 0},
      {"NAME = 'Ross'", 0},  // no prefix match
      {"UPPER(TRIM(NAME)) == \"ROSSI\"", 1},
      {"'oss' $ NAME", 1},
      {".NOT. EMPTY(NAME) .OR. NUM # 42", 1},
      {"!(NUM <> 42)", 1},
      {"EMPTY(DAY) .AND. DTOS(DAY) = ''", 1},
      {"STR(NUM,6) = '    42' .AND. LEFT(NAME, 2) = 'Ro'", 1},
      {"SUBSTR(NAME, 2, 3) == 'oss' .AND. VAL('41') + 1 = NUM", 1},
      {"DELETED()", 0},
      {"NUM * 2 / 4 >= 21 .AND. -NUM < 0", 1},
      {"NUM + 1", -1},
      {"NAME = 42", -1},
      {"NOSUCH = 1", -1},
      {"NUM = ", -1},
      {"SYSTEM('rm')", -1},
      {"NUM = 42 )", -1},
  };
  for (const auto& c : cases) {
    auto f = db::compile_filter(c.text, a.structure());
    if (c.want < 0) {
      EXPECT_FALSE(f.has_value()) << c.text;
    } else {
      // ASSERT stops at the first valid text that fails to compile, because calling through an
      // empty optional would be undefined.
      ASSERT_TRUE(f.has_value()) << c.text;
      EXPECT_EQ((*f)(a), c.want == 1) << c.text;
    }
  }
}

TEST_F(Filter, TextComparisonFollowsTheExactSetting) {
  auto& a = ws().current();
  struct Case {
    const char* text;
    bool exact, inexact;
  } cases[] = {
      {"NAME = 'Rossi'", true, true},
      {"'Rossi' = NAME", true, false},  // the field's trailing blanks count when inexact
      {"NAME = 'Ro'", false, true},
      {"NAME = ''", false, true},
      {"NAME <> 'Ro'", true, false},
      {"NAME == 'Ro'", false, false},
      {"TRIM(NAME) = 'Rossi'", true, true},
  };
  for (const auto& c : cases) {
    auto f = db::compile_filter(c.text, a.structure());
    ASSERT_TRUE(f.has_value()) << c.text;
    // Inexact first, so each case ends with exact set. Worked: "NAME = 'Ro'" inexact cuts "Rossi"
    // to "Ro" and holds; exact compares "Rossi" with "Ro" and fails.
    db::exact_comparison() = false;
    EXPECT_EQ((*f)(a), c.inexact) << c.text;
    db::exact_comparison() = true;
    EXPECT_EQ((*f)(a), c.exact) << c.text;
  }
}

}  // namespace

#include "datamodel/test_folder.h"

#include <gtest/gtest-spi.h>

namespace {

class ScreenTexts : public dmtest::DataFolderTest {
 protected:
  void show(const std::string& text) {
    console_.write(0, 0, text, console_.standard());
    console_.refresh();
  }
  // The failures check_screen_texts reports, kept from the test.
  int failures_of_check() {
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      check_screen_texts();
    }
    return failures.size();
  }
};

// What a first run asked for is checked before a second run begins, against
// the first run's screens only.
TEST_F(ScreenTexts, PendingChecksAreMadeBeforeASecondRun) {
  const struct {
    const char* what;
    bool must_show;
    const char* text;
    int failures;
  } cases[] = {
      {"asked for, never shown", true, "ALTROVE", 1},
      {"refused, shown", false, "PRIMA", 1},
      {"asked for, shown", true, "PRIMA", 0},
      {"refused, not shown", false, "ALTROVE", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    show("PRIMA");
    c.must_show ? saw({c.text}) : never({c.text});
    EXPECT_EQ(failures_of_check(), c.failures);
  }
  // The next run begins with no screens and nothing asked.
  never({"PRIMA"});
  EXPECT_EQ(failures_of_check(), 0);
}

// A fixture with neither finish_screens nor a TearDown of its own.
class Bare : public dmtest::DataFolderTest {
 public:
  void TestBody() override {}
  void show(const std::string& text) {
    console_.write(0, 0, text, console_.standard());
    console_.refresh();
  }
};

// Its end checks what saw and never still asked for.
TEST(DataFolderEnd, PendingChecksFailAtTheEndOfAFixtureWithoutTearDown) {
  const struct {
    const char* what;
    bool must_show;
    const char* text;
    int failures;
  } cases[] = {
      {"asked for, never shown", true, "ALTROVE", 1},
      {"refused, shown", false, "PRIMA", 1},
      {"asked for, shown", true, "PRIMA", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      Bare fixture;
      fixture.show("PRIMA");
      c.must_show ? fixture.saw({c.text}) : fixture.never({c.text});
    }
    ASSERT_EQ(failures.size(), c.failures);
    if (c.failures > 0) {
      EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find(c.text),
                std::string::npos);
    }
  }
}

}  // namespace

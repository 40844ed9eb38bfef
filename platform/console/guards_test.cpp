/*
 * Tests that the console guards restore colour, cursor position and cursor shape when their scope
 * ends, including by an exception. It also checks that each guard restores only what it keeps.
 */
#include "platform/console/guards.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/console/testing.h"

namespace platform::console {
namespace {

class Guards : public ConsoleTest {
 protected:
  void SetUp() override {
    con().set_color("W/B,N/W");
    con().set_cursor(3, 7);
    con().set_cursor_shape(CursorShape::kUnderline);
  }
  void expect_untouched() {
    EXPECT_EQ(con().color(), "W/B,N/W,N/N,N/N,N/W");
    EXPECT_EQ(con().cursor_row(), 3);
    EXPECT_EQ(con().cursor_col(), 7);
    EXPECT_EQ(con().cursor_shape(), CursorShape::kUnderline);
  }
  // Changes everything a routine may change, then leaves by an exception.
  static void scribble() {
    console().set_color("R/N");
    console().set_cursor(20, 40);
    console().set_cursor_shape(CursorShape::kBlock);
    // Thrown while the guards are alive, so their destructors run during unwinding, before the
    // catch.
    throw std::runtime_error("out");
  }
};

TEST_F(Guards, GiveBackColourCursorAndShapeOnEveryWayOut) {
  try {
    const ColourGuard colour;
    const CursorGuard cursor(CursorGuard::Keep::position_and_shape);
    scribble();
  } catch (const std::runtime_error&) {
  }
  expect_untouched();
}

TEST_F(Guards, EachGivesBackOnlyWhatItKeeps) {
  {
    // Keeps the position only, so the shape set inside stays kBlock afterwards.
    const CursorGuard position;
    con().set_cursor(1, 1);
    con().set_cursor_shape(CursorShape::kBlock);
  }
  EXPECT_EQ(con().cursor_row(), 3);
  EXPECT_EQ(con().cursor_shape(), CursorShape::kBlock);
  {
    // Sets the hidden shape at once and restores kBlock at the end, while the cursor move to 2, 2
    // survives.
    const CursorShapeGuard shape(CursorShape::kHidden);
    EXPECT_EQ(con().cursor_shape(), CursorShape::kHidden);
    con().set_cursor(2, 2);
  }
  EXPECT_EQ(con().cursor_shape(), CursorShape::kBlock);
  EXPECT_EQ(con().cursor_row(), 2);
}

}  // namespace
}  // namespace platform::console

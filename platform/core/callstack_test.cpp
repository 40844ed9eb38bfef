/*
 * Tests how ROUTINE frames build the call chain. The chain lists the active routines innermost
 * first, and the innermost one reports the raising line. With no frames, the raising function
 * stands alone. A frame left by an exception goes into a trail that take_exception_trail hands out
 * once, and a later exception starts a fresh trail.
 */
#include "platform/core/callstack.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace platform::core {
namespace {

std::vector<CallSite> g_seen;
int g_raise_line = 0;

void innermost() {
  ROUTINE("INNER");
  // The recorded line is that of the source_location::current() call below. Because `here` lies in
  // INNER's own file, active_routines reports this line for INNER instead of its ROUTINE line.
  g_raise_line = __LINE__ + 1;
  const std::source_location here = std::source_location::current();
  g_seen = active_routines(&here);
}

void middle() {
  ROUTINE("MIDDLE");
  innermost();
}

void thrower(int depth) {
  // Only the frame that throws is named "DEEPEST", so the trail shows which depth each entry came
  // from.
  ROUTINE(depth == 0 ? "DEEPEST" : "THROWER");
  if (depth == 0) throw std::runtime_error("boom");
  thrower(depth - 1);
}

TEST(CallStack, ListsActiveRoutinesInnermostFirstWithTheRaisingLine) {
  ROUTINE("OUTER");
  // OUTER is not the innermost frame, so it keeps the line of its own ROUTINE statement just
  // above.
  const int outer_line = __LINE__ - 1;
  middle();
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0], (CallSite{"INNER", g_raise_line}));
  EXPECT_EQ(g_seen[1].routine, "MIDDLE");
  EXPECT_EQ(g_seen[2], (CallSite{"OUTER", outer_line}));
  // INNER and MIDDLE were destroyed when middle() returned, so only OUTER is left in the chain.
  EXPECT_EQ(active_routines().size(), 1u);  // the others were left
}

TEST(CallStack, WithoutRoutinesTheRaisingFunctionStandsAlone) {
  const std::source_location here = std::source_location::current();
  const auto stack = active_routines(&here);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack[0].line, static_cast<int>(here.line()));
  // The name comes from function_name(), whose exact form depends on the compiler, so only a
  // substring is checked.
  EXPECT_NE(stack[0].routine.find("WithoutRoutines"), std::string::npos);
}

TEST(CallStack, AnEscapedExceptionKeepsTheRoutinesItLeft) {
  ROUTINE("MAIN");
  try {
    // The unwound frames are DEEPEST and two THROWERs. MAIN is still active and is appended last,
    // giving 4.
    thrower(2);
  } catch (const std::exception&) {
    const auto trail = take_exception_trail();
    ASSERT_EQ(trail.size(), 4u);
    EXPECT_EQ(trail[0].routine, "DEEPEST");
    EXPECT_EQ(trail[1].routine, "THROWER");
    EXPECT_EQ(trail[2].routine, "THROWER");
    EXPECT_EQ(trail[3].routine, "MAIN");
    // The first take cleared the trail, so only the active MAIN remains.
    EXPECT_EQ(take_exception_trail().size(), 1u);  // taken once
  }
}

TEST(CallStack, ALaterExceptionDoesNotInheritAnOldTrail) {
  // This leaves a four-entry trail that is caught but never taken.
  try {
    thrower(3);
  } catch (const std::exception&) {
  }
  try {
    // Constructing DEEPEST's frame clears the stale trail, and no routine is active here, so the
    // trail holds exactly one entry.
    thrower(0);
  } catch (const std::exception&) {
    const auto trail = take_exception_trail();
    ASSERT_EQ(trail.size(), 1u);
    EXPECT_EQ(trail[0].routine, "DEEPEST");
  }
}

}  // namespace
}  // namespace platform::core

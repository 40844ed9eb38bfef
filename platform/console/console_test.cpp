/*
 * Tests the console's key queue, time-outs, mouse, tones, clipboard, output and size through the
 * ConsoleTest fixture. Its scripted backend supplies the input, and its manual clock makes waits
 * instant while still counting their time.
 */
#include "platform/console/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/console/testing.h"

namespace platform::console {
namespace {

using ::testing::ElementsAre;

class KeyboardQueue : public ConsoleTest {};

TEST_F(KeyboardQueue, ReadWithTimeoutReturnsNothingAfterTheTimeOnTheClock) {
  // The script pauses 5000 ms before 'a'. The first read gives up at 2000 and the second at 2500;
  // the third waits the remaining 2500 ms within its 3-second limit.
  script().wait_ms(5000).key('a');
  const auto start = manual_clock().ticks_ms();
  EXPECT_EQ(con().read_key(2), 0);
  EXPECT_EQ(manual_clock().ticks_ms() - start, 2000);
  EXPECT_EQ(con().read_key(0.5), 0);
  EXPECT_EQ(con().read_key(3), 'a');  // the pause ends 2500 ms later, then 'a' comes
  EXPECT_EQ(manual_clock().ticks_ms() - start, 5000);
  EXPECT_EQ(con().last_key(), 'a');
}

TEST_F(KeyboardQueue, ZeroSecondsWaitsForEver) {
  // An hour-long pause still ends in the key, because 0 means no limit.
  script().wait_ms(3'600'000).key(key::Enter);
  EXPECT_EQ(con().read_key(0), key::Enter);
}

TEST_F(KeyboardQueue, LookAheadPushBackAndLastKey) {
  con().put_text("ab");
  // Look-ahead leaves 'a' queued and last_key() still at 0.
  EXPECT_EQ(con().next_key(), 'a');
  EXPECT_EQ(con().last_key(), 0);
  EXPECT_EQ(con().poll_key(), 'a');
  // Down goes in front of 'b', so it is read first.
  con().unread_key(key::Down);
  EXPECT_EQ(con().read_key(), key::Down);
  EXPECT_EQ(con().read_key(), 'b');
  EXPECT_EQ(con().last_key(), 'b');
  EXPECT_EQ(con().poll_key(), 0);
  EXPECT_EQ(con().last_key(), 'b');  // an empty poll keeps the last key
}

TEST_F(KeyboardQueue, MouseEventsCarryRowAndColumn) {
  // The double click yields two events, LeftDown then LeftDouble, both at row 4, column 9.
  script().click(3, 7).double_click(4, 9).right_click(1, 1);
  EXPECT_EQ(con().read_key(), key::LeftDown);
  EXPECT_EQ(con().mouse_row(), 3);
  EXPECT_EQ(con().mouse_col(), 7);
  EXPECT_EQ(con().read_key(), key::LeftDown);
  EXPECT_EQ(con().read_key(), key::LeftDouble);
  EXPECT_EQ(con().mouse_row(), 4);
  EXPECT_EQ(con().read_key(), key::RightDown);
  EXPECT_EQ(con().last_event(), (KeyEvent{key::RightDown, 1, 1}));
}

TEST_F(KeyboardQueue, TonesAreRecordedAndTakeTheirTime) {
  const auto start = manual_clock().ticks_ms();
  con().tone(6000, 1);
  con().tone(1400, 0);
  con().tone(800, 18.2);
  EXPECT_THAT(tones(), ElementsAre(Tone{6000, 1}, Tone{1400, 0}, Tone{800, 18.2}));
  // The one-tick tone and the zero-tick tone each take 55 ms; 18.2 ticks take 1000 ms.
  EXPECT_EQ(manual_clock().ticks_ms() - start, 55 + 55 + 1000);
}

TEST_F(KeyboardQueue, ClipboardTrafficIsRecorded) {
  script().clipboard("Incollò").key('x');
  // The script sets the clipboard as a step before 'x', so it stays empty until a read consumes
  // that step. After the read it comes back as code page 437 bytes.
  EXPECT_EQ(con().clipboard(), "");
  con().read_key();
  EXPECT_EQ(con().clipboard(), "Incoll\x95");
  con().set_clipboard("ROSSI");
  EXPECT_THAT(clipboard_writes(), ElementsAre("ROSSI"));
  // Both clipboard() calls reached the backend; the write is not counted as a read.
  EXPECT_EQ(backend().clipboard_reads(), 2);
}

class ConsoleOutput : public ConsoleTest {};

TEST_F(ConsoleOutput, SayUsesTheColourInForceAndMovesTheCursor) {
  EXPECT_EQ(con().set_color("N/W,N/BG"), "W/N,N/W,N/N,N/N,N/W");
  con().say(2, 3, "Nome");
  EXPECT_EQ(con().cursor_row(), 2);
  // The cursor ends just after "Nome": column 3 plus 4 characters.
  EXPECT_EQ(con().cursor_col(), 7);
  con().say(2, 8, "ROSSI", "W+/R");
  expect_screen(ScreenExpect{.text = "Nome ROSSI",
                             .colors = "nnnn.rrrrr",
                             .legend = {{'n', "N/W"}, {'r', "W+/R"}},
                             .top = 2,
                             .left = 3,
                             .width = 10});
  // set_color returns the text before the merge, with all five elements.
  EXPECT_EQ(con().set_color(",,,R/N"), "N/W,N/BG,N/N,N/N,N/W");
  EXPECT_EQ(con().color(), "N/W,N/BG,N/N,R/N,N/W");
}

TEST_F(ConsoleOutput, SizeChangesGoThroughTheBackend) {
  // The fixture's screen is 25 x 80, so the last indexes are 24 and 79.
  EXPECT_EQ(con().max_row(), 24);
  EXPECT_EQ(con().max_col(), 79);
  EXPECT_TRUE(con().set_size(43, 120));
  EXPECT_EQ(con().rows(), 43);
  EXPECT_EQ(con().cols(), 120);
}

TEST(ConsoleInForce, ScopedConsoleInstallsAndRestores) {
  Console& before = console();
  {
    HeadlessBackend b(10, 20);
    Console c(b);
    ScopedConsole scoped(c);
    EXPECT_EQ(&console(), &c);
    EXPECT_EQ(console().cols(), 20);
  }
  // Leaving the scope puts back whichever console was in force before, which may be the fallback.
  EXPECT_EQ(&console(), &before);
}

}  // namespace
}  // namespace platform::console

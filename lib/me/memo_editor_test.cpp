/*
 * Tests memo_edit on the scripted console in a 3-row, 11-column area. The cases cover screen
 * wrapping with hard-break saving, Esc with a handler that refuses once, carried-out handler
 * answers, and view mode. Insert mode is on in each test, and the read settings are restored
 * afterwards.
 */
#include "lib/me/memo_editor.h"

#include <gtest/gtest.h>

#include "lib/get/read.h"
#include "platform/console/testing.h"

namespace lib::me {
namespace {

namespace key = platform::console::key;
using platform::console::Rect;
using platform::console::ScreenExpect;

class MemoEditorTest : public platform::console::ConsoleTest {
 protected:
  lib::get::ReadSettings saved_ = lib::get::read_settings();
  MemoEditorTest() { lib::get::read_settings().insert = true; }
  ~MemoEditorTest() override { lib::get::read_settings() = saved_; }
  Rect area{2, 2, 4, 12};  // 3 rows of 11 columns
};

TEST_F(MemoEditorTest, TypingWrapsOnScreenAndCtrlWSavesWithHardBreaksOnly) {
  script()
      .type("uno due tre quattro")
      .key(key::Enter)
      .type("cinque")
      .expect(
          ScreenExpect{.text = "uno due tre\nquattro\ncinque", .top = 2, .left = 2, .width = 11})
      .key(key::CtrlW);
  const MemoResult r = memo_edit(area, "", true, {}, 11);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.text, "uno due tre quattro\r\ncinque");
}

TEST_F(MemoEditorTest, EscDropsTheChangesAndTheHandlerCanRefuseIt) {
  int asked = 0;
  auto handler = [&](int status) {
    if (status == 0) return 0;
    ++asked;
    // The first Esc is refused with kMemoIgnore, so editing goes on; the second gets the default
    // answer and drops both typed letters. asked counts only the Escs, because the editor handles
    // the letters itself.
    return asked == 1 ? static_cast<int>(kMemoIgnore) : static_cast<int>(kMemoDefault);
  };
  script().type("x").key(key::Esc).type("y").key(key::Esc);
  const MemoResult r = memo_edit(area, "testo", true, handler, 11);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.text, "testo");
  EXPECT_EQ(asked, 2);
}

TEST_F(MemoEditorTest, HandlerAnswersAreCarriedOut) {
  auto handler = [](int status) {
    if (status == 0) return 0;
    switch (platform::console::console().last_key()) {
      case key::F3:
        return static_cast<int>(kMemoDeleteWord);
      case key::AltF3:
        return static_cast<int>(kMemoDeleteLine);
      case key::F10:
        return static_cast<int>(kMemoSave);
      default:
        return 0;
    }
  };
  // F3 removes "uno " from the first line, Down reaches "tre", AltF3 removes that line with its
  // line end, and F10 saves.
  script().key(key::F3).key(key::Down).key(key::AltF3).key(key::F10);
  const MemoResult r = memo_edit(area, "uno due\r\ntre\r\nquattro", true, handler, 11);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.text, "due\r\nquattro");
}

TEST_F(MemoEditorTest, ViewModeScrollsButChangesNothing) {
  script()
      .type("zz")
      .keys({key::Down, key::Down, key::Down})
      .expect(ScreenExpect{.text = "b\nc\nd", .top = 2, .left = 2, .width = 11})
      .key(key::CtrlW);
  const MemoResult r = memo_edit(area, "a\r\nb\r\nc\r\nd", false, {}, 11);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.text, "a\r\nb\r\nc\r\nd");
}

}  // namespace
}  // namespace lib::me

// The memo editor: a text edited (or only viewed) word-wrapped in a
// rectangle of the screen, with a key handler for the keys it does not
// handle itself and for Esc.
#pragma once

#include <functional>
#include <string>

#include "platform/console/screen.h"

namespace lib::me {

// Answers of a key handler.
enum MemoAction : int {
  kMemoDefault = 0,  // the key's default action (Esc: leave, dropping changes)
  kMemoReformat = 2,
  kMemoDeleteWord = 20,
  kMemoSave = 23,  // save and leave
  kMemoDeleteLine = 25,
  kMemoIgnore = 32,
  kMemoNextWord = 100,
  kMemoBottomRight = 101,
};

// Called with 0 when idle, 1 for an unhandled key while the text is
// unchanged, 2 after a change; the key is the console's last key.
using MemoHandler = std::function<int(int status)>;

struct MemoResult {
  std::string text;    // the edited text when saved, else the text given
  bool saved = false;  // left with Ctrl+W (or a handler's save)
};

// Edits `text` inside `area` in the colour in force. In view mode the
// cursor moves and the text scrolls, but nothing changes.
MemoResult memo_edit(platform::console::Rect area, const std::string& text, bool edit,
                     const MemoHandler& handler, int line_length);

}  // namespace lib::me

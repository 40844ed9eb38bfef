/*
 * Indexes a text file's line starts in one pass and reads each line on demand by seeking, and
 * moves a FilePos (file, line index and line text) through it by single lines and by upper-case
 * searches. TBFILEBROWSE shows the file in a window through a one-column BrowseObject whose source
 * steps the FilePos line by line and whose cell is the current line from a horizontal offset. Keys
 * scroll sideways, search forward and backward, or move through the rows until Esc.
 */
#include "lib/tb/filebrowse.h"

#include <algorithm>

#include "lib/errorhdl/dosappe.h"
#include "lib/get/winget.h"
#include "lib/tb/browse_object.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/os/paths.h"

using platform::core::trim;
using platform::core::upper;

namespace con = platform::console;
namespace key = platform::console::key;

namespace lib::tb {

// Answers null when the file cannot be opened. Each "\n" records the offset after it: "a\nb\n"
// gives starts 0, 2 and 4.
std::unique_ptr<LineFile> LineFile::open(const std::filesystem::path& path) {
  auto f = std::unique_ptr<LineFile>(new LineFile());
  f->in_ = platform::os::File::open(path, platform::os::File::Mode::read);
  if (!f->in_.is_open()) return nullptr;
  std::vector<char> buf(1 << 16);
  std::uint64_t offset = 0;
  f->starts_.push_back(0);
  for (std::int64_t got; (got = f->in_.read(buf.data(), buf.size())) > 0;) {
    for (std::int64_t i = 0; i < got; ++i)
      if (buf[static_cast<std::size_t>(i)] == '\n')
        f->starts_.push_back(offset + static_cast<std::uint64_t>(i) + 1);
    offset += static_cast<std::uint64_t>(got);
  }
  f->size_ = offset;
  // A final line end opens no further line.
  if (f->starts_.size() > 1 && f->starts_.back() == f->size_) f->starts_.pop_back();
  return f;
}

std::string LineFile::line(std::size_t i) {
  if (i >= starts_.size()) return {};
  const std::uint64_t from = starts_[i];
  const std::uint64_t to = i + 1 < starts_.size() ? starts_[i + 1] : size_;
  std::string s(static_cast<std::size_t>(to - from), '\0');
  std::int64_t got = 0;
  if (in_.seek(static_cast<std::int64_t>(from)) >= 0) {
    // Reads in a loop because a read may answer fewer bytes than asked; a failed seek or a short
    // read leaves the line shorter.
    for (std::int64_t n;
         got < static_cast<std::int64_t>(s.size()) &&
         (n = in_.read(s.data() + got, s.size() - static_cast<std::size_t>(got))) > 0;)
      got += n;
  }
  s.resize(static_cast<std::size_t>(got));
  // "\n" is removed before "\r", so both Unix and DOS line ends come off.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

}  // namespace lib::tb

namespace {

// On failure the position is left as it was.
bool go_line(FilePos& pos, std::size_t i) {
  if (!pos.file || i >= pos.file->count()) return false;
  pos.index = i;
  pos.line = pos.file->line(i);
  return true;
}

bool search(const std::string& text, FilePos& pos, bool forward) {
  if (!pos.file) return false;
  std::size_t i = pos.index;
  // The search starts from the neighbouring line, never the current one; an empty text matches
  // that neighbour at once.
  while (forward ? i + 1 < pos.file->count() : i > 0) {
    i = forward ? i + 1 : i - 1;
    // Only the line is upper-cased, so a text with lower-case letters finds nothing.
    if (upper(pos.file->line(i)).find(text) != std::string::npos) return go_line(pos, i);
  }
  return false;
}

}  // namespace

FilePos file_position(const std::filesystem::path& path) {
  FilePos pos;
  pos.file = lib::tb::LineFile::open(path);
  go_line(pos, 0);
  return pos;
}

bool LGONEXTLN(FilePos& pos) {
  ROUTINE("LGONEXTLN");
  return go_line(pos, pos.index + 1);
}

bool LGOPREVLN(FilePos& pos) {
  ROUTINE("LGOPREVLN");
  // Checking the index first keeps it from wrapping below zero.
  return pos.index > 0 && go_line(pos, pos.index - 1);
}

const std::string& CURLINE(const FilePos& pos) {
  ROUTINE("CURLINE");
  return pos.line;
}

bool FRWDSRCH(const std::string& text, FilePos& pos) {
  ROUTINE("FRWDSRCH");
  return search(text, pos, true);
}

bool BKWDSRCH(const std::string& text, FilePos& pos) {
  ROUTINE("BKWDSRCH");
  return search(text, pos, false);
}

void TBFILEBROWSE(const std::string& file) {
  ROUTINE("TBFILEBROWSE");
  auto& c = con::console();
  con::CursorGuard keep_cursor(con::CursorGuard::Keep::position_and_shape);
  c.set_cursor_shape(con::CursorShape::kHidden);
  const std::string shown = std::filesystem::absolute(file).string();
  WinRecord w = WINOPEN(1, 1, MYMAXROW() - 1, MYMAXCOL() - 1,
                        {.title = "File:" + shown,
                         .footer = "F2=Cerca avanti F3=Cerca indietro",
                         .frame_colour = "W/B+,B+/W,,,GR/W",
                         .body_colour = "B+/W,W/B+,,,GR/W",
                         .shadow = true});
  FilePos pos = file_position(file);
  if (pos.file) {
    std::size_t offset = 1;  // first character shown, from 1
    // The source has no mark, so drawing other rows skips back by count.
    lib::tb::BrowseSource source{[&] { go_line(pos, 0); },
                                 [&] { go_line(pos, pos.file->count() - 1); },
                                 [&](long n) -> long {
                                   // Steps one line at a time and stops at either end, answering
                                   // the lines actually moved.
                                   long moved = 0;
                                   while (moved < n && LGONEXTLN(pos)) ++moved;
                                   while (moved > n && LGOPREVLN(pos)) --moved;
                                   return moved;
                                 }};
    const con::Rect area{WINFTOP(w), WINFLEFT(w), WINFBOTTOM(w), WINFRIGHT(w)};
    lib::tb::BrowseObject o(area, source);
    o.set_colours("N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG");
    const int width = area.width();
    o.add_column({.value = [&]() -> lib::tb::Value {
                    const std::string& l = CURLINE(pos);
                    // offset is counted from 1; past the end of the line the cell is empty.
                    return offset - 1 < l.size() ? l.substr(offset - 1) : std::string();
                  },
                  .width = width});
    // The whole row is the current cell: the highlight marks the line.
    auto length = [&] { return CURLINE(pos).size(); };
    for (;;) {
      // Every loop redraws all rows, because a changed offset changes every cell.
      o.refresh_all();
      o.force_stable();
      const int k = c.read_key();
      if (k == key::Esc) break;
      switch (k) {
        case key::Left:
          if (offset > 1) --offset;
          break;
        case key::Right:
          if (offset < length()) ++offset;
          break;
        case key::Home:
          offset = 1;
          break;
        case key::End:
          // With width 70 and a line of 100, offset becomes 31 and the last 70 characters show.
          offset = length() > static_cast<std::size_t>(width) ? length() - width + 1 : 1;
          break;
        case key::Tab:
          // Moves on 10 only while at least 10 characters remain past the offset.
          if (length() >= 10 && offset <= length() - 10) offset += 10;
          break;
        case key::ShiftTab:
          // From 11 or below it goes back to 1; from 12 it goes to 2.
          offset = offset > 11 ? offset - 10 : 1;
          break;
        case key::F2:
        case key::F3: {
          const bool forward = k == key::F2;
          const lib::get::BoxAnswer a = lib::get::input_box(
              std::string(20, ' '), forward ? "RICERCA IN AVANTI" : "RICERCA A RITROSO",
              "Testo:", "@!", "W/B+,B+/W,,,GR/W", "B+/W,W/B+,,,GR/W");
          if (a.escaped) break;
          const std::string text = trim(a.value.as_text());
          const bool found = forward ? FRWDSRCH(text, pos) : BKWDSRCH(text, pos);
          if (!found) {
            std::string typed = a.value.as_text();
            typed.resize(20, ' ');
            // The text as typed, padded to 20, shows in the message.
            ALERT("Non Trovato:" + typed, {"OK"}, "W/B+, B+/W");
          }
          break;
        }
        default:
          o.move_by_key(k);
          break;
      }
      o.clear_hits();
    }
  }
  // The file is closed before the window goes away.
  pos.file.reset();
  WINCLOSE(w);
}

bool LEGGIMI(const std::string& file) {
  ROUTINE("LEGGIMI");
  // When the file is not found, DOSAPPE is called with it and it is looked up again; the browse
  // then uses whichever path exists, and the answer is always true.
  auto found = platform::os::find_existing(file);
  if (!found) {
    (void)DOSAPPE(file, std::filesystem::absolute(file).string());
    found = platform::os::find_existing(file);
  }
  TBFILEBROWSE(found ? found->string() : file);
  return true;
}

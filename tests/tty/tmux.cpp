/*
 * Runs a program inside a private tmux server for tests and reads its pane back as a grid of cp437
 * cells with colours. The constructor makes a temporary folder whose name also names the server
 * socket, and that folder holds the config, the pid file and the exit-status file. Every later
 * tmux command goes through run with that socket and config, and the waits poll either the pane or
 * those files. parse_capture turns escape-coded capture output into a Screen, modal_box and box_at
 * recognise the alert box on such a screen, and alerts_answered answers those boxes with Enter.
 * Working folders and program copies get temporary folders of their own, which their destructors
 * remove.
 */
#include "tests/tty/tmux.h"

#include "datamodel/testing.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "platform/core/cp437.h"

namespace planzoti_test {
namespace {

using platform::console::Attr;
using platform::console::Cell;
using platform::console::Screen;

// Wraps the text in single quotes for sh, turning each embedded quote into '\'' (close, escaped
// quote, reopen): it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// ANSI colour numbers to the grid's PC order.
constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Folds one SGR parameter list into the running colours; an empty list (ESC[m) resets like 0, to
// foreground 7 and background 0 without blink. Bright codes add 8 after the mapping, so 91 gives
// kPc[1] + 8 = 12; any code not listed leaves the state as it was.
void apply_sgr(const std::vector<int>& p, int& fg, int& bg, bool& blink) {
  if (p.empty()) {
    fg = 7, bg = 0, blink = false;
    return;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      fg = 7, bg = 0, blink = false;
    } else if (v == 5) {
      blink = true;
    } else if (v == 25) {
      blink = false;
    } else if (v >= 30 && v <= 37) {
      fg = kPc[v - 30];
    } else if (v >= 90 && v <= 97) {
      fg = kPc[v - 90] + 8;
    } else if (v >= 40 && v <= 47) {
      bg = kPc[v - 40];
    } else if (v >= 100 && v <= 107) {
      bg = kPc[v - 100] + 8;
    } else if (v == 39) {
      fg = 7;
    } else if (v == 49) {
      bg = 0;
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      const int n = p[i + 2];
      const int c = n < 8 ? kPc[n] : n < 16 ? kPc[n - 8] + 8 : 7;
      (v == 38 ? fg : bg) = c;
      i += 2;
    }
  }
}

}  // namespace

// Keeps one colour state across the whole text, as the terminal would, and stops once the given
// number of rows is filled, so lines beyond them are dropped.
Screen parse_capture(const std::string& text, int rows, int cols) {
  Screen s(rows, cols);
  int fg = 7, bg = 0;
  bool blink = false;
  int row = 0, col = 0;
  std::size_t i = 0;
  while (i < text.size() && row < rows) {
    const char c = text[i];
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      std::vector<int> params;
      int v = 0;
      bool any = false;
      // Colons separate parameters like semicolons, so 38:5:9 is read the same as 38;5;9.
      while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) ||
                                 text[j] == ';' || text[j] == ':')) {
        if (text[j] == ';' || text[j] == ':') {
          params.push_back(v);
          v = 0;
          any = false;
        } else {
          v = v * 10 + (text[j] - '0');
          any = true;
        }
        ++j;
      }
      // The last value counts only if digits followed the last separator or a list already exists:
      // ESC[m yields an empty list, and ESC[1;m yields {1, 0}.
      if (any || !params.empty()) params.push_back(v);
      // Only sequences ending in m change colours; any other final byte is skipped with the
      // sequence.
      if (j < text.size() && text[j] == 'm') apply_sgr(params, fg, bg, blink);
      i = j + 1;
    } else {
      // This branch relies on decode_utf8 moving i past the whole character, and a code point with
      // no cp437 form is stored as '?'.
      const char32_t cp = platform::core::decode_utf8(text, i);
      const int b = platform::core::cp437_from_unicode(cp);
      s.set(row, col, Cell{static_cast<unsigned char>(b < 0 ? '?' : b), Attr(fg, bg, blink)});
      ++col;
    }
  }
  return s;
}

TmuxSession::TmuxSession(const std::string& program, int rows, int cols,
                         const std::string& folder) {
  // A folder of its own for the session's files: process ids come round
  // again during a long run, and a status file left by an earlier session
  // of the same name would be read as this program's exit.
  std::string dir = "/tmp/planzoti-test-XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) throw std::runtime_error("cannot make a session folder");
  dir_ = dir;
  // The socket is named after the folder's random last part, so each session has its own server
  // and kill-server reaches only it.
  socket_ = dir.substr(dir.rfind('/') + 1);
  config_ = dir_ + "/tmux.conf";
  // The config must exist before the first run, since every command passes it with -f;
  // remain-on-exit keeps the pane readable after the program ends.
  std::ofstream(config_) << "set -g default-terminal tmux-256color\n"
                            "set -g remain-on-exit on\n"
                            "set -g status off\n"
                            "set -g escape-time 0\n";
  pid_file_ = dir_ + "/pid";
  status_file_ = dir_ + "/status";
  // The inner shell notes its pid and becomes the program; the outer one
  // writes the exit status (128 + n after signal n), which tmux itself may
  // report late.
  const std::string cd = folder.empty() ? "" : fmt::format("cd {} && ", quote(folder));
  // The user's folders (the test archive's, the extraction folder) stay
  // inside the working folder.
  const std::string home =
      folder.empty() ? "" : fmt::format("HOME={} TMPDIR={} ", quote(folder), quote(folder));
  // The inner shell writes its own pid and then execs, so the pid file holds the program's pid.
  const std::string inner = fmt::format("{}echo $$ > {}; exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 {}{}",
                                        cd, pid_file_, home, program);
  // The status goes to a .tmp file that is then renamed, so wait_exit never reads a half-written
  // number.
  const std::string outer = fmt::format("sh -c {}; echo $? > {}.tmp; mv {}.tmp {}", quote(inner),
                                        status_file_, status_file_, status_file_);
  // The session is named t, the target every other command gives with -t.
  run(fmt::format("new-session -d -s t -x {} -y {} {}", cols, rows, quote(outer)));
}

// The server and the program go first, then the folder; the error_code overload keeps the
// destructor from throwing.
TmuxSession::~TmuxSession() {
  run("kill-server");
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

// Stderr is discarded and the exit status of pclose is ignored, so a failing command just yields
// empty output; format relies on that to ask again.
std::string TmuxSession::run(const std::string& args) {
  const std::string cmd = fmt::format("tmux -u -L {} -f {} {} 2>/dev/null", socket_, config_, args);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run tmux");
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  pclose(p);
  return out;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::string args = "send-keys -t t";
  // Each key is quoted on its own, so tmux reads each one as a separate key name.
  for (const auto& k : keys) args += " " + quote(k);
  run(args);
}

void TmuxSession::send_text(const std::string& utf8) {
  // With -l tmux sends the text literally rather than looking words up as key names.
  run("send-keys -t t -l " + quote(utf8));
}

void TmuxSession::resize(int rows, int cols) {
  run(fmt::format("resize-window -t t -x {} -y {}", cols, rows));
}

std::string TmuxSession::format(const std::string& fmt) {
  // A client can fail now and then while the server is busy: ask again.
  std::string s;
  // At most ten tries, 50 ms apart. A format whose real value is empty costs every try and comes
  // back empty.
  for (int attempt = 0; attempt < 10 && s.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s = run("display-message -p -t t " + quote(fmt));
    while (!s.empty() && s.back() == '\n') s.pop_back();
  }
  return s;
}

Screen TmuxSession::capture() {
  // The size is read on each capture, so the grid follows a resize.
  const std::string size = format("#{pane_height} #{pane_width}");
  int rows = 0, cols = 0;
  // An unreadable size gives a 1 x 1 screen instead of failing, which makes screen comparisons
  // fail.
  if (std::sscanf(size.c_str(), "%d %d", &rows, &cols) != 2) return Screen(1, 1);
  // -e keeps the colour escapes, and -N keeps trailing blanks so cells past the text stay blank.
  return parse_capture(run("capture-pane -p -e -N -t t"), rows, cols);
}

std::string TmuxSession::scrollback() {
  // -S - starts at the oldest history line; without -e the text comes back plain.
  return run("capture-pane -p -S - -t t");
}

bool TmuxSession::wait_until(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The predicate runs before the deadline is checked, so a zero limit still gives exactly one
    // check.
    if (ok()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Returns the predicate's last answer, not wait_until's, and gives up 3 seconds after the program
// is first seen to have ended.
bool TmuxSession::wait_while_running(const std::function<bool()>& ok,
                                     std::chrono::milliseconds limit) {
  using clock = std::chrono::steady_clock;
  std::optional<clock::time_point> ended;
  bool held = false;
  wait_until(
      [&] {
        // An assignment on purpose: held keeps the last answer for the return value.
        if ((held = ok())) return true;
        if (!ended && wait_exit(std::chrono::milliseconds(0))) ended = clock::now();
        return ended && clock::now() - *ended > std::chrono::seconds(3);
      },
      limit);
  return held;
}

std::optional<std::string> TmuxSession::wait_for(const platform::console::ScreenExpect& e,
                                                 std::chrono::milliseconds limit) {
  std::optional<std::string> diff;
  wait_until(
      [&] {
        // compare_screen gives nothing on a match, so diff holds the last difference seen, or
        // nothing once the pane matches.
        diff = platform::console::compare_screen(capture(), e);
        return !diff;
      },
      limit);
  return diff;
}

std::optional<int> TmuxSession::wait_exit(std::chrono::milliseconds limit) {
  std::optional<int> status;
  wait_until(
      [&] {
        // The status file appears only after the rename, so any number read here is complete. A
        // zero limit makes this a single check, which state and wait_while_running use.
        std::ifstream in(status_file_);
        int code = 0;
        if (in >> code) status = code;
        return status.has_value();
      },
      limit);
  return status;
}

int TmuxSession::pid() {
  int pid = 0;
  // Waits up to 30 seconds for the pid file; 0 if it never shows up.
  wait_until(
      [&] {
        std::ifstream in(pid_file_);
        return static_cast<bool>(in >> pid);
      },
      std::chrono::seconds(30));
  return pid;
}

std::string TmuxSession::state() {
  const std::optional<int> code = wait_exit(std::chrono::milliseconds(0));
  // While the program runs, the visible pane is the whole story; after it ends, the scrollback
  // also holds what scrolled away.
  if (!code) return "the pane:\n" + platform::console::screen_text(capture());
  // The last lines with text, up to twelve.
  std::vector<std::string> lines;
  std::istringstream all(scrollback());
  for (std::string l; std::getline(all, l);)
    if (l.find_first_not_of(' ') != std::string::npos) lines.push_back(l);
  std::string last;
  // Starts twelve from the end: with 20 non-blank lines, from index 8.
  for (std::size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
    last += lines[i] + "\n";
  return fmt::format("the program ended with status {}; the last lines of the pane:\n{}", *code,
                     last);
}

ProgramForOtherUsers::ProgramForOtherUsers(const std::string& program) {
  namespace fs = std::filesystem;
  std::string templ = "/tmp/planzoti-program-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make a program folder");
  folder_ = templ;
  // The copy keeps the program's file name. copy_file throws if the copy fails, for instance when
  // the target already exists.
  path_ = folder_ + "/" + fs::path(program).filename().string();
  fs::copy_file(program, path_);
  // Owner all, group and others read and execute, that is 0755, set on both the file and its
  // folder so other users can reach it.
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(path_, open);
  fs::permissions(folder_, open);
}

ProgramForOtherUsers::~ProgramForOtherUsers() {
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

namespace {

// The cp437 bytes of a row between two columns.
std::string row_bytes(const Screen& s, int row, int from, int to) {
  std::string bytes;
  // Both column bounds are inclusive.
  for (int c = from; c <= to; ++c) bytes += static_cast<char>(s.at(row, c).ch);
  return bytes;
}

// Text without the blanks at either end, as UTF-8.
std::string trimmed_utf8(const std::string& bytes) {
  const std::size_t first = bytes.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return platform::core::cp437_to_utf8(
      bytes.substr(first, bytes.find_last_not_of(' ') - first + 1));
}

// The box whose frame has these corners, when it is the alert box's: a
// blank row above its buttons, which stand where the alert box puts them.
std::optional<ModalBox> box_at(const Screen& s, int top, int left, int bottom, int right) {
  // Checks the four corners, then the top and bottom edges, then the sides, each against its frame
  // code; any mismatch means no box.
  const auto ch = [&s](int r, int c) { return s.at(r, c).ch; };
  if (ch(top, left) != 0xDA || ch(top, right) != 0xBF || ch(bottom, left) != 0xC0 ||
      ch(bottom, right) != 0xD9)
    return std::nullopt;
  for (int c = left + 1; c < right; ++c)
    if (ch(top, c) != 0xC4 || ch(bottom, c) != 0xC4) return std::nullopt;
  for (int r = top + 1; r < bottom; ++r)
    if (ch(r, left) != 0xB3 || ch(r, right) != 0xB3) return std::nullopt;
  // The row just above the buttons must be blank inside the frame.
  if (row_bytes(s, bottom - 2, left + 1, right - 1).find_first_not_of(' ') != std::string::npos)
    return std::nullopt;
  // Buttons are " text " two columns apart: their texts stand four blanks
  // apart, where a text itself has single blanks.
  const std::string row = row_bytes(s, bottom - 1, left + 1, right - 1);
  const std::size_t first = row.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  std::vector<std::string> buttons;
  int buttons_width = 0;
  for (std::size_t at = first; at != std::string::npos;) {
    // Three blanks in a row end a button, since a text itself has only single blanks.
    const std::size_t gap = row.find("   ", at);
    buttons.push_back(row.substr(at, gap == std::string::npos ? row.size() - at : gap - at));
    // Trims the blanks that the last button carries up to the frame.
    buttons.back().erase(buttons.back().find_last_not_of(' ') + 1);
    // Each button counts its text plus 4 columns, for its own padding and the gap after it.
    buttons_width += static_cast<int>(buttons.back().size()) + 4;
    at = gap == std::string::npos ? gap : row.find_first_not_of(' ', gap);
  }
  const int width = right - left - 3;
  // The buttons must start where centring puts them. For example, with left 10 and right 49 the
  // width is 36; one button "Ok" counts 6, so the expected column is 10 + 4 + 15 = 29, that is an
  // offset of 18 into a row that starts at 11.
  if (static_cast<int>(first) + left + 1 != left + 4 + std::max(0, (width - buttons_width) / 2))
    return std::nullopt;
  ModalBox box;
  // The box's lines are the rows between the top edge and the blank row, each trimmed and
  // converted to UTF-8.
  for (int r = top + 1; r < bottom - 2; ++r)
    box.lines.push_back(trimmed_utf8(row_bytes(s, r, left + 1, right - 1)));
  for (const std::string& b : buttons) box.buttons.push_back(platform::core::cp437_to_utf8(b));
  return box;
}

}  // namespace

bool ModalBox::shows(const std::string& text) const {
  std::string joined;
  for (const std::string& l : lines) {
    // A match within one line is checked first; the joined form then catches a text wrapped across
    // lines, written with ; at the break.
    if (l.find(text) != std::string::npos) return true;
    joined += (joined.empty() ? "" : ";") + l;
  }
  return joined.find(text) != std::string::npos;
}

std::string ModalBox::describe() const {
  std::string out = "a box \"";
  // For example: a box "line one;line two" with the buttons "No" "Si".
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i > 0 ? ";" : "") + lines[i];
  out += "\" with the buttons";
  for (const std::string& b : buttons) out += " \"" + b + "\"";
  return out;
}

// The box is centred: its corners follow from its size.
std::optional<ModalBox> modal_box(const Screen& s) {
  const int rows = s.rows(), cols = s.cols();
  // Tries heights, then widths, from 5 up, with corners placed by the same integer centring as the
  // program: 25 rows and height 7 give top 9. The smallest match wins, and a box that is off
  // centre is never found.
  for (int h = 5; h <= rows; ++h) {
    const int top = (rows - h) / 2;
    for (int w = 5; w <= cols; ++w) {
      const int left = (cols - w) / 2;
      if (s.at(top, left).ch != 0xDA) continue;
      if (auto box = box_at(s, top, left, top + h - 1, left + w - 1)) return box;
    }
  }
  return std::nullopt;
}

::testing::AssertionResult alerts_answered(TmuxSession& t, const std::vector<std::string>& alerts,
                                           const std::string& then) {
  using namespace std::chrono_literals;
  std::optional<ModalBox> box;
  for (const std::string& a : alerts) {
    // Waits for any box at all; its text and buttons are checked after.
    if (!t.wait_while_running([&] { return (box = modal_box(t.capture())).has_value(); }, 30s))
      return ::testing::AssertionFailure()
             << "no box where the alert \"" << a << "\" was expected; " << t.state();
    if (!box->shows(a))
      return ::testing::AssertionFailure()
             << box->describe() << " where the alert \"" << a << "\" was expected; " << t.state();
    // Only a single Ok button counts as an alert; questions and error boxes fail here.
    if (box->buttons != std::vector<std::string>{"Ok"})
      return ::testing::AssertionFailure() << box->describe() << " where the alert \"" << a
                                           << "\" (\"Ok\") was expected; " << t.state();
    t.send_keys({"Enter"});
    if (!t.wait_while_running(
            [&] {
              box = modal_box(t.capture());
              // The alert is answered once no box shows or another text does, so a next alert
              // straight after counts.
              return !box || !box->shows(a);
            },
            30s))
      return ::testing::AssertionFailure() << "the alert \"" << a << "\" stays; " << t.state();
  }
  // A box that comes where `then` was expected fails at once; `then` must
  // still stand without one a moment later.
  for (int looks = 0; looks < 2; ++looks) {
    bool shown = false;
    t.wait_while_running(
        [&] {
          const Screen s = t.capture();
          box = modal_box(s);
          // The text only counts when no box shows, so a box drawn over it still fails.
          shown = !box && platform::console::screen_text(s).find(then) != std::string::npos;
          return box || shown;
        },
        30s);
    if (box)
      return ::testing::AssertionFailure()
             << box->describe() << " where \"" << then << "\" was expected; " << t.state();
    if (!shown)
      return ::testing::AssertionFailure() << "no \"" << then << "\" without a box; " << t.state();
    // The second look, 300 ms later, catches a box that comes just after the text.
    if (looks == 0) std::this_thread::sleep_for(300ms);
  }
  return ::testing::AssertionSuccess();
}

std::string as_user(int uid, std::optional<int> group, const std::string& command) {
  const std::string groups =
      group ? "--groups=" + std::to_string(*group) : std::string("--clear-groups");
  // Both the real user id and the primary group id are set to uid. The command is appended as it
  // stands, with no quoting.
  return fmt::format("setpriv --reuid={} --regid={} {} {}", uid, uid, groups, command);
}

namespace {
std::string today_key() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[16];
  // %Y%m%d gives eight digits, which fits in the 16 bytes with the terminating null.
  std::strftime(text, sizeof text, "%Y%m%d", &tm);
  return text;
}
}  // namespace

WorkingFolder::WorkingFolder(bool with_main_ini) {
  std::string templ = "/tmp/planzoti-work-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("cannot make a working folder");
  path_ = templ;
  if (with_main_ini) {
    // Opened in binary mode so the CRLF line ends stay exactly as written.
    std::ofstream(path_ + "/main.ini", std::ios::binary)
        << "[screen]\r\nFontSize=16\r\nFontWidth=8\r\nnRow=25\r\nnCol=80\r\n"
           "[print]\r\noutdev=PDF\r\n"
           "[colors]\r\ncolbrowse=N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG\r\ncoldelete=R/N,R+/N\r\n"
           "[me]\r\ntipo=1\r\n"
           "[backup]\r\nbkupdir="
        << path_ << "/bk/\r\nprefbkup=PLANZOTI\r\n";
    // Today's backup is made: the start shows no backup window.
    std::filesystem::create_directories(path_ + "/bk");
    // The backup name is the ini's prefbkup in lower case plus today's key, in the bkupdir set
    // above.
    if (!datamodel_testing::write_days_backup(path_ + "/bk/planzoti" + today_key() + ".zac"))
      throw std::runtime_error("cannot write today's backup");
    // With its settings in place the folder is a running installation: the
    // tables are in line with the catalogue, so the start asks nothing.
    if (!datamodel_testing::prepare_aligned_folder(path_))
      throw std::runtime_error("cannot make the tables");
  }
}

WorkingFolder::~WorkingFolder() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

std::string WorkingFolder::read(const std::string& name) const {
  // Gives an empty string when the file is absent.
  return file_bytes(path_ + "/" + name);
}

}  // namespace planzoti_test

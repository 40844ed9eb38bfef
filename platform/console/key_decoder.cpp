#include "platform/console/key_decoder.h"

#include <charconv>

#include "platform/core/cp437.h"

namespace platform::console {
namespace {

// A sequence longer than this is garbage, not a key.
constexpr std::size_t kMaxSequence = 64;

struct Mods {
  bool shift = false, alt = false, ctrl = false;
};

// xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Mods mods_of(int param) {
  Mods m;
  if (param < 2) return m;
  const int bits = param - 1;
  m.shift = bits & 1;
  m.alt = (bits & 2) || (bits & 8);
  m.ctrl = bits & 4;
  return m;
}

// No terminal reports a parameter this large; beyond it the sequence is garbage.
constexpr int kMaxParam = 65535;
// What parse_params gives for a parameter that is negative, too large or
// not a number: no key and no mouse position.
constexpr int kBadParam = -1;

// An empty parameter is 0, as terminals mean it.
std::vector<int> parse_params(std::string_view s) {
  std::vector<int> out;
  std::size_t start = 0;
  while (start <= s.size()) {
    auto end = s.find_first_of(";:", start);
    if (end == std::string_view::npos) end = s.size();
    int v = 0;
    if (end > start) {
      const auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + end, v);
      if (ec != std::errc() || ptr != s.data() + end || v < 0 || v > kMaxParam) v = kBadParam;
    }
    out.push_back(v);
    start = end + 1;
    if (end == s.size()) break;
  }
  return out;
}

// Cursor keys with a modifier: plain, Ctrl, Alt codes.
struct CursorKey {
  char final;
  int plain, ctrl, alt;
};
constexpr CursorKey kCursor[] = {
    {'A', key::Up, key::CtrlUp, key::AltUp},          {'B', key::Down, key::CtrlDown, key::AltDown},
    {'C', key::Right, key::CtrlRight, key::AltRight}, {'D', key::Left, key::CtrlLeft, key::AltLeft},
    {'H', key::Home, key::CtrlHome, key::AltHome},    {'F', key::End, key::CtrlEnd, key::AltEnd},
};

struct TildeKey {
  int number;
  int plain, ctrl, alt;
};
constexpr TildeKey kTilde[] = {
    {1, key::Home, key::CtrlHome, key::AltHome}, {7, key::Home, key::CtrlHome, key::AltHome},
    {4, key::End, key::CtrlEnd, key::AltEnd},    {8, key::End, key::CtrlEnd, key::AltEnd},
    {2, key::Ins, key::CtrlIns, key::AltIns},    {3, key::Del, key::CtrlDel, key::AltDel},
    {5, key::PgUp, key::CtrlPgUp, key::AltPgUp}, {6, key::PgDn, key::CtrlPgDn, key::AltPgDn},
};

int with_mods(int plain, int ctrl, int alt, Mods m) {
  if (m.ctrl) return ctrl;
  if (m.alt) return alt;
  return plain;
}

// Function key number of a CSI n ~ sequence; 0 when n is none.
int function_of_tilde(int n) {
  switch (n) {
    case 11:
      return 1;
    case 12:
      return 2;
    case 13:
      return 3;
    case 14:
      return 4;
    case 15:
      return 5;
    case 17:
      return 6;
    case 18:
      return 7;
    case 19:
      return 8;
    case 20:
      return 9;
    case 21:
      return 10;
    case 23:
      return 11;
    case 24:
      return 12;
    default:
      return 0;
  }
}

// A character key with modifiers, as CSI u and Alt prefixes give it.
int char_key(char32_t cp, Mods m) {
  if (cp == 13) return m.alt ? key::AltEnter : m.ctrl ? key::CtrlEnter : key::Enter;
  if (cp == 27) return m.alt ? key::AltEsc : key::Esc;
  if (cp == 9)
    return m.shift ? key::ShiftTab : m.ctrl ? key::CtrlTab : m.alt ? key::AltTab : key::Tab;
  if (cp == 127 || cp == 8)
    return m.alt ? key::AltBackspace : m.ctrl ? key::CtrlBackspace : key::Backspace;
  if (cp < 0x80) {
    const char c = static_cast<char>(cp);
    if (m.ctrl) {
      if (const int k = key::ctrl_letter(c)) return k;
    }
    if (m.alt) {
      if (const int k = key::alt_char(c)) return k;
    }
    return cp >= 0x20 && cp < 0x7F ? static_cast<int>(cp) : 0;
  }
  const int b = core::cp437_from_unicode(cp);
  return b >= 0x80 ? b : 0;
}

void emit(std::vector<KeyEvent>& out, int code) {
  if (code != 0) out.push_back({code});
}

}  // namespace

std::vector<KeyEvent> KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
  // What waited past its time is settled before the new bytes join it.
  std::vector<KeyEvent> out = flush(now_ms);
  if (!bytes.empty()) {
    buf_.append(bytes);
    last_byte_ms_ = now_ms;
  }
  while (!buf_.empty() && step(out, now_ms)) {
  }
  return out;
}

std::int64_t KeyDecoder::time_to_flush(std::int64_t now_ms) const {
  if (buf_.empty()) return -1;
  const std::int64_t left = last_byte_ms_ + options_.esc_timeout_ms - now_ms;
  return left > 0 ? left : 0;
}

std::vector<KeyEvent> KeyDecoder::flush(std::int64_t now_ms) {
  std::vector<KeyEvent> out;
  if (buf_.empty() || now_ms - last_byte_ms_ < options_.esc_timeout_ms) return out;
  if (buf_ == "\x1b") {
    emit(out, key::Esc);
  } else if (buf_ == "\x1b[") {
    emit(out, key::Esc);
    emit(out, '[');
  } else if (buf_ == "\x1bO") {
    emit(out, key::AltO);
  }
  buf_.clear();  // an unfinished sequence or character is dropped
  return out;
}

bool KeyDecoder::step(std::vector<KeyEvent>& out, std::int64_t now_ms) {
  const auto b = static_cast<unsigned char>(buf_[0]);
  if (b == 0x1B) {
    if (buf_.size() < 2) return false;
    const auto b1 = static_cast<unsigned char>(buf_[1]);
    if (b1 == '[') return csi(out, now_ms);
    if (b1 == 'O') return ss3(out);
    if (b1 == 0x1B) {
      // Esc Esc: the first is a key of its own; the second may begin a sequence.
      emit(out, key::Esc);
      consume(1);
      return true;
    }
    if (b1 >= 0x80) {
      // Alt with a non-ASCII character: the character alone.
      consume(1);
      return true;
    }
    if (!in_paste_) emit(out, char_key(b1, Mods{.alt = true}));
    consume(2);
    return true;
  }
  if (b < 0x20 || b == 0x7F) {
    if (!in_paste_ || b == 0x0D || b == 0x09) {
      if (b == 0x7F) {
        emit(out, key::Backspace);
      } else if (b != 0) {
        emit(out, b);
      }
    }
    consume(1);
    return true;
  }
  if (b < 0x80) {
    emit(out, b);
    consume(1);
    return true;
  }
  // UTF-8.
  const int len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0) {
    consume(1);
    return true;
  }
  for (int k = 1; k < len && k < static_cast<int>(buf_.size()); ++k) {
    if ((static_cast<unsigned char>(buf_[static_cast<std::size_t>(k)]) >> 6) != 0x2) {
      consume(1);  // broken sequence: drop its lead byte
      return true;
    }
  }
  if (static_cast<int>(buf_.size()) < len) return false;
  std::size_t i = 0;
  const char32_t cp =
      core::decode_utf8(std::string_view(buf_).substr(0, static_cast<std::size_t>(len)), i);
  consume(static_cast<std::size_t>(len));
  emit(out, char_key(cp, Mods{}));
  return true;
}

bool KeyDecoder::ss3(std::vector<KeyEvent>& out) {
  // ESC O [modifier digits] final
  std::size_t i = 2;
  while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '9' && i < 6) ++i;
  if (i >= buf_.size()) return false;
  const Mods m = mods_of(i > 2 ? std::atoi(buf_.substr(2, i - 2).c_str()) : 0);
  const char f = buf_[i];
  consume(i + 1);
  if (f >= 'P' && f <= 'S') {
    emit(out, key::function_key(f - 'P' + 1, m.shift, m.ctrl, m.alt));
    return true;
  }
  for (const auto& c : kCursor) {
    if (c.final == f) {
      emit(out, with_mods(c.plain, c.ctrl, c.alt, m));
      return true;
    }
  }
  if (f == 'M') emit(out, key::Enter);  // keypad Enter
  // Keypad characters in application mode.
  if (f >= 'j' && f <= 'y') emit(out, "*+,-./0123456789"[f - 'j']);
  return true;
}

bool KeyDecoder::csi(std::vector<KeyEvent>& out, std::int64_t now_ms) {
  // Linux console: ESC [ [ A..E are F1..F5.
  if (buf_.size() >= 3 && buf_[2] == '[') {
    if (buf_.size() < 4) return false;
    const char f = buf_[3];
    consume(4);
    if (f >= 'A' && f <= 'E') emit(out, key::function_key(f - 'A' + 1));
    return true;
  }
  // Legacy mouse: ESC [ M and three bytes.
  if (buf_.size() >= 3 && buf_[2] == 'M') {
    if (buf_.size() < 6) return false;
    const int cb = static_cast<unsigned char>(buf_[3]) - 32;
    const int cx = static_cast<unsigned char>(buf_[4]) - 33;
    const int cy = static_cast<unsigned char>(buf_[5]) - 33;
    consume(6);
    if ((cb & 3) == 3 && !(cb & 64)) {
      mouse(out, last_press_code_ == key::RightDown ? 2 : 0, cx, cy, false, now_ms);
    } else {
      mouse(out, cb, cx, cy, true, now_ms);
    }
    return true;
  }
  std::size_t i = 2;
  while (i < buf_.size()) {
    const auto c = static_cast<unsigned char>(buf_[i]);
    if (c >= 0x40 && c <= 0x7E) break;  // final byte
    if (c < 0x20 || c > 0x3F) {
      // Not a sequence after all: drop the introducer, keep the rest.
      consume(2);
      return true;
    }
    ++i;
  }
  if (i >= buf_.size()) {
    if (buf_.size() <= kMaxSequence) return false;
    consume(2);
    return true;
  }
  const char f = buf_[i];
  std::string_view body = std::string_view(buf_).substr(2, i - 2);
  char prefix = 0;
  if (!body.empty() && (body[0] == '<' || body[0] == '?' || body[0] == '>' || body[0] == '=')) {
    prefix = body[0];
    body.remove_prefix(1);
  }
  const std::string params_text(body);
  consume(i + 1);
  const auto p = parse_params(params_text);
  const int p0 = p.empty() ? 0 : p[0];
  const Mods m = mods_of(p.size() > 1 ? p[1] : 0);

  if (prefix == '<') {
    if ((f == 'M' || f == 'm') && p.size() >= 3 && p[0] >= 0 && p[1] >= 1 && p[2] >= 1) {
      mouse(out, p[0], p[1] - 1, p[2] - 1, f == 'M', now_ms);
    }
    return true;
  }
  if (prefix != 0) return true;  // replies to queries: not keys
  if (f == '~') {
    if (p0 == 200) {
      in_paste_ = true;
      return true;
    }
    if (p0 == 201) {
      in_paste_ = false;
      return true;
    }
    if (in_paste_) return true;
    if (const int n = function_of_tilde(p0)) {
      emit(out, key::function_key(n, m.shift, m.ctrl, m.alt));
      return true;
    }
    for (const auto& t : kTilde) {
      if (t.number == p0) {
        emit(out, with_mods(t.plain, t.ctrl, t.alt, m));
        return true;
      }
    }
    return true;
  }
  if (in_paste_) return true;
  if (f == 'Z') {
    emit(out, key::ShiftTab);
    return true;
  }
  if (f >= 'P' && f <= 'S') {
    emit(out, key::function_key(f - 'P' + 1, m.shift, m.ctrl, m.alt));
    return true;
  }
  if (f == 'u') {
    if (p0 > 0) emit(out, char_key(static_cast<char32_t>(p0), m));
    return true;
  }
  for (const auto& c : kCursor) {
    if (c.final == f) {
      emit(out, with_mods(c.plain, c.ctrl, c.alt, m));
      return true;
    }
  }
  return true;  // focus reports and anything else: not keys
}

void KeyDecoder::mouse(std::vector<KeyEvent>& out, int b, int col, int row, bool press,
                       std::int64_t now_ms) {
  if (col < 0 || row < 0) return;
  if (b & 64) {
    if (press) out.push_back({(b & 1) ? key::WheelDown : key::WheelUp, row, col});
    return;
  }
  if (b & 32) {
    out.push_back({key::MouseMove, row, col});
    return;
  }
  const int button = b & 3;
  if (button == 1) return;  // the middle button has no key
  const bool left = button == 0;
  if (!press) {
    out.push_back({left ? key::LeftUp : key::RightUp, row, col});
    return;
  }
  const int down = left ? key::LeftDown : key::RightDown;
  const bool is_double = last_press_code_ == down && last_press_row_ == row &&
                         last_press_col_ == col &&
                         now_ms - last_press_ms_ <= options_.double_click_ms;
  if (is_double) {
    out.push_back({left ? key::LeftDouble : key::RightDouble, row, col});
    last_press_code_ = 0;  // a third click starts again
    return;
  }
  out.push_back({down, row, col});
  last_press_code_ = down;
  last_press_row_ = row;
  last_press_col_ = col;
  last_press_ms_ = now_ms;
}

}  // namespace platform::console

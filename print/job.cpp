#include "print/job.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/os/file.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"

namespace print {

namespace {

// Report lines are short: they are gathered and written in large blocks,
// so a long report costs few system calls.
constexpr std::size_t kWriteAt = 64 * 1024;

struct Stream {
  platform::os::File file;
  std::filesystem::path path;
  std::string error;
  bool failed = false;
  std::string pending;
};

Stream& stream() {
  static Stream s;
  return s;
}

void write_pending(Stream& s) {
  if (s.pending.empty()) return;
  if (s.file.write(s.pending) < 0 && !s.failed) {
    s.failed = true;
    s.error = s.file.error_text();
  }
  s.pending.clear();
}

void put(std::string_view bytes) {
  Stream& s = stream();
  if (!s.file.is_open() || bytes.empty()) return;
  s.pending.append(bytes);
  if (s.pending.size() >= kWriteAt) write_pending(s);
}

}  // namespace

bool open_stream(const std::filesystem::path& target, bool device, bool replace) {
  Stream& s = stream();
  write_pending(s);
  s.file.close();
  s.path = target;
  s.error.clear();
  s.failed = false;
  if (device) {
    s.file = platform::os::File::open(target, platform::os::File::Mode::write);
  } else {
    // A new file in the shared mode, never written through a link left
    // under the name.
    if (replace) platform::os::remove_entry(platform::os::resolve_path(target));
    s.file = platform::os::create_new_file(target);
  }
  if (!s.file.is_open()) {
    s.error = s.file.error_text();
    return false;
  }
  s.path = s.file.path();
  return true;
}

void close_stream() {
  write_pending(stream());
  stream().file.close();
}

bool stream_open() {
  return stream().file.is_open();
}

const std::filesystem::path& stream_path() {
  return stream().path;
}

std::string error_text() {
  return stream().error;
}

void text(std::string_view bytes) {
  put(bytes);
}

void line(std::string_view bytes) {
  put("\r\n");
  put(bytes);
}

void eject() {
  put("\f");
}

std::string printable(std::string_view value) {
  std::string out(value);
  make_printable(out, 0, out.size());
  return out;
}

void make_printable(std::string& text, std::size_t from, std::size_t count) {
  const std::size_t end = std::min(text.size(), from + count);
  const auto control = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  };
  // Eight bytes at a time until one may be a control byte: report lines
  // seldom hold one, and every value of every line passes here.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  std::size_t i = from;
  for (; i + 8 <= end; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + i, 8);
    const std::uint64_t del = x ^ (0x7F * kOnes);
    if ((((x - 0x20 * kOnes) & ~x) | ((del - kOnes) & ~del)) & kHigh) break;
  }
  for (; i < end; ++i)
    if (control(text[i])) text[i] = ' ';
}

void place(std::string& line, int column, std::string_view value) {
  const std::size_t at = static_cast<std::size_t>(column - 1);
  if (line.size() < at + value.size()) line.resize(at + value.size(), ' ');
  // Copied whole, then mended where a control byte was: values seldom hold
  // one.
  if (value.empty()) return;
  std::memmove(line.data() + at, value.data(), value.size());
  make_printable(line, at, value.size());
}

}  // namespace print

/*
 * Reads and writes CR LF text lines on an open File. read_one_line pulls fixed-size chunks, stops
 * at the line end and seeks back over what it read past it, so the position sits just after the
 * last line returned. FREADLN joins such lines, FREADLNNODELIM strips their ends and FEVAL passes
 * them one by one to a callback.
 */
#include "lib/dir/textfile.h"

#include <algorithm>
#include <vector>
#include "platform/core/callstack.h"

using platform::core::Value;
using platform::os::File;

namespace {

constexpr std::string_view kCrLf = "\r\n";

// Example: "abc\r\ndef" with max_length 4 reads "abc\r" and finds no LF, then reads "\ndef", finds
// the LF at 4, keeps 5 bytes and seeks back 3. The result is empty only at end of file.
std::string read_one_line(File& file, std::size_t max_length, std::string_view delimiter) {
  const bool crlf = delimiter == kCrLf;
  std::string line;
  std::vector<char> buf(max_length);
  std::size_t scan_from = 0;
  for (;;) {
    const std::int64_t n = file.read(buf.data(), buf.size());
    if (n <= 0) return line;  // the end: a last line without delimiter, or nothing
    line.append(buf.data(), static_cast<std::size_t>(n));
    std::size_t end = std::string::npos;
    if (crlf) {
      // LF alone ends a line too; CR LF ends at its LF.
      const std::size_t p = line.find('\n', scan_from);
      if (p != std::string::npos) end = p + 1;
    } else {
      const std::size_t p = line.find(delimiter, scan_from);
      if (p != std::string::npos) end = p + delimiter.size();
    }
    if (end != std::string::npos) {
      // Gives the bytes read past the line end back to the next call.
      file.seek(-static_cast<std::int64_t>(line.size() - end), File::Origin::current);
      line.resize(end);
      return line;
    }
    // A delimiter may straddle two reads.
    scan_from = line.size() >= delimiter.size() ? line.size() - delimiter.size() + 1 : 0;
  }
}

void erase_all(std::string& s, std::string_view what) {
  // An empty pattern is found at 0 every time, so the loop would never end.
  if (what.empty()) return;
  std::size_t p;
  while ((p = s.find(what)) != std::string::npos) s.erase(p, what.size());
}

}  // namespace

std::int64_t FILEPOS(File& file) {
  ROUTINE("FILEPOS");
  return file.position();
}

std::int64_t FILETOP(File& file) {
  ROUTINE("FILETOP");
  return file.seek(0);
}

std::int64_t FILEBOTTOM(File& file) {
  ROUTINE("FILEBOTTOM");
  return file.seek(0, File::Origin::end);
}

std::int64_t FILELEN(File& file) {
  ROUTINE("FILELEN");
  return file.size();
}

bool FEOF(File& file) {
  ROUTINE("FEOF");
  return file.position() >= file.size();
}

std::int64_t FWRITELN(File& file, std::string_view text, std::optional<int> length) {
  ROUTINE("FWRITELN");
  // A negative length is clamped to 0, which writes CR LF alone; a length past the text keeps all
  // of it.
  if (length) text = text.substr(0, static_cast<std::size_t>(std::max(*length, 0)));
  std::string line(text);
  line += kCrLf;
  const std::int64_t written = file.write(line);
  return written < 0 ? 0 : written;
}

std::int64_t FPUTS(File& file, std::string_view text, std::optional<int> length) {
  ROUTINE("FPUTS");
  return FWRITELN(file, text, length);
}

std::string FREADLN(File& file, int lines, int max_length, std::string_view delimiter) {
  ROUTINE("FREADLN");
  if (delimiter.empty()) delimiter = kCrLf;
  // max_length only sets the chunk size and never limits the line; 0 or less means 80.
  const std::size_t chunk = static_cast<std::size_t>(max_length > 0 ? max_length : 80);
  std::string out;
  for (int i = 0; i < lines; ++i) {
    const std::string line = read_one_line(file, chunk, delimiter);
    // Only end of file yields empty text, since every other line keeps its delimiter; asking for
    // more lines than remain stops early.
    if (line.empty()) break;
    out += line;
  }
  return out;
}

std::string FGETS(File& file, int lines, int max_length, std::string_view delimiter) {
  ROUTINE("FGETS");
  return FREADLN(file, lines, max_length, delimiter);
}

std::string FREADLNNODELIM(File& file, int lines, int max_length, std::string_view delimiter) {
  ROUTINE("FREADLNNODELIM");
  if (delimiter.empty()) delimiter = kCrLf;
  std::string text = FREADLN(file, lines, max_length, delimiter);
  erase_all(text, delimiter);
  // CR LF is removed first, because removing LF first would leave its CR behind; a lone CR, as in
  // "a\rb", stays.
  if (delimiter == kCrLf) erase_all(text, "\n");
  return text;
}

Value FEVAL(File& file, const FevalAction& action, const Value& extra) {
  ROUTINE("FEVAL");
  Value result;
  int number = 0;
  for (;;) {
    const std::string line = FREADLN(file, 1, 256);
    ++number;
    result = action(line, number, extra);
    // The action has already received the final empty text; a blank "\r\n" line is not empty and
    // does not stop the loop.
    if (line.empty()) return result;
  }
}

/*
 * Turns printer command names into the bytes of the current device. PRDRIVER stores a code-file
 * name in driver(). job_codes() reads that file, or else the general file, or else the built-in
 * table, and converts each code text with ASCII2CHR. collect() walks a comma-separated command
 * list and gathers both the bytes and the names of the undoing commands. SETPRINT writes the
 * gathered bytes and the extra text into the job and returns the undo list, while GETPRINT only
 * returns the bytes. read_code_file parses a file of 32-byte entry headers, each followed by a
 * value, and the remaining routines convert between three-digit decimal text and bytes or write
 * values at fixed columns of a line.
 */
#include "print/codes.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/str/str.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/os/file.h"
#include "platform/os/paths.h"
#include "print/job.h"

namespace print {

// Indexed in step with builtin_codes() and with the arrays that read_code_file returns; collect()
// relies on RESET being index 0 and RESET_ESC index 1.
const std::array<const char*, kCodeCount> kCodeNames = {
    "RESET",      "RESET_ESC",  "LANDSCAPE",  "PORTRAIT",   "FORMFEED",
    "BEGINCOMPR", "ENDCOMPR",   "BEGINDOUBL", "ENDDOUBL",   "BEGINESPON",
    "ENDESPON",   "BEGINDEPON", "ENDDEPON",   "BEGINQUALI", "ENDQUALI",
    "BEGINMICRO", "ENDMICRO",   "INTERLINE8", "INTERLINE6"};

// A function-local static, so the table is built on first use and then shared by every caller.
const std::array<std::string, kCodeCount>& builtin_codes() {
  // ESC/P; the line spacings are ESC "0" and ESC "2", the commands their
  // names describe.
  static const std::array<std::string, kCodeCount> codes = {"027064",
                                                            "",
                                                            "",
                                                            "",
                                                            "012",
                                                            "015",
                                                            "018",
                                                            "027087001",
                                                            "027087000",
                                                            "027083000",
                                                            "027084",
                                                            "027083001",
                                                            "027084",
                                                            "027120001",
                                                            "027120000",
                                                            "027051015027083001027077015",
                                                            "027050027084027080018",
                                                            "027048",
                                                            "027050"};
  return codes;
}

namespace {

// Each entry of a code file begins with a header of this many bytes: the zero-padded name in the
// first 11, the type in byte 11 and, for entries of type 0xC3, the value length in bytes 16 and
// 17.
constexpr std::size_t kHeaderSize = 32;

// Case-insensitive lookup of a file variable name: each byte is upper-cased and compared with
// kCodeNames, which are all upper case. The length check comes first, so a name that only begins
// like a variable, such as "FORMFEEDXXX", gives -1.
int code_index(std::string_view name) {
  for (int i = 0; i < kCodeCount; ++i) {
    const char* n = kCodeNames[i];
    if (std::strlen(n) != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(name[k])) == n[k];
    if (same) return i;
  }
  return -1;
}

// Reads exactly n bytes; false when the file ends first.
bool read_exact(platform::os::File& f, char* buffer, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const std::int64_t r = f.read(buffer + done, n - done);
    // A zero or negative read ends the loop with false, so a file cut inside a header or a value
    // is reported as short instead of being read again and again.
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

// The undoing command of each command that has one.
const char* undo_of(std::string_view name) {
  // Each pair appears in both directions, so an undo list passed back in gives the original
  // command: ",ENDCOMPR" yields ",BEGINCOMPR". Commands without an entry, such as RESET or
  // FORMFEED, return nullptr and add nothing to the undo list.
  static const std::pair<const char*, const char*> pairs[] = {
      {"BEGINCOMPR", "ENDCOMPR"},   {"ENDCOMPR", "BEGINCOMPR"},  {"BEGINDOUBL", "ENDDOUBL"},
      {"ENDDOUBL", "BEGINDOUBL"},   {"BEGINESPON", "ENDESPON"},  {"ENDESPON", "BEGINESPON"},
      {"BEGINDEPON", "ENDDEPON"},   {"ENDDEPON", "BEGINDEPON"},  {"BEGINQUALI", "ENDQUALI"},
      {"ENDQUALI", "BEGINQUALI"},   {"BEGINMICRO", "ENDMICRO"},  {"ENDMICRO", "BEGINMICRO"},
      {"INTERLINE8", "INTERLINE6"}, {"INTERLINE6", "INTERLINE8"}};
  for (const auto& [name_, undo] : pairs)
    if (name == name_) return undo;
  return nullptr;
}

// The selected code-file name, set by PRDRIVER and read by job_codes(); it is empty until PRDRIVER
// is first called with a name.
std::string& driver() {
  static std::string d;
  return d;
}

// The codes of the job's device as bytes.
std::array<std::string, kCodeCount> job_codes() {
  std::array<std::string, kCodeCount> bytes{};
  std::string file = driver();
  // PRDRIVER sets "none" for devices that take no codes, so every command then collects to empty
  // bytes.
  if (file == "none") return bytes;
  // An unset or absent device file falls back to the general file; when that is absent too, texts
  // stays empty and the built-in table is used. The file is read again at every call, so changes
  // to it show up at once.
  if (file.empty() || !platform::os::find_existing(file)) file = kGeneralCodes;
  std::optional<std::array<std::string, kCodeCount>> texts;
  if (platform::os::find_existing(file)) texts = read_code_file(file);
  const auto& source = texts ? *texts : builtin_codes();
  // Every code text passes through ASCII2CHR, so a malformed text alerts here, even for a command
  // that was not asked for, and becomes empty bytes.
  for (int i = 0; i < kCodeCount; ++i) bytes[i] = ASCII2CHR(source[i]);
  return bytes;
}

struct Collected {
  std::string codes;
  std::string undo;
};

// Splits on commas without trimming, so " RESET" or an empty name matches nothing and is skipped.
// The leading comma of an undo list such as ",ENDCOMPR" is harmless for the same reason.
Collected collect(const std::string& commands) {
  Collected out;
  if (commands.empty()) return out;
  const auto bytes = job_codes();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = commands.find(',', start);
    const std::string_view name = std::string_view(commands).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    int index = -1;
    for (int i = 0; i < kCodeCount; ++i)
      if (name == kCodeNames[i] && name != "RESET_ESC") index = i;
    if (index == 0) {
      // RESET writes its own bytes followed by those of RESET_ESC, but only when RESET is not
      // empty: an empty RESET suppresses RESET_ESC as well.
      if (!bytes[0].empty()) out.codes += bytes[0] + bytes[1];
    } else if (index > 0) {
      out.codes += bytes[index];
      if (const char* undo = undo_of(name)) out.undo += std::string(",") + undo;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::optional<std::array<std::string, kCodeCount>> read_code_file(
    const std::filesystem::path& path) {
  platform::os::File f = platform::os::File::open(path, platform::os::File::Mode::read);
  if (!f.is_open()) return std::nullopt;
  std::array<std::string, kCodeCount> codes{};
  char header[kHeaderSize];
  // Each pass reads one header, works out the value length from the type and reads the value. Any
  // entry that cannot be read in full stops the loop, and what earlier entries set is kept.
  while (read_exact(f, header, kHeaderSize)) {
    const std::string_view name(header, strnlen(header, 11));
    const auto type = static_cast<unsigned char>(header[11]);
    std::size_t length = 0;
    // Only this type carries its own length, little-endian in bytes 16 and 17. The other known
    // types have fixed lengths and are read only so that they can be skipped.
    if (type == 0xC3) {
      length = static_cast<unsigned char>(header[16]) |
               (static_cast<std::size_t>(static_cast<unsigned char>(header[17])) << 8);
    } else if (type == 0xCE || type == 0xC4) {
      length = 8;
    } else if (type == 0xCC) {
      length = 1;
    } else {
      break;  // no length can be known past an unknown entry
    }
    const std::int64_t left = f.size() - f.position();
    // Checked before allocating, so a length larger than what remains in the file stops the
    // reading instead of sizing a buffer from it.
    if (left < 0 || static_cast<std::uint64_t>(left) < length) break;
    std::string value(length, '\0');
    if (!read_exact(f, value.data(), length)) break;
    if (type != 0xC3) continue;
    const int index = code_index(name);
    // The value is cut at its first zero byte. When a name appears twice, the later value replaces
    // the earlier one.
    if (index >= 0) codes[index] = value.substr(0, strnlen(value.data(), value.size()));
  }
  return codes;
}

}  // namespace print

// Codes go into the job before extra. On a "none" device the collected codes are empty, so only
// extra is written, but the undo list still comes back because collect() builds it whatever the
// bytes are.
std::string SETPRINT(const std::string& commands, const std::string& extra) {
  ROUTINE("SETPRINT");
  const print::Collected c = print::collect(commands);
  if (!c.codes.empty()) print::text(c.codes);
  if (!extra.empty()) print::text(extra);
  return c.undo;
}

std::string GETPRINT(const std::string& commands) {
  ROUTINE("GETPRINT");
  return print::collect(commands).codes;
}

std::string FORMFEED() {
  ROUTINE("FORMFEED");
  // FORMFEED has no undo entry, so this gives just its bytes for the current device.
  return GETPRINT("FORMFEED");
}

bool EJECT() {
  ROUTINE("EJECT");
  print::text(FORMFEED());
  return true;
}

std::string PRDRIVER(const std::optional<std::string>& name) {
  ROUTINE("PRDRIVER");
  if (!name) return print::driver();
  // The search starts at index 1, so a leading dot is kept: ".PRN" becomes ".PRN.MEM".
  std::string n = *name;
  // The extension goes from the first "." after the first character.
  if (const std::size_t dot = n.find('.', 1); dot != std::string::npos) n.erase(dot);
  std::string upper = n;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The tests use the upper-cased copy, but the stored name keeps the caller's case before the
  // added suffix: "lpt3" gives "3.MEM" and "pdf.prn" gives "pdf.MEM".
  if (upper.size() == 4 && upper.starts_with("LPT") && upper[3] >= '1' && upper[3] <= '9')
    print::driver() = std::string(1, upper[3]) + ".MEM";
  else if (upper.starts_with("ASCI") || upper == "WIN")
    print::driver() = "none";
  else
    print::driver() = n + ".MEM";
  return print::driver();
}

namespace {

constexpr const char* kBadFormat = "Non e' in formato corretto per ascii2chr";

}  // namespace

std::string ASCII2CHR(std::string_view codes) {
  ROUTINE("ASCII2CHR");
  if (codes.size() % 3 != 0) {
    ALERT(kBadFormat);
    return {};
  }
  std::string out;
  for (std::size_t i = 0; i < codes.size(); i += 3) {
    const std::string_view group = codes.substr(i, 3);
    // A blank group adds nothing, so "027   064" gives the same two bytes as "027064".
    if (group == "   ") continue;
    int value = 0;
    bool number = true;
    for (char ch : group) {
      if (ch < '0' || ch > '9') number = false;
      // The value is accumulated even past a non-digit but is used only when all three characters
      // were digits; otherwise the group gives byte 0, as "0x1" does.
      value = value * 10 + (ch - '0');
    }
    // Only the low eight bits are kept: "300" gives 300 & 0xFF = 44, a comma.
    out.push_back(number ? static_cast<char>(value & 0xFF) : '\0');
  }
  return out;
}

// Unlike ASCII2CHR, this rejects both a blank group and a value above 255.
bool ISASCIFORMAT(std::string_view codes) {
  ROUTINE("ISASCIFORMAT");
  if (codes.size() % 3 != 0) {
    ALERT(kBadFormat);
    return false;
  }
  for (std::size_t i = 0; i < codes.size(); i += 3) {
    int value = 0;
    for (char ch : codes.substr(i, 3)) {
      if (ch < '0' || ch > '9') return false;
      value = value * 10 + (ch - '0');
    }
    if (value > 255) return false;
  }
  return true;
}

// Always three zero-padded digits per byte, reading the byte as unsigned, so 0xFF gives "255"; the
// result converts back to the same bytes through ASCII2CHR.
std::string CHR2ASCII(std::string_view bytes) {
  ROUTINE("CHR2ASCII");
  std::string out;
  for (char ch : bytes) {
    const int b = static_cast<unsigned char>(ch);
    out.push_back(static_cast<char>('0' + b / 100));
    out.push_back(static_cast<char>('0' + b / 10 % 10));
    out.push_back(static_cast<char>('0' + b % 10));
  }
  return out;
}

std::string AUTOSTUFF(std::string line, int column, const platform::core::Value& value,
                      std::optional<int> width) {
  ROUTINE("AUTOSTUFF");
  std::string text = VAR2STR(value);
  if (width) {
    if (*width > 0) {
      // Pads with blanks or cuts on the right: "abcdef" at width 3 gives "abc".
      text.resize(static_cast<std::size_t>(*width), ' ');
    } else {
      // For a zero or negative width, the text is trimmed of blanks on both sides, cut to its
      // rightmost w characters and then left-padded to w. For "  12345 " and -3: trimmed to
      // "12345", then cut to "345".
      const auto w = static_cast<std::size_t>(-*width);
      const std::size_t first = text.find_first_not_of(' ');
      text = first == std::string::npos ? std::string() : text.substr(first);
      // On empty text find_last_not_of gives npos, and npos + 1 is 0, so the text stays empty.
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.size() > w) text = text.substr(text.size() - w);
      text.insert(0, w - text.size(), ' ');
    }
  }
  // A column of 1 or less maps to index 0. A column past the end appends the text directly, with
  // no blank filling: "ab" at column 10 with "c" gives "abc".
  const std::size_t at = column < 1 ? 0 : static_cast<std::size_t>(column - 1);
  if (at >= line.size()) return line + text;
  const std::size_t keep = line.size() - at;
  // Only the part of the line from at to its end is overwritten; text longer than that part
  // lengthens the line.
  line.replace(at, std::min(keep, text.size()), text);
  return line;
}

namespace print {

// The value is passed through printable() before it is wrapped in a Value, so the width handling
// of AUTOSTUFF applies to the converted text.
std::string stuff_value(std::string line, int column, std::string_view value, int width) {
  return AUTOSTUFF(std::move(line), column, platform::core::Value(printable(value)), width);
}

}  // namespace print

/*
 * Turns one correspondence document into printer lines in the layout of its type: a letter, a
 * prescription, a fax cover or a memo. LETTERE gathers the inputs into a Document. Every value but
 * the sender lines is cleaned of control bytes. The body has its placeholders merged before it is
 * wrapped at 58 columns. Copies, place and post-scriptum come from CSETUP. layout_of picks the
 * layout function, and it runs once per copy between the job's opening printer selections and
 * their undo. Template reading, placeholder replacement and wrapping are also declared for use
 * apart from LETTERE.
 */
#include "documents/lettere.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/str/str.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/textlines.h"
#include "platform/core/value.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

using platform::core::Date;
using platform::core::trim;
using platform::core::Value;

namespace {

// Strings, so the pitch codes concatenate with the line texts.
const std::string kP10(documents::kPitch10);
const std::string kP15(documents::kPitch15);

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// What the layouts take from the settings record.
struct Settings {
  int copies = 1;          // NCL
  std::string place;       // D1, trimmed
  std::string postscript;  // PSLETT
};

// NCL below zero becomes zero copies. D1 is cleaned and trimmed, so " ROMA " prints as "ROMA".
// PSLETT stays raw, and the layouts clean it as they wrap it.
Settings read_settings() {
  Settings s;
  const SettingsRecord csetup;
  // Until the settings are first edited there is no record: its editor's
  // defaults hold (one copy).
  if (!csetup.found()) return s;
  auto& a = csetup.area();
  const auto get = [&a](const char* name) { return db::field(a, name); };
  s.copies = std::max(0, static_cast<int>(get("NCL").as_double()));
  s.place = trim(print::printable(get("D1").as_text()));
  s.postscript = get("PSLETT").as_text();
  return s;
}

// Everything a layout prints, the values already cleaned of control bytes.
struct Document {
  std::vector<std::string> sender;     // as the caller gave them
  std::vector<std::string> recipient;  // cleaned
  std::string ca;
  std::string date;
  std::string subject;
  std::vector<std::string> body;  // wrapped at 58, cleaned
  Settings settings;
};

// Control bytes are blanked after wrapping, each kept as one column, so the widths the wrap set
// still hold.
std::vector<std::string> cleaned_lines(std::string_view text, int width) {
  std::vector<std::string> lines = documents::wrapped_lines(text, width);
  for (std::string& l : lines) l = print::printable(l);
  return lines;
}

// The text at 1-based `column` of a line of `width` blanks.
std::string at_column(std::string line, int column, const std::string& text) {
  return AUTOSTUFF(std::move(line), column, Value(text));
}

const std::string& line_or_empty(const std::vector<std::string>& lines, std::size_t i) {
  // A static empty string, so a missing line can still be returned by reference.
  static const std::string empty;
  return i < lines.size() ? lines[i] : empty;
}

// The sender and the recipient each take eight rows, empty when short. Lines past the eighth are
// not printed.
void letter(const Document& d) {
  for (std::size_t i = 0; i < 8; ++i)
    print::line(i < d.sender.size() ? kP10 + " " + d.sender[i] : std::string());
  // A blank-only attention text counts as empty; the test with 40 blanks prints the bare pitch and
  // indent.
  print::line(kP10 + blanks(42) + (XEMPTY(Value(d.ca)) ? std::string() : "C.A." + d.ca));
  for (std::size_t i = 0; i < 8; ++i)
    print::line(i < d.recipient.size() ? kP10 + blanks(42) + d.recipient[i] : std::string());
  print::line(kP10 + blanks(42) + d.settings.place + ", li " + d.date);
  print::line();
  print::line();
  print::line(blanks(5) + "OGGETTO: " + d.subject);
  print::line();
  print::line();
  for (const std::string& l : d.body) print::line(kP10 + blanks(5) + l);

  // At 10 cpi a line holds 80 characters: a post-scriptum paragraph (one
  // stored line) wraps within them.
  std::vector<std::string> closing;
  for (const std::string& l : cleaned_lines(d.settings.postscript, 78)) closing.push_back(kP10 + l);
  // The privacy block goes out only with a post-scriptum. The blank rows carry the 15-cpi
  // selection only.
  if (!closing.empty()) {
    closing.push_back(kP15);
    closing.push_back(kP15);
    closing.push_back(kP15 + "-- Privacy --");
    closing.push_back(
        kP15 + "L'emissione di questo documento dettagliato e' stata richiesta dal Paziente");
    closing.push_back(kP15 +
                      "ed e' stato compilato nel rispetto del Regolamento Europeo (UE) n. "
                      "679/2016 sulla Privacy");
  }
  // Every closing line gets the 15-cpi code and a blank. A post-scriptum line therefore carries
  // 15-cpi then 10-cpi, ending at 10 cpi as the comment above counts.
  for (const std::string& l : closing) print::line(kP15 + " " + l);
  print::eject();
}

// The body with its first line printed even when the text is empty.
void body_at(const Document& d, int indent, const std::string& first_prefix) {
  // An empty text still prints one row of 58 blanks, so the layout keeps its body line.
  const std::vector<std::string> body =
      d.body.empty() ? std::vector<std::string>{blanks(58)} : d.body;
  for (std::size_t i = 0; i < body.size(); ++i)
    print::line((i == 0 ? first_prefix : blanks(indent)) + body[i]);
}

// The sender lines go out as the caller built them, with any pitch codes. Of the recipient, only
// the first line prints, trimmed.
void prescription(const Document& d) {
  for (std::size_t i = 0; i < 8; ++i)
    print::line(i < d.sender.size() ? blanks(10) + d.sender[i] : std::string());
  print::line(blanks(10) + d.settings.place + ", li " + d.date);
  print::line();
  print::line(blanks(10) + trim(line_or_empty(d.recipient, 0)));
  print::line();
  body_at(d, 15, blanks(15));
  print::eject();
}

void fax(const Document& d) {
  // Each line is built on 68 blanks: a group's label at column 3 on its first line, its texts at
  // column 13, and a rule after the group. An empty group, such as no sender lines, leaves only
  // its rule.
  const std::string rule(36, '-');
  const std::string empty = blanks(68);
  const auto group = [&](const char* label, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      print::line(at_column(i == 0 ? at_column(empty, 3, label) : empty, 13, lines[i]));
    print::line(rule);
  };
  print::line(std::string(36, '='));
  print::line(at_column(empty, 3, "TRASMISSIONE FAX"));
  print::line(rule);
  group("DA:", d.sender);
  group("A:", d.recipient);
  group("DATA:", {d.date});
  group("OGGETTO:", {d.subject});
  print::line();
  body_at(d, 15, "TESTO:" + blanks(9));
  std::vector<std::string> ps = cleaned_lines(d.settings.postscript, 45);
  // With no post-scriptum, a row of 45 blanks still prints.
  if (ps.empty()) ps.push_back(blanks(45));
  for (const std::string& l : ps) print::line(blanks(24) + l);
  print::eject();
}

// No letterhead, attention text or post-scriptum: the recipient lines, date, subject and body
// only.
void memo(const Document& d) {
  for (const std::string& r : d.recipient) print::line(blanks(10) + r);
  print::line();
  print::line(blanks(10) + d.date);
  print::line();
  print::line(blanks(10) + d.subject);
  print::line();
  body_at(d, 15, blanks(15));
  print::eject();
}

std::function<void(const Document&)> layout_of(std::string_view type) {
  if (type == "R") return prescription;
  if (type == "F") return fax;
  if (type == "P") return memo;
  // Any other type, the empty one included, prints as a letter.
  return letter;
}

}  // namespace

namespace documents {

std::optional<std::string> read_template(std::string_view name) {
  auto r = platform::os::read_file(std::string(name));
  if (r.ok()) return std::move(r.value);
  // A missing file is named as missing. Any other error is worded by file_error_text. In both
  // cases the alert is shown before nothing is returned.
  if (r.error == ENOENT)
    ALERT("ERRORE: MANCA IL FILE:" + std::string(name));
  else
    ALERT("ERRORE: " + platform::os::file_error_text(std::string(name), r.error));
  return std::nullopt;
}

std::string replace_placeholders(std::string_view text, const std::vector<Placeholder>& list) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto hit = std::find_if(list.begin(), list.end(), [&](const Placeholder& p) {
      // Empty names are skipped, since an empty name would match at every position without
      // advancing i.
      return !p.name.empty() && text.substr(i, p.name.size()) == p.name;
    });
    // A match copies the value to the output and skips the name in the text, so the value is never
    // scanned again. For example, "$nome$cognome$titolo$", with nome set to "$cognome", gives
    // "$cognomeRossiDott.$".
    if (hit != list.end()) {
      out += hit->value;
      i += hit->name.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string merge_placeholders(std::string_view text, const MergeRecord& merge) {
  // None of the three names is a prefix of another, so the list order does not change the result.
  return replace_placeholders(text, {{"$nome", trim(merge[MM_NOME])},
                                     {"$cognome", trim(merge[MM_COGNOME])},
                                     {"$titolo", trim(merge[MM_TITOLO])}});
}

std::vector<std::string> wrapped_lines(std::string_view text, int width) {
  std::vector<std::string> lines;
  // Shorter lines are padded to the width; longer ones pass as they are. At width 58, "a\tb"
  // becomes "a   b" padded, and a 60-character word splits into 58 characters and "ww".
  for (const auto& l : platform::core::break_lines(text, {.width = width, .tab_width = 4}))
    lines.push_back(l.text.size() < static_cast<std::size_t>(width)
                        ? l.text + blanks(width - static_cast<int>(l.text.size()))
                        : l.text);
  return lines;
}

}  // namespace documents

bool LETTERE(std::string_view type, const std::vector<std::string>& sender,
             const std::vector<std::string>& recipient, const std::string& ca, const Date& date,
             const std::string& subject, const std::string& text, const MergeRecord& merge) {
  ROUTINE("LETTERE");
  Document d;
  d.settings = read_settings();
  // Callers clean the letterhead of its control bytes and may add pitch codes.
  d.sender = sender;
  for (const std::string& r : recipient) d.recipient.push_back(print::printable(r));
  d.ca = print::printable(ca);
  // The date prints day first with dashes, as in "05-03-2026".
  d.date = VAR2STR(Value(date));
  d.subject = print::printable(subject);
  // Merging comes before wrapping, so the merged values count toward the 58 columns. Cleaning
  // comes after.
  d.body = cleaned_lines(documents::merge_placeholders(text, merge), 58);
  const auto layout = layout_of(type);

  WinRecord w = WINOPEN(15, 20, 18, 60,
                        {.title = "STAMPA LETTERA",
                         .frame_colour = "GR+/W,W/GR+",
                         .body_colour = "N/W,N/BG",
                         .shadow = true});
  // When the job cannot start, nothing is printed and the result is still true.
  if (!print::open_job(w)) return true;
  // SETPRINT returns the selections that undo its own, and they are sent back after the copies.
  const std::string undo = SETPRINT("RESET,BEGINQUALI", std::string("\x1b(10U") + "\x1b(s0T");
  // With zero copies the job still opens and closes, but no page is printed.
  for (int copy = 0; copy < d.settings.copies; ++copy) layout(d);
  SETPRINT(undo);
  PRDEV("OFF", std::nullopt, &w);
  return true;
}

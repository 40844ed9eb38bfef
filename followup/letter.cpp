/*
 * Implements what the reminder and recall printouts share: the letter settings taken from the
 * CSETUP record, the check for a first record, the start of a print job, and one letter page laid
 * out line by line through print::line. Table text goes through print::printable and is then
 * trimmed. Callers read the settings and start the job before printing any page, and each
 * letter_page call ends in an eject.
 */
#include "followup/letter.h"

#include <algorithm>

#include "datamodel/tablescope.h"
#include "documents/lettere.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "platform/console/picture.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "platform/core/value.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

namespace followup {

std::string clean(std::string_view value) {
  // Trimming runs after print::printable, so blanks that printable puts in for control bytes at
  // either end are trimmed as well.
  return platform::core::trim(print::printable(value));
}

void read_addressee(platform::dbf::WorkArea& a, Addressee& to) {
  to.titolo = clean(db::field(a, "TITOLO").as_text());
  to.cognome = clean(db::field(a, "COGNOME").as_text());
  to.nome = clean(db::field(a, "NOME").as_text());
  to.indirizzo = clean(db::field(a, "INDIRIZZO").as_text());
  to.cap = clean(db::field(a, "CAP").as_text());
  to.citta = clean(db::field(a, "CITTA").as_text());
  to.sp = clean(db::field(a, "SP").as_text());
}

std::string put(std::string line, int column, std::string_view text) {
  return platform::core::put_text(std::move(line), column, text);
}

std::string dmy(platform::core::Date d) {
  // The empty-date form is 10 characters wide, the same as dd-mm-yyyy, so columns laid out with
  // put stay aligned.
  return d.empty() ? std::string("  -  -    ") : d.format("dd-mm-yyyy");
}

std::string amount(platform::core::Money m, const char* picture) {
  // Number width 14 with 2 decimals; the picture does the formatting, including the blank for
  // zero.
  return platform::console::transform(Value(Number{m.to_double(), 14, 2}), picture);
}

LetterSettings letter_settings() {
  LetterSettings s;
  const SettingsRecord csetup(SettingsRecord::Use::look_from_top);
  // Without a settings record, every field keeps the default it has in LetterSettings.
  if (!csetup.found()) return s;
  pd::WorkArea& a = csetup.area();
  const auto text = [&a](const char* name) { return db::field(a, name).as_text(); };
  const auto copies = [&a](const char* name) {
    // Copy counts are kept within 0 to 9: 12 gives 9 and -1 gives 0. A 0 prints no letter for that
    // patient.
    return std::clamp(static_cast<int>(db::field(a, name).as_double()), 0, 9);
  };
  // A page length never set would close a page before every line.
  if (const int lines = static_cast<int>(db::field(a, "MAXLINE").as_double()); lines > 0)
    s.maxline = lines;
  // The heading and the letterhead lines are blanked of control bytes but not trimmed, so their
  // leading spaces still shape the page. The letter texts stay raw, because letter_page wraps them
  // first.
  s.heading = print::printable(text("HDRSTP"));
  for (int i = 0; i < 6; ++i)
    s.letterhead[static_cast<std::size_t>(i)] =
        print::printable(text(("M" + std::to_string(i + 1)).c_str()));
  s.place = clean(text("D1"));
  s.reminder_text = text("TXTSOLLECI");
  s.reminder_postscript = text("PSSOLL");
  s.reminder_copies = copies("NCS");
  s.recall_text = text("TXTRICHIAM");
  s.recall_postscript = text("PSRICH");
  s.recall_copies = copies("NCR");
  return s;
}

bool first_record() {
  (void)db::area().set_order(1);
  GOTOP();
  if (!db::area().eof()) return true;
  ALERT("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE");
  return false;
}

std::optional<std::string> start_job(WinRecord& w, bool list) {
  // When the device cannot be opened, the job is switched off again after the alert, so the caller
  // gets nothing to undo.
  if (!PRDEV("ON", SETDEV(), &w)) {
    ALERT("INTERRUZIONE");
    PRDEV("OFF", std::nullopt, &w);
    return std::nullopt;
  }
  // PC-8 symbol set, line-printer typeface.
  return SETPRINT(list ? "RESET,BEGINCOMPR" : "RESET,BEGINQUALI", "\x1b(10U\x1b(s0T");
}

namespace {

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::vector<std::string> wrapped(const std::string& text) {
  // Wrapping runs on the raw text at 45 columns, and each wrapped line is then made printable.
  std::vector<std::string> lines = documents::wrapped_lines(text, 45);
  for (std::string& l : lines) l = print::printable(l);
  return lines;
}

}  // namespace

void letter_page(const LetterSettings& s, const std::array<std::string, 4>& address,
                 const std::vector<std::string>& before_subject, const std::string& subject_text,
                 const std::vector<std::string>& after_subject, const std::string& postscript) {
  for (const std::string& m : s.letterhead) print::line(blanks(10) + m);
  print::line();
  print::line();
  for (const std::string& a : address) print::line(blanks(48) + a);
  for (int i = 0; i < 4; ++i) print::line();
  print::line(blanks(48) + s.place + ", li " + platform::core::Date::today().format("dd-mm-yyyy"));
  for (const std::string& l : before_subject) print::line(l);
  const std::vector<std::string> subject = wrapped(subject_text);
  for (std::size_t i = 0; i < subject.size(); ++i)
    print::line(i == 0 ? blanks(15) + "OGGETTO: " + subject[i] : blanks(24) + subject[i]);
  // An empty subject still prints the "OGGETTO:" label.
  if (subject.empty()) print::line(blanks(15) + "OGGETTO: ");
  for (const std::string& l : after_subject) print::line(l);
  std::vector<std::string> closing = wrapped(postscript);
  // An empty post-scriptum still prints one line.
  if (closing.empty()) closing.emplace_back();
  for (const std::string& l : closing) print::line(blanks(24) + l);
  // Each page ends in an eject, so every copy of a letter starts on its own sheet.
  print::eject();
}

}  // namespace followup

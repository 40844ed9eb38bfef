/*
 * Keeps each patient's medical-history questionnaires in the INFO table. It offers a browse of the
 * current patient's records, a full-screen form to view and edit one, and a printed questionnaire
 * with the consent text. INFO opens the browse limited to the patient's six-digit CRIF key, under
 * a panel drawn from CCLI. Its footer keys add a record and zoom into it, delete an unsigned one,
 * print, or zoom. INFOZOOM copies the answers into a map, edits that copy, and writes it back
 * under a record lock only when the form is accepted and editable. kLabels and kEntries together
 * lay out the form, and kEntries also fixes the order Enter moves through the fields.
 */
#include "documents/info.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/lockrec.h"
#include "datamodel/tablescope.h"
#include "documents/browse_parts.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/gobj.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/keys.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/core/value.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

using platform::core::trim;

namespace {

constexpr const char* kFrameColour = "W/GR+,GR+/W,,,B/W";
constexpr const char* kBodyColour = "N/W,N/BG";
constexpr const char* kLabelColour = "GR+/W,W/GR+";
constexpr const char* kPanelColour = "R/W,W/R";
constexpr double kLockWait = 1;
constexpr double kNoLockPause = 3;
// Width of one label line of the form.
constexpr int kLabelWidth = 77;
// Width of one printed question line.
constexpr int kPrintWidth = 100;

// CRIF as six digits with no decimals, the width of the browse key.
std::string six(long n) {
  return Number{static_cast<double>(n), 6, 0}.str();
}

// Five wide, for the panel's CRIF.
std::string five(long n) {
  return Number{static_cast<double>(n), 5, 0}.str();
}

// Table text as screen and printer take it: control bytes become blanks.
std::string clean(const std::string& text) {
  return trim(print::printable(text));
}

// What the screens and the printout show of the current patient.
struct Patient {
  std::string titolo, cognome, nome, lnascita;
  Date dnascita;
};

// Returns an empty Patient when CCLI is not open or has no current record.
Patient current_patient() {
  Patient p;
  TableScope ccli("CCLI");
  if (!ccli.ok()) return p;
  pd::WorkArea& a = db::area();
  if (a.eof()) return p;
  p.titolo = clean(documents::field("TITOLO").as_text());
  p.cognome = clean(documents::field("COGNOME").as_text());
  p.nome = clean(documents::field("NOME").as_text());
  p.lnascita = clean(documents::field("LNASCITA").as_text());
  p.dnascita = documents::field("DNASCITA").as_date();
  return p;
}

// A field of the current INFO record; past the last record the blank
// values of the phantom record, so the empty row prints as the blank form.
Value answer(const char* name) {
  pd::WorkArea& a = db::area();
  if (!a.is_open() || a.deleted()) return Value{};
  return documents::field(name);
}

// --- The browse.

void draw_panel(const WinRecord& w, long crif) {
  const Patient p = current_patient();
  // The surname is cut at 40 characters to leave room for the name on the row.
  WINSAY(w, 2, 3, "PAZIENTE: " + p.cognome.substr(0, 40) + " " + p.nome, kPanelColour);
  WINSAY(w, 3, 3, "NATO IL:  " + p.dnascita.text() + " A: " + p.lnascita, kPanelColour);
  WINSAY(w, 3, 60, "CRIF:" + five(crif), kPanelColour);
  // The line under the panel; the browse starts below it, six rows from the window top.
  WINLINE(w, 5, kLabelColour);
}

TbColumns columns() {
  const auto yes_no = [](const char* heading, const char* name) {
    TbColumn c{.heading = heading};
    // Computed columns show SI or NO from the flag, read through answer, so the empty row shows
    // NO.
    c.data = [name](const std::optional<Value>&) -> Value { return SINO(answer(name)); };
    return c;
  };
  // DATA and FIRMATO are table fields; only FIRMATO can be edited in the browse.
  return {TbColumn{.heading = "DATA", .field = "DATA"},
          TbColumn{.heading = "FIRMATO", .field = "F_FIRMATO", .editable = true, .picture = "!"},
          yes_no("SALUTE", "F_SALUTE"),
          yes_no("CURE", "F_CUREMEDI"),
          yes_no("MEDICINALI", "F_MEDICINE"),
          yes_no("ALLERGIE", "F_ALLERGIE"),
          yes_no("PROBLEMI;ANESTESIE", "F_ANESTESI"),
          yes_no("DIABETE", "F_DIABETE")};
}

std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  // Without the edit right nothing is added.
  if (!may_edit(b)) return false;
  // Only the second button, "Si", confirms.
  if (ALERT("Confermi aggiunta anamensi", {"No", "Si"}) != 2) return false;
  // CRIF is read in its own scope, so the browse's area is selected again before the record is
  // added; with no patient it stays 0.
  long crif = 0;
  {
    TableScope ccli("CCLI");
    if (ccli.ok() && !db::area().eof())
      crif = static_cast<long>(documents::field("CRIF").as_double());
  }
  {
    TbAreaScope scope(b);
    pd::WorkArea& a = db::area();
    // If the add fails, the browse returns to the record it was on.
    const std::uint32_t previous = a.recno();
    if (!ADD_REC(kLockWait)) {
      (void)a.go_to(previous);
      return true;
    }
    // The new questionnaire gets the patient's CRIF and today's date; it is committed and
    // unlocked, then opened in the zoom.
    documents::store(a, "CRIF", Value(Number{static_cast<double>(crif), 6, 0}));
    documents::store(a, "DATA", Value(Date::today()));
    (void)db::commit(a);
    (void)db::unlock_record(a, a.recno());
  }
  INFOZOOM(b);
  return true;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  if (!may_edit(b)) return false;
  bool deleted = false;
  (void)on_locked_row(b, "Fallita cancellazione anamnesi", [&deleted] {
    // A signed questionnaire, one with any non-blank F_FIRMATO, is never deleted.
    if (!trim(documents::field("F_FIRMATO").as_text()).empty()) {
      ALERT("ATTENZIONE: impossibile cancellare riga se FIRMATO");
      return;
    }
    if (ALERT("Confermi cancellazione anamensi", {"No", "Si"}) != 2) return;
    // deleted keeps the outcome of LOCKBLKREC(0), and a failure is announced.
    deleted = LOCKBLKREC(0);
    if (!deleted) ALERT("Fallita cancellazione anamnesi");
  });
  // The deleted record left the scope: back to the patient's first one.
  if (deleted) TBTOP(b);
  return true;
}

// Enter on the empty row would edit a questionnaire that does not exist.
std::optional<bool> edit_cell(TBrowse& b) {
  if (!documents::on_row(b)) {
    refuse();
    return false;
  }
  // A failed edit returns nullopt, as opposed to false after an edit that ran.
  if (!TBDOGET(b)) return std::nullopt;
  return false;
}

// The keys of the footer.
TbKeyMethods key_methods() {
  return {{key::F2, MYAPPEND, "F2=Inserisce"},
          {key::F3, MYDELETE, "F3=Cancella"},
          {key::F6,
           [](TBrowse& b) -> std::optional<bool> {
             // The print reads the current row through answer, so the browse's area is selected
             // for it.
             TbAreaScope scope(b);
             (void)INFO_PRT();
             return true;
           },
           "F6=Stampa"},
          {key::F8, documents::on_a_row([](TBrowse& b) { INFOZOOM(b); }), "F8=Zoom"}};
}

// --- The form.

struct Label {
  int row;
  std::vector<std::pair<int, const char*>> texts;  // column, text
};

const Label kLabels[] = {
    {1, {{1, "DATA "}}},
    {3, {{1, "BUONA SALUTE:"}}},
    {4, {{1, "MALATTIE GRAVI:"}}},
    {5, {{1, "CURE MEDICHE:"}}},
    {6, {{1, "MEDICINALI:"}}},
    {7, {{1, "ALLERGIE"}}},
    {8, {{1, "ALTRE MALATTIE"}}},
    {10, {{1, "ASSUME ANTICONCEZIONALI ORALI:"}, {43, "E' IN STATO DI GRAVIDANZA"}}},
    {12, {{1, "FUMA"}, {43, "MALATTIE RENALI"}}},
    {13, {{1, "BEVE ALCOLICI ABITUALMENTE"}, {43, "MALATTIE DELLA TIROIDE"}}},
    {14, {{1, "MALATTIE DI CUORE"}, {43, "MALATTIE DELLO STOMACO"}}},
    {15, {{1, "PRESSIONE ALTA"}, {43, "MALATTIE DEL TUBO DIGERENTE"}}},
    {16, {{1, "PROBLEMI CON ANESTESIE"}, {43, "MALATTIE POLMONARI"}}},
    {17, {{1, "SOFFRE DI DIABETE"}, {43, "MALATTIE VENEREE"}}},
    {18, {{1, "EPATITI VIRALI"}, {43, "MALATTIE NERVOSE, DEPRESSIVE"}}},
    {19, {{1, "ALTRE MALATTIE DI FEGATO"}, {43, "MALATTIE DEL SANGUE, EMORRAGIE"}}},
    {21, {{1, "NOTE"}}},
    {22, {{1, "FIRMATO"}}},
};

// row and col place a field on the form; picture decides its shown width through shown_width.
struct Entry {
  int row, col;
  const char* name;
  const char* picture;
};

// In the order Enter moves through them: every field of INFO but CRIF.
const Entry kEntries[] = {
    {1, 6, "DATA", ""},           {3, 16, "F_SALUTE", ""},
    {4, 16, "F_MALATTIE", "!"},   {4, 19, "D_MALATTIE", "@S59"},
    {5, 16, "F_CUREMEDI", "!"},   {5, 19, "D_CUREMEDI", "@S59"},
    {6, 16, "F_MEDICINE", "!"},   {6, 19, "D_MEDICINE", "@S59"},
    {7, 16, "F_ALLERGIE", "!"},   {7, 19, "D_ALLERGIE", "@S59"},
    {8, 16, "F_ALTRE", "@!"},     {8, 19, "D_ALTRE", "@S59"},
    {10, 32, "F_ANTICONC", "@!"}, {10, 74, "F_GRAVIDAN", "@!"},
    {12, 32, "F_FUMA", "@!"},     {13, 32, "F_BEVE", "@!"},
    {14, 32, "F_CUORE", "@!"},    {15, 32, "F_PRESSION", "@!"},
    {16, 32, "F_ANESTESI", "@!"}, {17, 32, "F_DIABETE", "@!"},
    {18, 32, "F_EPATITE", "@!"},  {19, 32, "F_ALT_FEGA", "@!"},
    {12, 74, "F_RENALI", "@!"},   {13, 74, "F_TIROIDE", "@!"},
    {14, 74, "F_STOMACO", "@!"},  {15, 74, "F_TUBODIGE", "@!"},
    {16, 74, "F_POLMONI", "@!"},  {17, 74, "F_VENEREE", "@!"},
    {18, 74, "F_NERVOSE", "@!"},  {19, 74, "F_SANGUE", "@!"},
    {21, 9, "NOTE", "@S69"},      {22, 9, "F_FIRMATO", "@!"},
};

// The places a field takes on screen.
int shown_width(const Entry& e) {
  // The width comes from the picture: "@S59" gives 59, DATA gives the length of an empty date's
  // text, and any other field gives 1.
  const std::string picture = e.picture;
  if (picture.rfind("@S", 0) == 0) return std::stoi(picture.substr(2));
  if (std::string(e.name) == "DATA") return static_cast<int>(Date{}.text().size());
  return 1;
}

// One label row as a 77-character line, "░" where its fields stand.
std::string label_line(const Label& l) {
  std::string line(kLabelWidth, ' ');
  for (const auto& [col, text] : l.texts) {
    const std::string t = text;
    // Each label overwrites exactly its own length, from its 1-based column.
    line.replace(static_cast<std::size_t>(col - 1), t.size(), t);
  }
  for (const Entry& e : kEntries) {
    if (e.row != l.row) continue;
    const auto at = static_cast<std::size_t>(e.col - 1);
    const auto width = static_cast<std::size_t>(shown_width(e));
    // The marks are clipped at the line end: NOTE at column 9 with width 69 fills positions 8 to
    // 76 exactly, since 77 - 8 = 69.
    const std::size_t n = std::min(width, line.size() - at);
    // The shade is the single cp437 byte of "░", one byte per place.
    line.replace(at, n, n, "░"_cp.view()[0]);
  }
  return line;
}

}  // namespace

std::string SINO(const Value& answer) {
  ROUTINE("SINO");
  // Only "S", in either case, gives SI; a blank or any other answer gives NO.
  return platform::core::upper(answer.as_text()) == "S" ? "SI" : "NO";
}

bool INFO(long crif) {
  ROUTINE("INFO");
  BrowseTable info("INFO", 1);
  if (!info.ok()) return false;
  // The patient's key as six digits, the same width as KeyAction::str("CRIF", 6) below.
  const std::string key = six(crif);

  WinRecord w = WINOPEN(3, 0, MYMAXROW() - 3, MYMAXCOL() - 1,
                        {.title = "ANAMNESI PAZIENTE",
                         .frame_colour = kFrameColour,
                         .body_colour = kBodyColour,
                         .shadow = true,
                         .two_line_footer = true});
  draw_panel(w, crif);
  // The browse starts six rows below the window top, under the panel and its line, and reaches the
  // frame's bottom.
  auto b = TBMAKE(columns(), w, w.top + 6, std::nullopt, WINFBOTTOM(w), std::nullopt,
                  "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG", {"┬─"_cp, "│"_cp, "┴─"_cp});
  // Editing in the browse follows the user's edit right.
  TBEDITABLE(*b, EDITABLE());
  TBORDER(*b, 1);
  // Only rows with this CRIF are shown.
  keep_to_key(*b, KeyAction::str("CRIF", 6), Value(key));
  // Enter goes through a method of its own, which the footer does not name:
  // the footer is written again without the gap its empty label leaves.
  const TbKeyMethods labelled = key_methods();
  TbKeyMethods methods = labelled;
  methods.push_back({key::Enter, edit_cell, ""});
  TBUDF(*b, [&w, &labelled](TBrowse&) { WINTIT(w, 1, "F10=Exit " + TBISTRUZIONI(labelled)); });
  TBACTIVATE(*b, methods);
  // The browse counts as kept unless it was left with Esc.
  const bool kept = con::console().last_key() != key::Esc;
  WINCLOSE(w);

  return info.finish(kept);
}

bool INFOZOOM(TBrowse& browse) {
  ROUTINE("INFOZOOM");
  TbAreaScope scope(browse);
  pd::WorkArea& a = db::area();
  const Patient p = current_patient();
  const std::string name = p.cognome + " " + p.nome;

  GOBJ g = GNEW();
  GWIND(g, {1,
            0,
            24,
            79,
            {.title = "ZOOM DATI",
             .footer = "F10=Exit Esc=Interrompe",
             .frame_colour = kFrameColour,
             .body_colour = kBodyColour,
             .shadow = true}});
  // The form takes the browse's order and edit right.
  GORDER(g, TBORDER(browse));
  GEDITABLE(g, TBEDITABLE(browse));
  // On idle, the patient's name is rewritten on the window's first row and the cursor is put back,
  // so typing resumes where it was.
  GIDLE(g, [&name](GOBJ& form) {
    auto& c = con::console();
    const int row = c.cursor_row();
    const int col = c.cursor_col();
    if (form.wsave) WINSAY(*form.wsave, 1, 20, name);
    c.set_cursor(row, col);
    return true;
  });
  for (const Label& l : kLabels) GSAY(g, {l.row, 1, label_line(l), kLabelColour});
  // The answers are edited apart and written together on F10, so Esc
  // leaves the record as it was. The fields take their widths from the
  // values they start with.
  std::map<std::string, Value> values;
  for (const Entry& e : kEntries) values[e.name] = documents::field(e.name);
  for (const Entry& e : kEntries) {
    const std::string field = e.name;
    // Each get reads and writes its own map entry, not the record.
    GGET(g, {.row = e.row,
             .col = e.col,
             .access = {[&values, field] { return values[field]; },
                        [&values, field](const Value& v) { values[field] = v; }},
             .name = field,
             .picture = e.picture,
             .colour = kBodyColour});
  }
  GWINOPEN(g);

  // The empty row has no record to lock or write.
  const bool on_record = documents::on_row(browse);
  const std::uint32_t recno = a.recno();
  // A lock already held on this record is used and left in place; only a lock taken here is
  // released afterwards.
  const bool held = on_record && a.is_locked(recno);
  // If no lock is obtained within kLockWait, the form stays shown until a key or kNoLockPause
  // passes, and nothing is written.
  if (on_record && (held || REC_LOCK(kLockWait))) {
    // Read again under the lock: another workstation may have just written.
    for (const Entry& e : kEntries) values[e.name] = documents::field(e.name);
    // Fields are stored only when the form ends accepted on an editable form; otherwise the record
    // is left as it was.
    if (GACTIVATE(g, {}) && g.editable) {
      for (const Entry& e : kEntries) documents::store(a, e.name, values[e.name]);
      (void)db::commit(a);
    }
    if (!held) (void)db::unlock_record(a, recno);
  } else {
    (void)con::console().read_key(kNoLockPause);
  }
  GWINCLOSE(g);
  return true;
}

bool INFO_PRT() {
  ROUTINE("INFO_PRT");
  // Four letterhead lines from settings M1 to M4, blank when no settings record is found.
  std::array<std::string, 4> letterhead;
  {
    const SettingsRecord csetup;
    if (csetup.found()) {
      for (std::size_t i = 0; i < letterhead.size(); ++i)
        letterhead[i] =
            print::printable(documents::field(("M" + std::to_string(i + 1)).c_str()).as_text());
    }
  }
  const Patient p = current_patient();

  WinRecord w = job_window(10, 20, 14, 60, "Stampa", "", kJobPlainBody);
  // Without an open job nothing is printed, and true is returned.
  if (!print::open_job(w)) return true;
  // PC-8 symbol set, line-printer typeface.
  const std::string undo = SETPRINT("RESET,BEGINQUALI,BEGINCOMPR", "\x1b(10U\x1b(s0T");

  // undo holds what restores the printer; it is sent after the page is ejected.
  for (const std::string& m : letterhead) print::line(m);
  print::line();
  print::line();
  // answer reads the INFO area selected by the caller, so the date is the current questionnaire's.
  print::line(" " + p.titolo + " " + p.cognome + " " + p.nome +
              "    anamnesi del:" + answer("DATA").as_date().text());
  print::line();
  print::line(" SCHEDA ANAMNESTICA PER INTERVENTI ODONTOIATRICI IN ANESTESIA LOCALE");
  print::line();

  struct Question {
    const char* text;
    const char* answer;  // printed at 60 as SI/NO
    const char* detail;  // printed at 18 as it stands
  };
  // A row with an answer prints SI or NO at column 60, a row with a detail prints that text at 18,
  // and the header row has neither.
  static const Question kQuestions[] = {
      {"E' in buona salute attualmente ?", "F_SALUTE", nullptr},
      {"Ha avuto malattie gravi o interventi chirurgici ?", "F_MALATTIE", nullptr},
      {"Se si quali ?", nullptr, "D_MALATTIE"},
      {"Sta attualmente facendo cure mediche ?", "F_CUREMEDI", nullptr},
      {"Se si quali ?", nullptr, "D_CUREMEDI"},
      {"Prende abitualmente medicinali ?", "F_MEDICINE", nullptr},
      {"Se si quali ?", nullptr, "D_MEDICINE"},
      {"Prende anticoncezionali orali ?", "F_ANTICONC", nullptr},
      {"E' in stato di gravidanza ?", "F_GRAVIDAN", nullptr},
      {"Fuma ?", "F_FUMA", nullptr},
      {"Beve abitualmente alcolici ?", "F_BEVE", nullptr},
      {"Ha avuto o ha tuttora:", nullptr, nullptr},
      {"Malattie di cuore ?", "F_CUORE", nullptr},
      {"Pressione alta ?", "F_PRESSION", nullptr},
      {"Allergie ?", "F_ALLERGIE", nullptr},
      {"Se si quali ?", nullptr, "D_ALLERGIE"},
      {"Problemi in corso di anestesia ?", "F_ANESTESI", nullptr},
      {"Diabete ?", "F_DIABETE", nullptr},
      {"Epatiti virali ?", "F_EPATITE", nullptr},
      {"Altre malattie del fegato ?", "F_ALT_FEGA", nullptr},
      {"Malattie renali ?", "F_RENALI", nullptr},
      {"Malattie della tiroide ?", "F_TIROIDE", nullptr},
      {"Malattie dello stomaco ?", "F_STOMACO", nullptr},
      {"Malattie del tubo digerente ?", "F_TUBODIGE", nullptr},
      {"Malattie polmonari ?", "F_POLMONI", nullptr},
      {"Malattie veneree ?", "F_VENEREE", nullptr},
      {"Malattie nervose o depressive o psichiche ?", "F_NERVOSE", nullptr},
      {"Malattie del sangue o emorragie ?", "F_SANGUE", nullptr},
      {"Altre malattie non precedentemente elencate ?", "F_ALTRE", nullptr},
      {"Se si, quali ?", nullptr, "D_ALTRE"},
  };
  const std::string blank_line(kPrintWidth, ' ');
  for (const Question& q : kQuestions) {
    // Each line starts as 100 blanks, with the question placed at column 2.
    std::string line = AUTOSTUFF(blank_line, 2, Value(std::string(q.text)));
    if (q.answer != nullptr) line = AUTOSTUFF(line, 60, Value(SINO(answer(q.answer))));
    if (q.detail != nullptr)
      line = AUTOSTUFF(line, 18, Value(print::printable(answer(q.detail).as_text())));
    print::line(line);
  }
  print::line();
  // The note goes at column 60 on the same line as its label.
  print::line(AUTOSTUFF(AUTOSTUFF(blank_line, 2, Value(std::string("Note"))), 60,
                        Value(print::printable(answer("NOTE").as_text()))));
  for (int i = 0; i < 4; ++i) print::line();

  static const char* const kConsent[] = {
      "Dichiaro di essere stato  informato  sui  trattamenti  a cui verro' sottoposto/a,",
      "sui rischi e sulle  complicazioni  che  potrebbero  derivarne  e  sulle  possibili",
      "alternative terapeutiche, e di aver potuto porre tutte le domande che ritenevo",
      "utili, ricevendo risposte chiare ed esaurienti. Dichiaro inoltre che le risposte",
      "date al questionario sono veritiere e complete e mi impegno a comunicare ogni",
      "variazione del mio stato di salute. Presto pertanto il mio consenso alla terapia",
      "odontoiatrica in anestesia locale che mi e' stata spiegata.",
  };
  static const char* const kFee[] = {
      "Il corrispettivo per l'opera del medico e' concordato preventivamente mediante",
      "preventivo scritto; in mancanza di preventivo si intendono accettate le tariffe",
      "in uso presso lo studio.",
  };
  // The consent and fee texts are indented by two blanks, with a blank line between them.
  for (const char* l : kConsent) print::line(std::string("  ") + l);
  print::line();
  for (const char* l : kFee) print::line(std::string("  ") + l);
  print::line();
  print::line();
  print::line("Nome e cognome: " + std::string(56, '_'));
  print::line();
  print::line();
  print::line("Data: " + std::string(13, '_') + std::string(26, ' ') +
              "firma: " + std::string(20, '_'));
  // The page is ejected before the printer settings are restored and the device is switched off.
  print::eject();
  SETPRINT(undo);
  PRDEV("OFF", std::nullopt, &w);
  // Returns false after a printed questionnaire.
  return false;
}

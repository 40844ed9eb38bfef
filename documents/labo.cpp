/*
 * Runs the LABO browse in a window, either kept to one patient code or over every form, with a
 * panel of the current CCLI patient above it. One Screen, held by a shared pointer, carries the
 * code, the window and whether CCLI found the patient. The F2 and F6 actions capture it, and so
 * does the row callback in all-forms mode. F2 adds a form and goes straight into its notes, F3
 * deletes, F6 prints through ETI_PRT and Alt-F7 opens the notes. On leaving, LABO's order is
 * restored, after Esc its entry record too, and CCLI's record always.
 */
#include "documents/labo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "documents/browse_parts.h"
#include "documents/eti_prt.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/me/editmemo.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "print/job.h"

using platform::core::trim;

namespace {

constexpr std::size_t kNoteWidth = 254;
const char* const kPanelColour = "R/W,W/R";

using documents::field;
using documents::on_row;
using documents::store;

// What the keys of one LABO screen share.
struct Screen {
  long crif = 0;  // 0: every patient's forms
  WinRecord window;
  // Whether CCLI stands on the patient of the forms (all forms: of the
  // highlighted form).
  bool patient_found = true;
  bool one_patient() const { return crif != 0; }
};

// Pads with leading blanks to width, so right_aligned(7, 5) gives four blanks then 7. A number
// longer than width comes back whole, never cut.
std::string right_aligned(long n, std::size_t width) {
  const std::string digits = std::to_string(n);
  // The comparison keeps the unsigned subtraction from wrapping round when the digits already fill
  // or exceed the width.
  return std::string(digits.size() < width ? width - digits.size() : 0, ' ') + digits;
}

using platform::core::fit;

// The panel of the current CCLI record; blank values for no patient.
void draw_panel(const Screen& s, bool patient) {
  // Values start blank so that, without a patient, the panel is written over with blanks rather
  // than keeping the previous patient's text.
  std::string name, born, place;
  long patient_crif = 0;
  if (patient) {
    TableScope ccli("CCLI");
    if (ccli.ok() && !db::area().eof()) {
      name = trim(field("COGNOME").as_text()) + " " + trim(field("NOME").as_text());
      born = field("DNASCITA").as_date().text();
      place = field("LNASCITA").as_text();
      patient_crif = static_cast<long>(field("CRIF").as_double());
    }
  }
  const auto say = [&](int row, int col, const std::string& text) {
    WINSAY(s.window, row, col, Value(print::printable(text)), kPanelColour);
  };
  // fit gives fixed widths (an empty name becomes 40 blanks, as the tests expect), so a shorter
  // value clears a longer one drawn before it.
  say(2, 3, "PAZIENTE: " + fit(name, 40));
  say(3, 3, "NATO IL:  " + fit(born, 10) + " A: " + fit(place, 30));
  say(3, 60, "CRIF:" + (patient_crif ? right_aligned(patient_crif, 5) : std::string(5, ' ')));
}

// All-forms role: CCLI follows the highlighted form's patient.
void follow_patient(Screen& s, TBrowse& b) {
  long crif = 0;
  if (on_row(b)) {
    TbAreaScope scope(b);
    crif = static_cast<long>(field("CRIF").as_double());
  }
  // An empty browse leaves crif at 0, which counts as not found without seeking CCLI at all,
  // because && stops at the zero test.
  s.patient_found = crif != 0 && SEEKCCLI(crif);
}

// Five cells are bound to fields and edited in place. The NOTE column is computed and shows only
// the first 60 printable characters, and the tests expect a CR LF to appear as two blanks.
TbColumns columns() {
  const auto cell = [](const char* heading, const char* name) {
    return TbColumn{.heading = heading, .field = name, .editable = true};
  };
  return {
      cell("DATA", "DATA"),
      cell("NR.", "NUMERO"),
      TbColumn{.heading = "NOTE",
               .data = [](const std::optional<Value>&) -> Value {
                 return fit(print::printable(field("NOTE").as_text()), 60);
               }},
      cell("LEGA 1a riga", "LEGA1"),
      cell("LEGA 2a riga", "LEGA2"),
      cell("LABORATORIO;INDIRIZZO 1a riga", "ADR1_LABOR"),
      cell("LABORATORIO;INDIRIZZO 2a riga", "ADR2_LABOR"),
  };
}

// The notes as the field keeps them: at most its width, never the CR of a
// line end without its LF.
std::string cut_note(std::string text) {
  // Example: 300 characters become 254. If the 254th is a CR whose LF fell beyond the cut, the CR
  // is dropped too, giving 253.
  if (text.size() <= kNoteWidth) return text;
  text.resize(kNoteWidth);
  if (text.back() == '\r') text.pop_back();
  return text;
}

// Locks the highlighted form before editing unless this workstation already holds it. When the
// lock fails it returns without opening the editor, so notes held elsewhere never open. Without
// the edit right it only shows the notes.
void MYEDITNOTE(TBrowse& b) {
  ROUTINE("MYEDITNOTE");
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const std::uint32_t recno = a.recno();
  const bool editing = TBEDITABLE(b);
  // A lock already held is left in place; only a lock taken here is released at the end.
  const bool held = a.is_locked(recno);
  if (editing && !held && !REC_LOCK(1)) return;
  const std::string before = trim(field("NOTE").as_text());
  const std::string after =
      EDITTEXT(6, 9, 15, 71, "NOTE", before, editing,
               {.frame_colour = "W/GR+,GR+/W,,,B/W", .body_colour = "N/W,N/BG"});
  if (editing) {
    (void)a.go_to(recno);
    // The comparison is against the trimmed stored text, so an unchanged note writes and commits
    // nothing.
    if (after != before) {
      store(a, "NOTE", Value(cut_note(after)));
      (void)db::with_retry(errorhdl::Kind::kWrite, "COMMIT", [&] { return a.commit(); });
    }
    if (!held) (void)db::unlock_record(a, recno);
  }
}

std::optional<bool> MYAPPEND(const Screen& s, TBrowse& b) {
  ROUTINE("MYAPPEND");
  // In all-forms mode F2 does nothing, because a new form needs a patient code.
  if (!s.one_patient()) return false;
  if (!TBEDITABLE(b)) {
    refuse();
    return false;
  }
  if (ALERT("Confermi aggiunta scheda laboratorio", {"No", "Si"}) != 2) return false;
  std::string lab1, lab2;
  {
    // The settings record is read in its own block, before the browse area is selected, so these
    // reads come from the settings and the stores below go to LABO.
    const SettingsRecord csetup;
    if (csetup.open()) {
      lab1 = field("ADR1_LABOR").as_text();
      lab2 = field("ADR2_LABOR").as_text();
    }
  }
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  if (!ADD_REC(1)) return true;
  store(a, "CRIF", Value(Number{static_cast<double>(s.crif), 6, 0}));
  store(a, "ADR1_LABOR", Value(lab1));
  store(a, "ADR2_LABOR", Value(lab2));
  store(a, "DATA", Value(Date::today()));
  (void)db::with_retry(errorhdl::Kind::kWrite, "COMMIT", [&] { return a.commit(); });
  (void)db::unlock_record(a, a.recno());
  MYEDITNOTE(b);
  return true;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  return documents::delete_row_then(b, 0, "Fallita cancellazione");
}

std::optional<bool> print_form(Screen& s, TBrowse& b) {
  (void)act_on_row(b, RowHold::kLook, [&] {
    if (!s.one_patient()) follow_patient(s, b);
    db::workspace().select(b.area_number());
    if (!s.patient_found) {
      refuse();
      return;
    }
    ETI_PRT(true);
  });
  return true;
}

std::optional<bool> edit_note(TBrowse& b) {
  (void)act_on_row(b, RowHold::kIfFree, [&b] { MYEDITNOTE(b); });
  return true;
}

}  // namespace

bool LABO(long crif) {
  ROUTINE("LABO");
  std::uint32_t patient_entry = 0;
  {
    TableScope ccli("CCLI");
    if (ccli.ok()) patient_entry = db::area().eof() ? 0 : db::area().recno();
  }
  TableScope table("LABO");
  if (!table.ok()) return false;
  pd::WorkArea& a = db::area();
  const std::uint32_t entry = a.eof() ? 0 : a.recno();
  const std::string previous_order = SETORDER(1);

  // Shared so that every callback given to the browse works on the same Screen.
  auto s = std::make_shared<Screen>();
  s->crif = crif;
  s->window = WINOPEN(3, 0, MYMAXROW() - 3, MYMAXCOL() - 1,
                      {.title = "MODULI LABORATORIO PAZIENTE",
                       .frame_colour = "W/GR+,GR+/W,,,B/W",
                       .body_colour = "N/W,N/BG",
                       .shadow = true,
                       .two_line_footer = true});
  WINLINE(s->window, 5, "GR+/W,W/GR+");
  auto b =
      TBMAKE(columns(), s->window, WINFTOP(s->window) + 5, WINFLEFT(s->window),
             WINFBOTTOM(s->window), WINFRIGHT(s->window), "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG");
  TBEDITABLE(*b, EDITABLE());
  TBORDER(*b, 1);
  if (s->one_patient()) {
    TBFILTRO(*b, true);
    // The key text is the code right-aligned to 6 characters, so right_aligned(7, 6) gives five
    // blanks then 7.
    TBBKEY(*b, KeyAction::str("CRIF", 6));
    TBKEYVALUE(*b, Value(right_aligned(crif, 6)));
    TBBSEEK(*b, [](const Value& k, int o, bool soft) { return SEEKIN(k, o, soft); });
    s->patient_found = SEEKCCLI(crif);
    draw_panel(*s, s->patient_found);
  }
  TBTOP(*b);
  if (!s->one_patient()) {
    TBUDF(*b, [s](TBrowse& br) {
      follow_patient(*s, br);
      draw_panel(*s, s->patient_found);
    });
  }
  TBACTIVATE(*b, {{key::F2, [s](TBrowse& br) { return MYAPPEND(*s, br); }, "F2=Inserisce"},
                  {key::F3, MYDELETE, "F3=Cancella"},
                  {key::F6, [s](TBrowse& br) { return print_form(*s, br); }, "F6=Stampa"},
                  {key::AltF7, edit_note, "AF7=Note"}});
  // Any last key other than Esc counts as leaving with F10.
  const bool left_with_f10 = platform::console::console().last_key() != key::Esc;
  WINCLOSE(s->window);
  db::workspace().select(b->area_number());
  SETORDER(previous_order);
  if (!left_with_f10) (void)a.go_to(entry);
  {
    TableScope ccli("CCLI");
    // Undoes the moves the panel and F6 made on CCLI's position.
    if (ccli.ok()) (void)db::area().go_to(patient_entry);
  }
  return left_with_f10;
}

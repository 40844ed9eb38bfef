/*
 * Browses and edits the patient table CCLI in surname order in a full-width window, with a panel
 * above the browse showing the highlighted patient. CLI_TAB opens the table, paints fixed labels
 * and builds the columns and key handlers. It installs draw_panel as the browse's hook to fill the
 * panel values, then runs the browse. F2, F3, F4 and Alt+F7 add, delete, search and edit notes.
 * Other function keys open sub-screens taken from patient_screens, a shared set of callbacks
 * copied when key_methods builds the browse. Whether the last key was Esc decides what the table's
 * finish is told.
 */
#include "patients/cli_tab.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/lockrec.h"
#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/me/editmemo.h"
#include "lib/str/str.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/taxcode.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"

using platform::core::upper;

namespace {

// Label colours go to paint_patient_labels and value colours to draw_panel.
constexpr const char* kLabelColour = "GR+/W,W/GR+";
constexpr const char* kValueColour = "N/W,W/GR";

using platform::core::blank_controls;

using db::field;
using db::number;

// The highlighted patient above the browse.
void draw_panel(const WinRecord& w, TBrowse& b) {
  // The scope selects the browse's own area before fields are read.
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  auto text = [&a](const char* name) { return blank_controls(field(a, name).as_text()); };
  std::string crif = std::to_string(number(a, "CRIF"));
  // Right-aligns the code in five columns: 42 becomes "   42" at column 73.
  if (crif.size() < 5) crif.insert(0, 5 - crif.size(), ' ');
  WINSAY(w, 1, 15, text("COGNOME"), kValueColour);
  // A code past five digits grows to the left rather than into the frame.
  WINSAY(w, 1, 73 - static_cast<int>(crif.size() - 5), crif, kValueColour);
  WINSAY(w, 2, 15, text("NOME"), kValueColour);
  WINSAY(w, 3, 15, field(a, "DNASCITA").as_date().text() + " " + text("LNASCITA"), kValueColour);
  WINSAY(w, 4, 15, text("TELEFONO"), kValueColour);
}

// Column 10: a doubtful tax code is kept after a warning.
bool MYCHKCF(const Value& v) {
  ROUTINE("MYCHKCF");
  // The cell returns true even after the warning, so it accepts any tax code.
  if (!CHKCF(v.as_text())) ALERT("ATTENZIONE: siete sicuri del Codice Fiscale");
  return true;
}

TbColumns columns() {
  // Each plain cell is editable without confirmation and bound to a CCLI field and its picture.
  auto cell = [](const char* heading, const char* name, const char* picture) {
    return TbColumn{
        .heading = heading, .field = name, .editable = true, .picture = picture, .confirm = false};
  };
  TbColumn memo{.heading = "MEMO", .footing = "AF7"};
  // Computed column: "SI" when the patient has notes, two blanks otherwise, keeping the width at
  // two.
  memo.data = [](const std::optional<Value>&) -> Value {
    return field(db::area(), "MEMO").as_text().empty() ? "  " : "SI";
  };
  TbColumn convention{.heading = "CONVENZIONE"};
  convention.data = [](const std::optional<Value>&) -> Value {
    // Shows the DCONV lookup of ARIF, with control bytes blanked.
    return blank_controls(DCONV(number(db::area(), "ARIF"), 2).as_text());
  };
  TbColumn cf = cell("COD.FISCALE", "CF", "@S16");
  cf.valid = MYCHKCF;
  // A VAT number that fails the check cannot be left; Esc puts back the old one.
  TbColumn piva = cell("P.IVA", "PIVA", "@S16");
  // Returning CHKCF's result keeps the user in the cell until the VAT number passes.
  piva.valid = [](const Value& v) { return CHKCF(v.as_text()); };
  return {memo,
          cell("TITOLO", "TITOLO", "@S15"),
          cell("COGNOME o Rag.Sociale", "COGNOME", "@S25"),
          cell("NOME", "NOME", "@S25"),
          cell("Dlg;196", "PRIVACY", "@!"),
          cell("DATA;PREPARAZIONE;INIZIALE", "DRICHIAMO", "@D"),
          cell("PERIODICITA';RICHIAMO", "PRICHIAMO", "99"),
          cell("COD;CONV", "ARIF", "999999"),
          convention,
          cf,
          piva,
          cell("DATA;NASCITA", "DNASCITA", "@D"),
          cell("LUOGO;NASCITA", "LNASCITA", "@S30"),
          cell("INDIRIZZO", "INDIRIZZO", "@S30"),
          cell("CITTA'", "CITTA", "@S25"),
          cell("CAP", "CAP", "99999"),
          cell("SP", "SP", "!!"),
          cell("NAZI;ONE", "NAZI", "!!!"),
          cell("TELEFONO", "TELEFONO", "@!"),
          cell("EMAIL", "EMAIL", "@s30"),
          cell("PEC", "PEC", "@s30"),
          cell("COD.UFFPA", "CODUFFPA", ""),
          cell("COD.EORI", "CODEORI", ""),
          cell("DATA;INSERIMENTO", "DATA", "@D"),
          TbColumn{.heading = "CRIF", .footing = "Internal", .field = "CRIF"}};
}

// F2: a new patient, numbered by NEWCCLI, becomes the current row.
std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  // A browse that is not editable answers F2 with refuse() and false.
  if (!TBEDITABLE(b)) {
    refuse();
    return false;
  }
  // Only the second button, "Si", goes on; "No" or any other answer adds nothing.
  if (ALERT("Confermi aggiunta nuovo PAZIENTE", {"No", "Si"}) != 2) return false;
  return NEWCCLI();
}

// Deletes every row of `alias` whose order-1 key begins with the patient's
// code; false at the first lock refused (after LOCKBLKREC's alert).
bool delete_rows_of(const char* alias, long crif, const std::string& key) {
  TableScope scope(alias);
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  for (;;) {
    // An emptied row no longer carries the key, so each seek finds the next.
    SEEKIN(key, 1, true);
    // eof or another patient's code means this patient has no rows left.
    if (a.eof() || number(a, "CRIF") != crif) return true;
    // LOCKBLKREC(0) empties the row found. A refused lock ends with false, leaving the rows
    // already emptied as they are.
    if (!LOCKBLKREC(0)) return false;
  }
}

// F3: the patient goes with due dates, questionnaires and laboratory forms,
// only when no quote refers to it.
void delete_patient(TBrowse& b) {
  const std::uint32_t recno = db::area().recno();
  const long crif = number(db::area(), "CRIF");
  // The patient's code as six-wide number text, the key sought in CINT order 2 and in each child
  // table's order 1.
  const std::string key = Number{static_cast<double>(crif), 6, 0}.str();
  const int year = Date::today().year();
  int this_year = 0, total = 0;
  {
    TableScope cint("CINT");
    if (cint.ok()) {
      pd::WorkArea& a = db::area();
      SEEKIN(key, 2, true);
      // Counts all the patient's quotes and those dated this year, for the counts window.
      while (!a.eof() && number(a, "CRIF") == crif) {
        ++total;
        if (field(a, "DPREVE").as_date().year() == year) ++this_year;
        // A skip that moves nothing ends the count.
        if (SKIPIN(1, 2) == 0) break;
      }
    }
  }
  WinRecord w = deletion_counts(crif, "PREVENTIVI", this_year, total, 32);
  // Any quote blocks the deletion; the quotes must be deleted one by one first.
  if (total > 0) {
    ALERT("Prima cancellare i singoli preventivi");
  } else if (ALERT("Confermi cancellazione", {"No", "Si"}) == 2) {
    bool all = true;
    // Child tables are emptied in this order; the first failure stops the rest and the patient
    // record stays.
    for (const char* alias : {"SCAD", "INFO", "LABO"}) {
      if (!delete_rows_of(alias, crif, key)) {
        all = false;
        break;
      }
    }
    if (all) {
      // The child deletions worked in other areas, so the browse's area returns to the saved
      // record before LOCKBLKREC deletes the patient.
      TbAreaScope scope(b);
      (void)db::area().go_to(recno);
      LOCKBLKREC();
    }
  }
  // The counts window closes on every path.
  WINCLOSE(w);
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  if (!may_edit(b)) return false;
  (void)on_locked_row(b, kRecordInUse, [&b] { delete_patient(b); });
  return true;
}

// F4: a choice of order, then a soft seek of the typed text in it.
std::optional<bool> MYFIND(TBrowse& b) {
  ROUTINE("MYFIND");
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const std::uint32_t remembered = a.recno();
  const Value chosen =
      WIN_MENU({{"Cognome Paziente", 1}, {"Nome Paziente", 2}, {"Codice Paziente", 3}},
               "SELEZIONE ORDINE", 1);
  // Only orders 1 to 3 change anything; any other menu result keeps the browse's current order.
  if (const int order = static_cast<int>(chosen.as_double()); order >= 1 && order <= 3) {
    TBORDER(b, order);
    // Deleting moves on in the order the user sees.
    SETORDER(order);
  }
  const int order = TBORDER(b);
  Value sought;
  if (order == 3) {
    // A code of zero ends the search with the record unchanged.
    const Value v = WINCAMPO(Number{0, 5, 0}, "CODICE PAZIENTE", "CODICE", "99999");
    if (v.as_double() == 0) return true;
    // The five-digit entry is sought as a six-wide number, the key's width.
    sought = Number{v.as_double(), 6, 0};
  } else {
    const bool surname = order == 1;
    const Value v = WINCAMPO(std::string(25, ' '), surname ? "COGNOME PAZIENTE" : "NOME PAZIENTE",
                             surname ? "COGNOME" : "NOME");
    // Only the first ten characters, upper-cased, are sought, so a partial surname lands on the
    // first matching or next greater key.
    const std::string text = upper(v.as_text().substr(0, 10));
    if (XEMPTY(text)) return true;
    sought = text;
  }
  SEEKIN(sought, order, true);
  // A seek past the last key leaves eof, so the row held before the search is restored.
  if (a.eof()) (void)a.go_to(remembered);
  con::console().tone(900, 1);
  return true;
}

// Alt+F7: the patient's notes.
std::optional<bool> notes(TBrowse& b) {
  (void)act_on_row(b, RowHold::kIfFree,
                   [] { EDITMEMO(13, 9, 22, 74, "NOTE", std::string("MEMO")); });
  return true;
}

// A sub-screen of the patient; the browse comes back to its place.
std::optional<bool> open_screen(TBrowse& b, const std::function<void(long)>& screen) {
  (void)act_on_row(b, RowHold::kLook, [&screen] { screen(number(db::area(), "CRIF")); });
  return true;
}

TbKeyMethods key_methods() {
  TbKeyMethods methods = {{key::F2, MYAPPEND, "F2=Ins"},
                          {key::F3, MYDELETE, "F3=Can"},
                          {key::F4, MYFIND, "F4=Trova"},
                          {key::AltF7, notes, "AF7=NB"}};
  // The footer order of the patient's other screens.
  const std::pair<int, const char*> keys[] = {{key::F8, "F8=Privacy"},
                                              {key::F9, "F9=Scadenze"},
                                              {key::AltF9, "AF9=Anamesi"},
                                              {key::AltF8, "AF8=ModuliLaboratorio"},
                                              {key::AltF10, "AF10=Seleziona"}};
  const PatientScreens& s = patient_screens();
  const std::function<void(long)>* screens[] = {&s.privacy, &s.due_dates, &s.anamnesis,
                                                &s.laboratory, &s.quotes};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    // keys[i] pairs with screens[i]. An unset callback drops both its key and its footer text, and
    // each lambda holds its own copy taken here.
    if (!*screens[i]) continue;
    methods.push_back({keys[i].first,
                       [screen = *screens[i]](TBrowse& b) { return open_screen(b, screen); },
                       keys[i].second});
  }
  return methods;
}

}  // namespace

// A single instance, returned by reference so callers can fill its callbacks; key_methods reads
// them when a browse is built.
PatientScreens& patient_screens() {
  static PatientScreens screens;
  return screens;
}

void paint_patient_labels(const WinRecord& w) {
  WINSAY(w, 1, 2, "COGNOME", kLabelColour);
  WINSAY(w, 1, 68, "crif", kLabelColour);
  WINSAY(w, 2, 2, "NOME", kLabelColour);
  WINSAY(w, 3, 2, "DATA NASCITA", kLabelColour);
  WINSAY(w, 4, 2, "TELEFONO", kLabelColour);
  // Row 5 divides the panel from the browse, which starts at w.top + 6.
  WINLINE(w, 5);
}

bool CLI_TAB() {
  ROUTINE("CLI_TAB");
  BrowseTable ccli("CCLI", 1);
  // A table that cannot be opened returns false, unlike CLI_PRT.
  if (!ccli.ok()) return false;

  WinRecord w = WINOPEN(3, 0, MYMAXROW() - 3, MYMAXCOL() - 1,
                        {.title = "ANAGRAFICA PAZIENTI",
                         .frame_colour = "R/GR,GR/W",
                         .body_colour = "GR+/W,W/GR+",
                         .shadow = true,
                         .two_line_footer = true});
  paint_patient_labels(w);

  // The browse runs from just below the panel down to the window's footer.
  auto b = TBMAKE(columns(), w, w.top + 6, std::nullopt, WINFBOTTOM(w));
  TBORDER(*b, 1);
  TBTOP(*b);
  TBUDF(*b, [&w](TBrowse& browse) { draw_panel(w, browse); });
  TBACTIVATE(*b, key_methods());
  // Read before WINCLOSE: ending the browse with Esc reports not kept, any other key kept.
  const bool kept = con::console().last_key() != key::Esc;
  WINCLOSE(w);

  return ccli.finish(kept);
}

/*
 * Shows, edits and prints the payment schedule kept in SCAD. SCAD_TAB opens SCAD through
 * BrowseTable and builds a TBrowse under a panel that draw_panel refills with the settled row's
 * patient and note. With a patient it browses order 1 filtered by the six-place CRIF key; without
 * one it browses order 2 over all rows. F2, F3 and F8 lead to MYAPPEND (NEWSCAD or NUOVOPIANO),
 * MYDELETE (a delete confirmed under the row's lock) and MYPRT (SCAD_PRT). SCAD_PRT walks SCAD in
 * the same order, from the patient's seek or the top, and passes list_line rows to a PageFrame,
 * while TableScope and KeptPlace give back the area, record and order.
 */
#include "followup/scad_tab.h"

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/lockrec.h"
#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/setup_m.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/str/dates.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "patients/cli_tab.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "settings/screen.h"

namespace {

constexpr const char* kLabelColour = "GR+/W,W/GR+";
constexpr const char* kValueColour = "N/W,N/BG";
constexpr const char* kMarkColour = "R/W,W/R";
constexpr int kPanelWidth = 52;  // from column 15 up to the "crif" label

// Width of each printed line; put_at writes up to position 130, which stays inside it.
constexpr int kLineWidth = 132;

// The CRIF key as text, six wide with no decimals, the form used both for the browse key value and
// for the seeks.
std::string six(long n) {
  return Number{static_cast<double>(n), 6, 0}.str();
}

using platform::core::fit;

// CRIF is stored as a number and is truncated to a long for lookups and comparisons.
long crif_of(pd::WorkArea& a) {
  return static_cast<long>(db::field(a, "CRIF").as_double());
}

// Whether the area stands on a due date; the empty row stands for none.
bool on_row(pd::WorkArea& a) {
  // A closed area, eof, or a record number outside 1..reccount all count as no row. The browse's
  // empty row then shows blanks instead of reading whatever record the area is on.
  if (!a.is_open() || a.eof()) return false;
  auto count = a.reccount();
  return count.ok() && a.recno() >= 1 && a.recno() <= count.value();
}

// The settled row's patient and note above the browse.
void draw_panel(const WinRecord& w, TBrowse& b) {
  // Makes the browse's area current, so db::area() below reads SCAD rather than the caller's area.
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const bool row = on_row(a);
  // With no row it asks DCCLI for crif 0 rather than reading the area.
  const PatientRecord p = DCCLI(row ? crif_of(a) : 0);
  auto text = [](const std::string& s) { return fit(print::printable(s), kPanelWidth); };
  WINSAY(w, 1, 15, text(p.cognome), kValueColour);
  WINSAY(w, 2, 15, text(p.nome), kValueColour);
  WINSAY(w, 3, 15, text(p.dnascita.text() + " " + p.lnascita), kValueColour);
  WINSAY(w, 4, 15, text(p.telefono), kValueColour);
  // Blanks are written on the empty row so that the previous row's CRIF is overwritten.
  WINSAY(w, 1, 73, row ? Number{static_cast<double>(crif_of(a)), 5, 0}.str() : std::string(5, ' '),
         kMarkColour);
  WINSAY(w, 6, 15, fit(print::printable(row ? db::field(a, "NOTE").as_text() : ""), 60),
         kMarkColour);
}

TbColumns columns() {
  TbColumn name{.heading = "COGNOME e NOME", .picture = "@S20"};
  // A computed column with no field behind it. On the empty row it gives 20 blanks so the column
  // keeps its width.
  name.data = [](const std::optional<Value>&) -> Value {
    pd::WorkArea& a = db::area();
    if (!on_row(a)) return std::string(20, ' ');
    return fit(print::printable(DCCLI(crif_of(a), 19).as_text()), 20);
  };
  // Field columns open to in-place editing. The DATA_INS and CRIF columns below are not marked
  // editable.
  auto cell = [](const char* heading, const char* name, const char* picture) {
    return TbColumn{.heading = heading, .field = name, .editable = true, .picture = picture};
  };
  return {name, cell("DATA;SCADENZA", "DATA", "@D"), cell("NOTE", "NOTE", "@S45"),
          cell("IMPORTO", "IMPORTO", "@9"),
          TbColumn{.heading = "DATA;INS", .footing = "Internal", .field = "DATA_INS"},
          // The field's six digits, as the registry shows them.
          TbColumn{.heading = "CRIF", .footing = "Internal", .field = "CRIF"}};
}

// F2: one due date, or a plan, for the patient of the screen.
std::optional<bool> MYAPPEND(TBrowse& b, const std::optional<long>& crif) {
  ROUTINE("MYAPPEND");
  // Without the edit right F2 only sounds the refusal.
  if (!TBEDITABLE(b)) {
    refuse();
    return false;
  }
  // Without a patient there is no CRIF to give a new row, so F2 over all patients only warns.
  if (!crif) {
    ALERT("ATTENZIONE: aggiungere le scadenze solo dall'anagrafica PAZIENTI");
    return false;
  }
  if (ALERT("Confermi aggiunta nuova SCADENZA", {"No", "Si"}) != 2) return false;
  // Only answer 1 adds a single due date. Any other answer, including Esc, opens the plan entry.
  if (ALERT("Aggiungi", {"Scadenza", "Piano_di_pagamento"}) == 1) {
    TbAreaScope scope(b);
    // The new row gets only the patient's CRIF, so its date, note and amount start empty.
    if (NEWSCAD([&] { (void)db::area().put("CRIF", Value(Number{double(*crif), 6, 0})); }))
      ALERT("aggiunta...");
  } else {
    TbAreaScope scope(b);
    NUOVOPIANO(*crif);
    // The plan's first instalment on the first row, the others under it.
    b.object().set_row_pos(1);
  }
  return true;
}

// F3: the highlighted due date, after a confirmation, under its lock.
std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  // The confirmation runs only while the row is locked. A row held elsewhere shows kRecordInUse
  // and stays. Answer 2 is "Si".
  if (!may_edit(b)) return false;
  (void)on_locked_row(b, kRecordInUse, [] {
    if (ALERT("Confermi cancellazione", {"No", "Si"}) == 2) LOCKBLKREC();
  });
  return true;
}

// F8: the list of the screen's due dates.
std::optional<bool> MYPRT(TBrowse& b, const std::optional<long>& crif) {
  ROUTINE("MYPRT");
  TbAreaScope scope(b);
  // SCAD_PRT gives back SCAD's record and order, so the browse keeps its row afterwards.
  SCAD_PRT(crif);
  return true;
}

// --- The printed list.

// Writes `text` from 1-based `position`.
void put_at(std::string& line, int position, const std::string& text) {
  // Replaces text.size() characters, so the line keeps its length as long as the text fits.
  line.replace(static_cast<std::size_t>(position - 1), text.size(), text);
}

std::vector<std::string> list_header() {
  std::string page = print::framed_line("", kLineWidth);
  put_at(page, 106, "-- scad_prt -");
  put_at(page, 121, "pagina ##");
  std::string titles = print::framed_line("\xB3 COGNOME NOME", kLineWidth);
  put_at(titles, 38, "DATA");
  put_at(titles, 51, "IMPORTO");
  put_at(titles, 59, "ANNOTAZIONI");
  put_at(titles, 127, "crif");
  return {print::rule_line(kLineWidth, '\xDA', '\xBF'),
          page,
          print::framed_line("\xB3 ELENCO SCADENZE PAZIENTI", kLineWidth),
          print::rule_line(kLineWidth, '\xC3', '\xB4'),
          titles,
          print::rule_line(kLineWidth, '\xC3', '\xB4')};
}

// The closing rule, followed by the data-protection notice.
std::vector<std::string> list_footer() {
  return {print::rule_line(kLineWidth, '\xC0', '\xD9'),
          " Dati raccolti nel rispetto degli artt. 11 e 23 del Dlg 196/2003"};
}

// The due date the area stands on: the date at 38-47, the amount at 47-57
// under its heading and the note from 59. The amount's first position is
// blank below a million, and the year's last digit keeps it; a larger
// amount takes it.
std::string list_line(pd::WorkArea& a) {
  // Traced: 100 formats as "    100,00" with a leading blank and goes at 48, ending at 57.
  // 1234567.89 fills all eleven places as "1234.567,89" and goes at 47, over the year's last
  // digit.
  const long crif = crif_of(a);
  std::string line = print::framed_line("", kLineWidth);
  put_at(line, 3, fit(print::printable(DCCLI(crif).nominativo), 34));
  put_at(line, 38, db::field(a, "DATA").as_date().format("dd-mm-yyyy"));
  const Value amount(Number{db::field(a, "IMPORTO").as_double(), 12, 2});
  const std::string shown = fit(con::transform(amount, "@EZ 9999,999.99"), 11);
  if (shown.front() == ' ')
    put_at(line, 48, shown.substr(1));
  else
    put_at(line, 47, shown);
  put_at(line, 59, fit(print::printable(db::field(a, "NOTE").as_text()), 60));
  // A CRIF over four digits shows as "****". For example, 12345 would not fit positions 127-130.
  put_at(line, 127, crif > 9999 ? "****" : Number{static_cast<double>(crif), 4, 0}.str());
  return line;
}

}  // namespace

bool SCAD_TAB(std::optional<long> crif) {
  ROUTINE("SCAD_TAB");
  // Order 1 holds the CRIF key used by the patient filter; order 2 is used over all patients.
  BrowseTable scad("SCAD", crif ? 1 : 2);
  // If SCAD cannot be opened, no window is drawn and the result is false.
  if (!scad.ok()) return false;

  WinRecord w = WINOPEN(2, 0, MYMAXROW(), MYMAXCOL() - 1,
                        {.title = "SCADENZIARTIO",
                         .frame_colour = "W/R,R/W",
                         .body_colour = "N/W,N/BG",
                         .shadow = true});
  paint_patient_labels(w);
  WINSAY(w, 6, 2, "NOTE", kLabelColour);
  WINLINE(w, 7);

  // The browse starts eight rows below the window top, under the panel and the rule on row 7.
  auto b = TBMAKE(columns(), w, w.top + 8, std::nullopt, WINFBOTTOM(w), std::nullopt,
                  "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG");
  TBEDITABLE(*b, EDITABLE());
  if (crif) {
    TBORDER(*b, 1);
    TBFILTRO(*b, true);
    // Key, key value and seek together keep the browse on rows whose six-place CRIF equals the
    // patient's.
    TBBKEY(*b, KeyAction::str("CRIF", 6));
    TBKEYVALUE(*b, Value(six(*crif)));
    TBBSEEK(*b, [](const Value& k, int o, bool soft) { return SEEKIN(k, o, soft); });
  } else {
    TBORDER(*b, 2);
  }
  TBTOP(*b);
  // Captures w by reference. This holds because w outlives TBACTIVATE and is closed only after it
  // returns.
  TBUDF(*b, [&w](TBrowse& browse) { draw_panel(w, browse); });
  TBACTIVATE(*b, {{key::F2, [crif](TBrowse& t) { return MYAPPEND(t, crif); }, "F2=Inserisce"},
                  {key::F3, MYDELETE, "F3=Cancella"},
                  {key::F8, [crif](TBrowse& t) { return MYPRT(t, crif); }, "F8=Stampa"}});
  // Read before WINCLOSE. An Esc exit makes BrowseTable::finish put back the record current on
  // entry.
  const bool kept = con::console().last_key() != key::Esc;
  WINCLOSE(w);

  return scad.finish(kept);
}

bool NUOVOPIANO(long crif) {
  ROUTINE("NUOVOPIANO");
  // Each field's width is set by its starting value and its picture below; the note holds 40
  // places.
  Value note(std::string(40, ' '));
  Value amount(Number{0, 8, 0});
  Value count(Number{0, 2, 0});
  Value months(Number{0, 1, 0});
  Value start(Date::today());
  const bool escaped =
      lib::get::input_values({&note, &amount, &count, &months, &start}, "Piano Pagamento",
                             {"Note", "Importo", "Nr.Rate", "Periodicita' mesi", "Data Inizio"},
                             {"@!", "99999999", "99", "9", "@D"});
  // The count is truncated. With 0 instalments, or after Esc, nothing is added, but "Ok" is still
  // shown.
  const long n = static_cast<long>(count.as_double());
  if (!escaped && n > 0) {
    // Each instalment in cents, rounded half away from zero; they need not add up.
    const long long cents = static_cast<long long>(amount.as_double()) * 100;
    const long long each = (2 * cents + n) / (2 * n);
    const int period = static_cast<int>(months.as_double());
    Date due = start.as_date();
    pd::WorkArea* scad = nullptr;
    std::uint32_t first = 0;
    // Each date comes from the previous one through ADDMTOD. With monthly steps 31-01 gives 29-02
    // and then 29-03, and period 0 keeps every instalment on the start date.
    for (long k = 1; k <= n; ++k) {
      std::uint32_t added = 0;
      // A refused instalment was reported by NEWSCAD; the plan goes on.
      const bool ok = NEWSCAD([&] {
        pd::WorkArea& s = db::area();
        scad = &s;
        added = s.recno();
        (void)s.put("CRIF", Value(Number{static_cast<double>(crif), 6, 0}));
        (void)s.put("DATA", Value(due));
        (void)s.put("NOTE", Value(std::to_string(k) + "º rata:"_cp + note.as_text()));
        (void)s.put("IMPORTO", Value(Number{static_cast<double>(each) / 100.0, 12, 2}));
      });
      // first stays 0 until an instalment is accepted, so a refused first one passes the job to
      // the next.
      if (ok && first == 0) first = added;
      due = ADDMTOD(Value(due), period);
    }
    // Returning to the first instalment lets MYAPPEND's row position 1 show the plan from its
    // start.
    if (scad != nullptr && first != 0) (void)scad->go_to(first);
  }
  ALERT("Ok");
  return true;
}

bool SCAD_PRT(std::optional<long> crif) {
  ROUTINE("SCAD_PRT");
  TableScope scope("SCAD");
  // If SCAD cannot be opened the call still answers true and prints nothing.
  if (!scope.ok()) return true;
  const KeptPlace kept("SCAD");
  pd::WorkArea& a = db::area();
  const int order = crif ? 1 : 2;
  (void)a.set_order(order);
  // The soft seek lands on the first row at or after the key. belongs() then checks the CRIF, so a
  // patient without rows gets only the message.
  if (crif)
    SEEKIN(Value(six(*crif)), order, true);
  else
    GOTOP();
  auto belongs = [&] { return on_row(a) && (!crif || crif_of(a) == *crif); };
  if (!belongs()) {
    ALERT("OPERAZIONE ILLECITA ... NON CI SONO DATI DA STAMPARE");
    return true;
  }
  WinRecord w =
      WINOPEN(10, 20, 20, 60, {.title = "STAMPA SCADENZIARIO", .footer = "Esc=Interrompe"});
  // If the device cannot be started the loop is skipped, but PRDEV "OFF" still runs.
  if (PRDEV("ON", SETDEV(), &w)) {
    // PC-8 symbol set, line-printer typeface.
    const std::string undo = SETPRINT("RESET,BEGINCOMPR", "\x1b(10U\x1b(s0T");
    print::PageFrame frame(list_header(), list_footer(), report_settings().maxline);
    bool interrupted = false;
    start_long_job();
    // Interruption is checked before each row, and the row read then is still printed; the loop
    // ends on the next test.
    while (belongs() && !interrupted) {
      interrupted = INTERRUZIONE();
      const std::string line = list_line(a);
      frame.line(line);
      WINPUSH(w, line);
      // SKIPIN returns 0 when it could not move, which is the end of the table.
      if (SKIPIN(1, order) == 0) break;
    }
    // The frame is told whether the run was interrupted, so an interrupted list is still closed
    // with its footer.
    frame.finish(interrupted);
    SETPRINT(undo);
  }
  PRDEV("OFF", std::nullopt, &w);
  return true;
}

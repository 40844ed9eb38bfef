/*
 * Shows one patient's quote headers (CINT) in an editable browse inside a window. A panel shows
 * the patient and the highlighted quote's operator and number, and the browse keys reach add,
 * delete, notes, billing identity, the quote menu and the optional print and chart screens.
 * PRE_TAB soft-seeks the patient on order 2, offers PRENEW when the patient has no quote and
 * editing is allowed, then opens the window, builds the columns and keeps the browse to the
 * patient's CRIF key until a leaving key. The optional screens live in the shared quote_screens
 * object, and their keys are added only when they are set. PRENEW copies the patient's identity,
 * the current quote's operator and the convention discount into a new header.
 */
#include "quotes/pre_tab.h"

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
#include "lib/db/records.h"
#include "lib/me/editmemo.h"
#include "lib/str/str.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/taxcode.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "quotes/quote_rows.h"

using namespace quotes;

namespace {

constexpr const char* kPanelColour = "B/W,W/B";

// Right-aligned in six (or five) places with no decimals: six(1) is five blanks and "1", the CRIF
// key form of order 2, and five(5) gives "    5" after "RIF:".
std::string six(long n) {
  return Number{static_cast<double>(n), 6, 0}.str();
}

std::string five(long n) {
  return Number{static_cast<double>(n), 5, 0}.str();
}

// Runs as the browse's user function after each move. It reads the CINT record only when the
// highlighted row is in scope and on a record, and otherwise blanks both values.
void draw_panel(const WinRecord& w, TBrowse& b) {
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const bool quote = b.in_scope() && on_record(a).has_value();
  const std::string ope = quote ? field(a, "COD_OPE").as_text() : std::string();
  // Blanked up to the "RIF:" label only, which stays.
  std::string description = shown(DCOPE(ope, 2).as_text());
  // From column 8, 51 characters end at column 58, before the "RIF:" label drawn at column 60.
  description.resize(51, ' ');
  WINSAY(w, 4, 8, description, "N/W,W/B");
  WINSAY(w, 4, 64, quote ? five(number(a, "RIF")) : std::string(5, ' '), kPanelColour);
}

// The fixed labels are drawn once per window. The surname is cut to 40 characters.
void draw_labels(const WinRecord& w, long crif) {
  const PatientRecord p = DCCLI(crif);
  WINSAY(w, 2, 3,
         "PAZIENTE: " + shown(trimmed(p.cognome)).substr(0, 40) + " " + shown(trimmed(p.nome)),
         kPanelColour);
  WINSAY(w, 3, 3, "NATO IL:  " + p.dnascita.text() + " A: " + shown(trimmed(p.lnascita)),
         kPanelColour);
  WINSAY(w, 3, 60, "CRIF:" + five(crif), kPanelColour);
  WINSAY(w, 4, 3, "OPE:", kPanelColour);
  WINSAY(w, 4, 60, "RIF:", kPanelColour);
  WINLINE(w, 5);
}

TbColumns columns() {
  // cell makes an editable field column with no confirmation. flag makes a read-only column whose
  // data ignores any input and returns the computed text.
  auto cell = [](const char* heading, const char* name, const char* picture) {
    return TbColumn{
        .heading = heading, .field = name, .editable = true, .picture = picture, .confirm = false};
  };
  auto flag = [](const char* heading, const char* footing, std::function<std::string()> text) {
    TbColumn c{.heading = heading, .footing = footing};
    c.data = [text = std::move(text)](const std::optional<Value>&) -> Value { return text(); };
    return c;
  };
  const auto memo_flag = [](const char* name) {
    // "SI" when the memo field has text, two blanks otherwise.
    return [name] { return field(db::area(), name).as_text().empty() ? "  " : "SI"; };
  };
  TbColumn printed{.heading = "DATA;STAMPA", .field = "DSTAMPA", .picture = "@D"};
  // Six digits: quote and patient numbers have outgrown four.
  TbColumn crif{.heading = "CRIF", .footing = "Internal", .field = "CRIF", .picture = "999999"};
  TbColumn rif{.heading = "RIF", .footing = "Internal", .field = "RIF", .picture = "999999"};
  return {flag("MEMO", "Alt+F7", memo_flag("MEMO")),
          cell("OPE", "COD_OPE", "!!"),
          cell("DATA;PREVENTIVO", "DPREVE", "@D"),
          flag("PIANIFICAZIONE;TERAPEUTICA", "Alt+F8", memo_flag("PIANIFICAZ")),
          cell("SCONTO", "SCONTO", ""),
          printed,
          flag("DATI;FISCALI", "Alt+F5",
               [] {
                 pd::WorkArea& a = db::area();
                 for (const char* name : {"INDIRIZZO", "CITTA", "CAP", "SP"}) {
                   if (XEMPTY(field(a, name))) return std::string(8, ' ');
                 }
                 return std::string("COMPLETI");
               }),
          crif,
          rif,
          cell("nr.;Soll;eciti", "CNTSOLLECI", ""),
          cell("data;Soll;eciti", "DPRSOLLECI", ""),
          [&] {
            // Built in place to attach the tax code check; VALCF only warns, so a doubtful code is
            // still accepted.
            TbColumn cf = cell("COD.FISCALE;P.IVA", "CF", "");
            cf.valid = VALCF;
            return cf;
          }()};
}

std::optional<bool> add_quote(TBrowse& b) {
  ROUTINE("MYAPPEND");
  // Without the edit right F2 only sounds the refusal tone.
  if (!TBEDITABLE(b)) {
    refuse();
    return false;
  }
  TbAreaScope scope(b);
  PRENEW();
  return true;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  // The deletion runs under the quote's row lock, with kRecordInUse as the message when another
  // holder has it.
  if (!may_edit(b)) return false;
  bool deleted = false;
  (void)on_locked_row(b, kRecordInUse, [&deleted] { deleted = delete_current_quote(); });
  // A deleted quote left the scope: back to the patient's first one.
  TbAreaScope scope(b);
  // After a deletion the cursor returns to the first of the patient's quotes when the row left the
  // scope or is marked deleted.
  if (deleted && (!b.in_scope() || db::area().deleted())) TBTOP(b);
  return true;
}

void memo_window(const char* title, const char* name) {
  // The notes window accepts changes only with the edit right.
  EDITMEMO(13, 9, 22, 74, title, std::string(name), EDITABLE(),
           {.frame_colour = "GR+/W,W/GR+", .body_colour = "N/W,N/BG"});
}

TbKeyMethods key_methods() {
  const QuoteScreens& s = quote_screens();
  // The on_current_row actions do nothing but refuse on the empty row of a patient without quotes,
  // as the tests of these keys show.
  TbKeyMethods methods = {
      {key::F2, add_quote, "F2=Ins"},
      {key::F3, MYDELETE, "F3=Can"},
      on_current_row(key::AltF5, "AF5=Fiscali", [](TBrowse&) { PREFISCALI(); })};
  // Each optional key appears only when its screen was set at start-up.
  if (s.print) {
    methods.push_back(on_current_row(
        key::AltF6, "AF6=Stp", [](TBrowse&) { quote_screens().print(number(db::area(), "RIF")); }));
  }
  methods.push_back(on_current_row(key::AltF7, "AF7=Note",
                                   [](TBrowse&) { memo_window("NOTE PREVENTIVO", "MEMO"); }));
  methods.push_back(on_current_row(key::AltF8, "AF8=Pian", [](TBrowse&) {
    memo_window("PIANIFICAZIONE TERAPEUTICA", "PIANIFICAZ");
  }));
  methods.push_back(on_current_row(
      // The menu takes the quote's lock for each choice, as long as it runs.
      key::AltF10, "AF10=Opz", [](TBrowse&) { PREMENU(); }, RowHold::kLook));
  if (s.chart) {
    methods.push_back(on_current_row(
        key::ShiftF10, "SF10=Prev",
        [](TBrowse&) { quote_screens().chart(number(db::area(), "RIF")); }, RowHold::kLook));
  }
  return methods;
}

}  // namespace

QuoteScreens& quote_screens() {
  // A single function-local instance shared by the whole program; the tests reset it in TearDown.
  static QuoteScreens screens;
  return screens;
}

bool PRE_TAB(long crif) {
  ROUTINE("PRE_TAB");
  // Order 2 is the CRIF order that the key below is built for. If the table cannot be opened, the
  // browse does not run.
  BrowseTable cint("CINT", 2);
  if (!cint.ok()) return false;
  pd::WorkArea& a = cint.area();
  const std::string key = six(crif);

  // A patient without quotes is offered one before the browse shows.
  SEEKIN(Value(key), 2, true);
  if ((a.eof() || number(a, "CRIF") != crif) && EDITABLE()) PRENEW();

  WinRecord w = WINOPEN(3, 0, MYMAXROW() - 3, MYMAXCOL() - 1,
                        {.title = "PREVENTIVI PAZIENTE",
                         .frame_colour = "W/B,B/W",
                         .body_colour = "B/W,W/B",
                         .shadow = true,
                         .two_line_footer = true});
  draw_labels(w, crif);
  auto b = TBMAKE(columns(), w, w.top + 6, std::nullopt, WINFBOTTOM(w), std::nullopt,
                  "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG");
  TBEDITABLE(*b, EDITABLE());
  TBORDER(*b, 2);
  // Keeps the browse to the rows whose six-character CRIF key equals this patient's.
  keep_to_key(*b, KeyAction::str("CRIF", 6), Value(key));
  TBUDF(*b, [&w](TBrowse& browse) { draw_panel(w, browse); });
  TBACTIVATE(*b, key_methods());
  // Esc discards, and any other leaving key keeps the highlighted quote; finish then restores or
  // keeps the CINT position.
  const bool kept = con::console().last_key() != key::Esc;
  WINCLOSE(w);

  return cint.finish(kept);
}

bool PRENEW() {
  ROUTINE("PRENEW");
  TableScope cint("CINT");
  if (!cint.ok()) return true;
  pd::WorkArea& a = db::area();
  // Kept so that a refusal or a failed add puts CINT back on the record it was on.
  const std::uint32_t previous = a.recno();
  // Choice 2 is "Si"; Enter on the first choice, or Esc, refuses.
  if (ALERT("Creo nuova cartelle clinica", {"No", "Si"}) != 2) {
    ALERT("IMPOSSIBILE CREARE NUOVA CARTELLA");
    (void)a.go_to(previous);
    return true;
  }
  Fields identity;
  long crif = 0;
  long arif = 0;
  {
    TableScope ccli("CCLI");
    if (ccli.ok()) {
      pd::WorkArea& p = db::area();
      if (on_record(p)) {
        crif = number(p, "CRIF");
        arif = number(p, "ARIF");
        for (const char* name :
             {"TITOLO", "COGNOME", "NOME", "INDIRIZZO", "CITTA", "CAP", "SP", "CF", "NAZI"}) {
          identity.emplace_back(name, field(p, name));
        }
      }
    }
  }
  // The operator of the patient's quote under the cursor; a patient without
  // quotes may leave CINT on another patient's quote, whose operator is not his.
  const bool own = on_record(a) && !a.deleted() && number(a, "CRIF") == crif;
  const std::string ope = own ? field(a, "COD_OPE").as_text() : std::string();
  double discount = 0;
  // ARIF 0 means no convention, so there is no alert and the discount stays 0.
  if (arif != 0) {
    const ConventionRecord conv = DCONV(arif);
    discount = conv.sconto;
    ALERT("Attenzione la Convenzione:;" + shown(trimmed(conv.descr)) + ";prevede uno sconto del " +
          Number{discount, 5, 2}.str() + " %");
  }
  const bool added = NEWCINT([&] {
    pd::WorkArea& n = db::area();
    (void)n.put("CRIF", Value(Number{static_cast<double>(crif), 6, 0}));
    (void)n.put("SCONTO", Value(Number{discount, 5, 2}));
    (void)n.put("DPREVE", Value(Date::today()));
    (void)n.put("COD_OPE", Value(ope));
    // The identity fields are written after the fixed ones.
    for (const auto& [name, value] : identity) (void)n.put(name, value);
    (void)n.put("MEMO", Value(std::string()));
  });
  if (added) {
    ALERT("NUOVA CARTELLA CREATA, CONTROLLARE DATI FISCALI FISCALI E CAMPO MEMO CARTELLA");
  } else {
    ALERT("IMPOSSIBILE CREARE NUOVA CARTELLA");
    (void)a.go_to(previous);
  }
  return true;
}

bool VALCF(const Value& cf) {
  ROUTINE("VALCF");
  // Always true: a tax code that fails CHKCF only raises a warning.
  if (!CHKCF(cf.as_text())) ALERT("attenzione verificare esattezza codice fiscale");
  return true;
}

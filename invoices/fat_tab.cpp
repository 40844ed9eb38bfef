/*
 * Lists invoices from the CFAT table in two text-mode browses. FAT_TAB shows the rows whose RIF
 * matches one quote and offers insert, edit, delete, print, PDF, XML and subject-rebuild keys.
 * FATTURE shows every patient's invoices with printing, read-only memos and XML only. Both build
 * their columns, open a window and pass it to run_browse, which draws a rule under a panel that
 * VISUALIZZA repaints from the current row's quote, patient and operator lookups. After a print,
 * the XML step uses XML_NEW for FP series and MAKEXMLPA for the others.
 */
#include "invoices/fat_tab.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/lockrec.h"
#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "einvoice/fatturapa.h"
#include "einvoice/pa.h"
#include "invoices/fat_pdf.h"
#include "invoices/fat_prt.h"
#include "invoices/fattins.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/me/editmemo.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "platform/core/value.h"
#include "print/codes.h"
#include "quotes/figures.h"
#include "quotes/quote_rows.h"

using platform::core::Memo;
using platform::core::upper;
using namespace quotes;

namespace {

// Frame and panel colour pair used for every line VISUALIZZA writes.
constexpr const char* kPanelColour = "GR+/W,W/GR+";
// Colour pairs for both browses; red_rule chooses pairs 7 and 8 or pairs 1 and 2 of this list.
constexpr const char* kBrowseColours = "N/W,N/BG,B/W,B/BG,B/W,B/BG,R/W,R/BG";

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}

using platform::core::fit;

// Wraps a whole number as a Number of the given width with no decimals, which is the form the CINT
// seek and the key filter use for RIF at width 6.
Value number_value(long n, int width) {
  return Value(Number{static_cast<double>(n), width, 0});
}

// Ignores its argument and reads FLG_NO730 on the currently selected area, so the colour follows
// whichever record the browse has current when it paints. A trimmed, upper-cased "S" gives pairs 7
// and 8; anything else, including blank, gives 1 and 2.
lib::tb::ColourPairs red_rule(const Value&) {
  return upper(trimmed(field(db::area(), "FLG_NO730").as_text())) == "S"
             ? lib::tb::ColourPairs{7, 8}
             : lib::tb::ColourPairs{1, 2};
}

// Builds a read-only column that shows "SI" when the named memo field of the current record holds
// text and two blanks when it is empty, so the memo text itself never fills the grid.
TbColumn flag_column(const char* heading, const char* footing, const char* memo) {
  TbColumn c{.heading = heading, .footing = footing};
  c.data = [memo](const std::optional<Value>&) -> Value {
    return field(db::area(), memo).as_text().empty() ? "  " : "SI";
  };
  return c;
}

// Accepts only a blank, "S" or "N" after trimming.
bool valid_730(const Value& v) {
  const std::string flag = trimmed(v.as_text());
  return flag.empty() || flag == "S" || flag == "N";
}

// Columns for one quote's invoices. Every column built by col takes red_rule, and so does the
// subject column, while the last four literal columns keep the default colour. The editable fields
// are the 730 flag, COD_OPE and DATASTAMPA.
TbColumns quote_columns() {
  auto col = [](const char* heading, const char* name, const char* picture, bool editable = false,
                const char* footing = "") {
    TbColumn c{.heading = heading,
               .footing = footing,
               .field = name,
               .editable = editable,
               .picture = picture};
    c.colour = red_rule;
    return c;
  };
  TbColumn flag = col("FLG;730", "FLG_NO730", "!", true, "S=Invio/N=No");
  flag.valid = valid_730;
  TbColumn subject = flag_column("OGGETTO", "Alt+F8", "OGGETTO");
  subject.colour = red_rule;
  return {col("NUMERO;FATTURA", "NUMERO", "9999"),
          col("TIPO", "TIPO", "!", false, "ASZN"),
          col("VERS;IONE", "VERSIONEPA", "!", false, "PA"),
          col("COD;OPE", "COD_OPE", "99", true),
          col("DATA;FATTURA", "DEMISS", "@D"),
          flag,
          col("   IMPORTO", "IMPORTO", "@EZ 999,999.99"),
          col("    SCONTO", "SCONTO", "@EZ 999,999.99"),
          col("MODALITA' PAGAMENTO", "MPAG", ""),
          subject,
          flag_column("MEMO", "Alt+F7", "MEMO"),
          {.heading = "CONTA;COPIE", .field = "COPIE", .picture = "99"},
          {.heading = "DATA;STAMPA", .field = "DATASTAMPA", .editable = true},
          {.heading = "rif", .footing = "Internal", .field = "RIF"},
          {.heading = "frif", .footing = "Internal", .field = "FRIF"}};
}

// Columns for all patients. Only TIPO and VERSIONE take red_rule here, the editable fields are RA,
// BOLLO and DATASTAMPA, and FRIF is not shown.
TbColumns all_columns() {
  auto col = [](const char* heading, const char* name, const char* picture, bool editable = false,
                const char* footing = "") {
    return TbColumn{.heading = heading,
                    .footing = footing,
                    .field = name,
                    .editable = editable,
                    .picture = picture};
  };
  TbColumn tipo = col("TIPO", "TIPO", "!", false, "ASZN");
  tipo.colour = red_rule;
  TbColumn series = col("VERSIONE", "VERSIONEPA", "!");
  series.colour = red_rule;
  return {col("NUMERO;FATTURA", "NUMERO", "9999"),
          col("DATA;FATTURA", "DEMISS", "@D"),
          col("   IMPORTO", "IMPORTO", "@EZ 999,999.99"),
          col("    SCONTO", "SCONTO", "@EZ 999,999.99"),
          tipo,
          series,
          col("MODALITA' PAGAMENTO", "MPAG", ""),
          col("RIT.;ACCO.", "RA", "", true),
          col("BOLLO", "BOLLO", "", true),
          flag_column("OGGETTO", "Alt+F8", "OGGETTO"),
          flag_column("MEMO", "Alt+F7", "MEMO"),
          col("CONTA;COPIE", "COPIE", "99"),
          col("DATA;STAMPA", "DATASTAMPA", "", true),
          col("RIF", "RIF", "9999", false, "Internal")};
}

// Opens EDITMEMO over the fixed area of rows 13 to 22 and columns 10 to 68, on the named memo
// field of the current record; when edit is false the memo is shown read-only.
void memo_window(const char* title, const char* name, bool edit) {
  EDITMEMO(13, 10, 22, 68, title, std::string(name), edit,
           {.frame_colour = "GR+/W,W/GR+", .body_colour = "N/W,N/BG"});
}

// The window, the panel rule and the browse below it; the key loop; the
// entry position back on Esc.
bool run_browse(const WinRecord& w, std::unique_ptr<TBrowse> b, const TbKeyMethods& methods) {
  WINLINE(w, 9);
  // The callback runs inside the browse's area scope, so VISUALIZZA reads the row under the cursor
  // and the panel follows each move.
  TBUDF(*b, [&w](TBrowse& browse) {
    TbAreaScope scope(browse);
    VISUALIZZA(w);
  });
  TBACTIVATE(*b, methods);
  // Any key other than Esc that ended TBACTIVATE counts as kept.
  const bool kept = con::console().last_key() != key::Esc;
  WINCLOSE(w);
  return kept;
}

// The XML step after an invoice is saved or printed.
void xml_after_print(long frif, const std::string& series) {
  // A series whose upper-cased form starts with FP goes to XML_NEW. Any other series goes to
  // MAKEXMLPA with false, whereas XML() passes true.
  if (upper(series).starts_with("FP"))
    (void)XML_NEW(frif);
  else
    (void)MAKEXMLPA(frif, false);
}

}  // namespace

namespace invoices {

// Builds the subject text for quote rif as a 56-column table: a rule of byte 0xC4, a heading, one
// line per worked item in IDX order, a closing rule, and a warning line when the items do not add
// up to amount.
SubjectTable subject_table(long rif, Money amount) {
  SubjectTable t;
  const std::string rule = std::string(56, '\xC4') + "\r\n";
  t.text = rule + "N. DESCRIZIONE                                   IMPORTO\r\n" + rule;
  struct Row {
    long idx;
    std::string line;
    Money amount;
  };
  std::vector<Row> rows;
  for_each_worked_item(rif, [&](pd::WorkArea& a) {
    const long idx = number(a, "IDX");
    const Money price = Money::from_double(field(a, "PREZZO").as_double());
    std::string line = blanks(56);
    Money value = price;
    // Items with IDX above 256 carry a quantity, which is printed at position 1 and multiplies the
    // price. For example, price 12.50 with NUMERO 3 gives 1250 × 3 = 3750 cents, shown as 37.50.
    // Other items show no quantity and keep the plain price.
    if (idx > 256) {
      const long n = number(a, "NUMERO");
      line = AUTOSTUFF(line, 1, con::transform(number_value(n, 2), "99"));
      value = Money::from_cents(price.cents() * n);
    }
    const std::string descr = shown(DCTAR(field(a, "COD_TAR").as_text()).descr);
    // The description is cut to 42 characters at position 4 and the amount goes at position 44, so
    // each line stays within the 56 columns of the rule.
    line = AUTOSTUFF(line, 4, Value(descr), 42);
    line = AUTOSTUFF(line, 44, con::transform(Value(value), "@EZ 999,999.99"));
    rows.push_back({idx, line, value});
  });
  // Items arrive in whatever order for_each_worked_item yields; sorting by IDX fixes the order of
  // the listing.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.idx < b.idx; });
  Money sum;
  for (const Row& r : rows) {
    t.text += r.line + "\r\n";
    sum += r.amount;
  }
  t.text += rule;
  // The comparison is done in whole cents, so an amount from a double cannot miss by a fraction.
  // The caller also learns of a mismatch through differs.
  if (sum.cents() != amount.cents()) {
    t.differs = true;
    t.text += "ATTENZIONE: Controllare la somma degli importi delle descrizioni\r\n";
  }
  return t;
}

}  // namespace invoices

void VISUALIZZA(const WinRecord& w) {
  ROUTINE("VISUALIZZA");
  pd::WorkArea& a = db::area();
  const bool on = on_record(a).has_value();
  const long rif = on ? number(a, "RIF") : 0;
  const QuoteRecord q = on ? DCINT(rif) : QuoteRecord{};
  const PatientRecord p = on ? DCCLI(q.crif) : PatientRecord{};
  const Date demiss = on ? field(a, "DEMISS").as_date() : Date();
  const auto name = [](const std::string& surname, const std::string& first) {
    // Joins surname and first name and fits the result to 40 characters, so a long name cannot run
    // into the next field.
    return fit(shown(trimmed(surname) + " " + trimmed(first)), 40);
  };
  WINSAY(w, 2, -3, "PAZIENTE:" + blanks(7) + name(p.cognome, p.nome), kPanelColour);
  WINSAY(w, 3, -3, "NATO IL:" + blanks(8) + p.dnascita.text() + " A: " + shown(p.lnascita),
         kPanelColour);
  WINSAY(w, 4, -3, "PREVENTIVO DEL: " + q.dpreve.text() + " STAMPATO IL: " + q.dstampa.text(),
         kPanelColour);
  WINSAY(w, 4, 62, "RIF:" + Number{static_cast<double>(q.rif), 5, 0}.str(), kPanelColour);
  WINSAY(w, 5, -3,
         "FATTURA N:" + Number{static_cast<double>(on ? number(a, "NUMERO") : 0), 4, 0}.str() +
             " DEL: " + demiss.text() +
             " STAMPATO IL: " + (on ? field(a, "DATASTAMPA").as_date() : Date()).text(),
         kPanelColour);
  WINSAY(w, 6, -3, "FATTURARE A:" + blanks(4) + name(q.cognome, q.nome), kPanelColour);
  const std::string ope = on ? shown(field(a, "COD_OPE").as_text()) : std::string();
  WINSAY(w, 7, -3, ope, kPanelColour);
  WINSAY(w, 7, 8, shown(DCOPE(ope).descr), kPanelColour);
  const std::string warning = "ATTENZIONE: data fattura inferiore a data preventivo";
  // The warning is shown only when the invoice has a date earlier than the quote date. Otherwise,
  // blanks of the same length overwrite any warning left by an earlier row.
  const bool early = on && !demiss.empty() && demiss < q.dpreve;
  WINSAY(w, 8, 3, early ? warning : blanks(warning.size()), "R/W,W/R");
}

// Makes the electronic invoice for the current row and does nothing when there is no current
// record; it returns true in every case.
bool XML() {
  ROUTINE("XML");
  pd::WorkArea& a = db::area();
  if (!on_record(a)) return true;
  const long frif = number(a, "FRIF");
  if (upper(field(a, "VERSIONEPA").as_text()).starts_with("FP"))
    (void)XML_NEW(frif);
  else
    (void)MAKEXMLPA(frif, true);
  return true;
}

// Prints the current invoice from the all-patients list. It first positions CINT on the invoice's
// quote and CCLI on its patient, then prints with mode, runs the XML step, and finally returns
// both tables to the records they had before.
bool MYFAT_PRT(int mode) {
  ROUTINE("MYFAT_PRT");
  pd::WorkArea& a = db::area();
  if (!on_record(a)) return true;
  // FRIF, RIF and the series are copied here because, inside the table scopes below, db::area()
  // refers to CINT or CCLI rather than the invoice.
  const long frif = number(a, "FRIF");
  const long rif = number(a, "RIF");
  const std::string series = field(a, "VERSIONEPA").as_text();
  std::optional<std::uint32_t> cint_entry, ccli_entry;
  long crif = 0;
  {
    TableScope cint("CINT");
    if (cint.ok()) {
      cint_entry = db::area().recno();
      // Order 1 is switched in only for the RIF seek and the previous order is restored at once;
      // the record stays on the quote that was found.
      const std::string order = SETORDER(1);
      SEEKIN(number_value(rif, 6), 1);
      crif = number(db::area(), "CRIF");
      SETORDER(order);
    }
  }
  {
    TableScope ccli("CCLI");
    if (ccli.ok()) ccli_entry = db::area().recno();
  }
  (void)SEEKCCLI(crif);
  FAT_PRT(mode);
  xml_after_print(frif, series);
  {
    TableScope ccli("CCLI");
    // Each table goes back to its saved record only if its scope opened and a position was saved
    // before printing.
    if (ccli.ok() && ccli_entry) (void)db::area().go_to(*ccli_entry);
  }
  {
    TableScope cint("CINT");
    if (cint.ok() && cint_entry) (void)db::area().go_to(*cint_entry);
  }
  return true;
}

// Deletes the current invoice after two confirmations, only when may_edit allows it and the row
// can be locked. An invoice for which invoice_sent reports true is refused. Returns true in every
// case.
bool MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  if (!may_edit(b)) return true;
  (void)on_locked_row(b, kRecordInUse, [&b] {
    pd::WorkArea& a = db::area();
    if (invoice_sent(number(a, "FRIF"))) {
      // What the exchange system has is kept, as for a quote.
      ALERT("ERRORE: impossibile cancellare una riga se esiste IdSdI o Esito");
      return;
    }
    if (ALERT("Confermi cancellazione fattura", {"No", "Si"}) != 2) return;
    if (ALERT("Ri-confermi cancellazione fattura", {"No", "Si"}) != 2) return;
    // The browse's area is selected before LOCKBLKREC so that the call acts on the invoice table.
    db::workspace().select(b.area_number());
    (void)LOCKBLKREC(1);
    // When the row is no longer in the key scope or is marked deleted, the cursor moves to the
    // top.
    if (!b.in_scope() || a.deleted()) TBTOP(b);
  });
  return true;
}

// After confirmation, rebuilds the OGGETTO memo from the quote's worked items and then opens it.
// Only an editable browse rewrites the memo; otherwise the existing text is just shown.
bool MYGET_OGGETTO(TBrowse& b) {
  ROUTINE("MYGET_OGGETTO");
  (void)act_on_row(b, RowHold::kIfFree, [&b] {
    if (ALERT("ATTENZIONE: Confermi la ridefinizione dell'OGGETTO per la fattura;in base alle "
              "operazioni effettuate ?",
              {"No", "Si"}) != 2)
      return;
    db::workspace().select(b.area_number());
    pd::WorkArea& a = db::area();
    if (TBEDITABLE(b)) {
      // Compares the invoice's IMPORTO with the sum of the item amounts.
      const invoices::SubjectTable t = invoices::subject_table(
          number(a, "RIF"), Money::from_double(field(a, "IMPORTO").as_double()));
      if (t.differs)
        ALERT("ATTENZIONE: la somma degli importi NON coincide con il totale della FATTURA");
      // The browse's area is selected again after subject_table and the alert, so that the store
      // goes to the invoice row.
      db::workspace().select(b.area_number());
      // Another workstation holding the invoice keeps its subject; one that
      // could not be saved is told in the error box.
      if (a.is_locked(a.recno()) && db::store(a, "OGGETTO", Value(Memo{t.text})))
        (void)db::commit(a);
    }
    memo_window("OGGETTO", "OGGETTO", TBEDITABLE(b));
  });
  return true;
}

// Lists the invoices of quote rif in CFAT order 2, limited to rows whose RIF equals rif. Returns
// false when CFAT cannot be opened; otherwise it returns cfat.finish applied to whether the browse
// ended without Esc.
bool FAT_TAB(long rif) {
  ROUTINE("FAT_TAB");
  // An invoice whose workstation died with its form open is not listed.
  DROPDEADCFAT();
  BrowseTable cfat("CFAT", 2);
  if (!cfat.ok()) return false;
  WinRecord w = WINOPEN(4, 0, MYMAXROW() - 2, MYMAXCOL() - 1,
                        {.title = "FATTURE",
                         .frame_colour = "W/R,R/W",
                         .body_colour = "N/W,N/BG",
                         .shadow = true,
                         .two_line_footer = true});
  auto b = TBMAKE(quote_columns(), w, w.top + 10, std::nullopt, WINFBOTTOM(w), std::nullopt,
                  kBrowseColours);
  TBEDITABLE(*b, EDITABLE());
  TBORDER(*b, 2);
  // RIF is given width 6, the same form MYFAT_PRT uses for its CINT seek.
  keep_to_key(*b, KeyAction::field("RIF"), number_value(rif, 6));
  b->object().set_row_pos(4);

  // The print and PDF keys hold the row with RowHold::kLocked while they run. AltF2 runs
  // FATTINS(true) inside the browse's area scope and returns true.
  const TbKeyMethods methods = {
      on_current_row(key::F2, "F2=Mod", [](TBrowse&) { FATTINS(false); }),
      {key::AltF2,
       [](TBrowse& browse) -> std::optional<bool> {
         TbAreaScope scope(browse);
         FATTINS(true);
         return true;
       },
       "AF2=Ins"},
      {key::F3, [](TBrowse& browse) -> std::optional<bool> { return MYDELETE(browse); }, "F3=Can"},
      on_current_row(key::AltF6, "AF6=Stp", [](TBrowse&) { FAT_PRT(0); },
                     RowHold::kLocked),
      on_current_row(key::CtrlF6, "CF6=Stp_con_voci", [](TBrowse&) { FAT_PRT(1); },
                     RowHold::kLocked),
      on_current_row(key::ShiftF6, "SF6=PDF", [](TBrowse&) { FAT_PDF(); },
                     RowHold::kLocked),
      on_current_row(key::AltF7, "AF7=Note",
                     [](TBrowse& browse) { memo_window("NOTE", "MEMO", TBEDITABLE(browse)); }),
      on_current_row(
          key::AltF8, "AF8=Oggetto",
          [](TBrowse& browse) { memo_window("OGGETTO", "OGGETTO", TBEDITABLE(browse)); }),
      {key::CtrlF8, [](TBrowse& browse) -> std::optional<bool> { return MYGET_OGGETTO(browse); },
       "CF8=Defin_Oggetto"},
      on_current_row(key::F11, "F11=FattElettr/XML", [](TBrowse&) { XML(); }),
  };
  return cfat.finish(run_browse(w, std::move(b), methods));
}

// Lists every invoice in CFAT order 3 with printing, read-only memos and XML only. Prints go
// through MYFAT_PRT, which finds the quote and patient for each row.
bool FATTURE() {
  ROUTINE("FATTURE");
  // An invoice whose workstation died with its form open is not listed.
  DROPDEADCFAT();
  BrowseTable cfat("CFAT", 3);
  if (!cfat.ok()) return false;
  WinRecord w = WINOPEN(1, 0, MYMAXROW() - 2, MYMAXCOL() - 3,
                        {.title = "FATTURE DI TUTTI I PAZIENTI",
                         .frame_colour = "W/R,R/W",
                         .body_colour = "N/W,N/BG",
                         .shadow = true,
                         .two_line_footer = true});
  auto b = TBMAKE(all_columns(), w, w.top + 10, std::nullopt, WINFBOTTOM(w), std::nullopt,
                  kBrowseColours);
  TBEDITABLE(*b, EDITABLE());
  TBORDER(*b, 3);
  // Opens on the last row in order 3, with the cursor placed on the eighth row of the browse.
  TBBOTTOM(*b);
  b->object().set_row_pos(8);

  const TbKeyMethods methods = {
      on_current_row(key::AltF6, "AF6=Stampa", [](TBrowse&) { MYFAT_PRT(0); },
                     RowHold::kLocked),
      on_current_row(key::CtrlF6, "CF6=Stampa_con_voci", [](TBrowse&) { MYFAT_PRT(1); },
                     RowHold::kLocked),
      on_current_row(key::AltF7, "AF7=Note", [](TBrowse&) { memo_window("NOTE", "MEMO", false); }),
      on_current_row(key::AltF8, "AF8=Ogge",
                     [](TBrowse&) { memo_window("OGGETTO", "OGGETTO", false); }),
      on_current_row(key::F11, "F11=FattElettr/XML", [](TBrowse&) { XML(); }),
  };
  return cfat.finish(run_browse(w, std::move(b), methods));
}

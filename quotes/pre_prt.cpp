/*
 * Prints a quote document: the current CINT quote of the current CCLI patient, with an optional
 * letterhead, a chart grid of the items, one line per item with or without amounts, the total, the
 * convention and a closing block of notes, post-scriptum and consent. The settings record is read
 * again each time it is needed, through read_settings. PRE_PRT opens a job window and runs
 * print_quote. print_quote asks its questions, then stores today as the quote's print date under a
 * record lock. Only after that does it read the quote's number, dates and memo. It builds the page
 * from quote_items, chart_lines and item_text, then restores the printer settings and closes the
 * job.
 */
#include "quotes/pre_prt.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/names.h"
#include "platform/core/textlines.h"
#include "platform/core/value.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/prdev.h"
#include "quotes/figures.h"
#include "quotes/quote_rows.h"
#include "settings/screen.h"

using namespace quotes;

namespace {

// kBodyWidth is the width of the item lines and the rule; kBlockWidth is the width each
// closing-block line is padded to.
constexpr double kQuoteLockWait = 1;
constexpr int kBodyWidth = 77;
constexpr int kBlockWidth = 120;

const std::string kP10(kPitch10);
const std::string kP15(kPitch15);

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// A rule of 77 box-drawing characters, converted by the _cp literal like the chart strings.
std::string rule() {
  std::string r;
  for (int i = 0; i < kBodyWidth; ++i) r += "─"_cp.str();
  return r;
}

// Formats money with the picture "@EZ 99,999.99"; the quote uses it for unit prices, line amounts
// and the total.
std::string amount(Money m) {
  return con::transform(Value(m), "@EZ 99,999.99");
}

// What the quote documents take from the settings record.
struct QuoteSettings {
  std::array<std::string, 7> sender;  // M1-M7
  std::array<std::string, 8> rows;    // CC1-CC8
  std::string postscript;             // PSPREV
};

// When there is no settings record, every sender line, row label and the post-scriptum stay empty.
QuoteSettings read_settings() {
  QuoteSettings s;
  const SettingsRecord csetup;
  if (!csetup.found()) return s;
  pd::WorkArea& a = csetup.area();
  // Fills sender from the fields M1 to M7 and rows from CC1 to CC8, each passed through
  // print::printable.
  db::numbered_texts(a, "M", 1, s.sender, print::printable);
  db::numbered_texts(a, "CC", 1, s.rows, print::printable);
  s.postscript = field(a, "PSPREV").as_text();
  return s;
}

using platform::core::lower;
using platform::core::upper;

using platform::core::put_text;

// The grid lines of the chart with the items of `items` in their cells.
std::vector<std::string> chart_lines(const std::vector<ChartItem>& items,
                                     const std::array<std::string, 8>& row_labels) {
  const std::string top =
      "    ┌───┬───┬───┬───┬───┬───┬───┬───╥───┬───┬───┬───┬───┬───┬───┬───╥────────┐"_cp;
  const std::string cell =
      "    │ . │ . │ . │ . │ . │ . │ . │ . ║ . │ . │ . │ . │ . │ . │ . │ . ║ .  *   │"_cp;
  const std::string empty =
      "    │   │   │   │   │   │   │   │   ║   │   │   │   │   │   │   │   ║        │"_cp;
  const std::string separator =
      "    ├───┼───┼───┼───┼───┼───┼───┼───╫───┼───┼───┼───┼───┼───┼───┼───╫────────┤"_cp;
  const std::string teeth =
      "    │ 8 │ 7 │ 6 │ 5 │ 4 │ 3 │ 2 │ 1 ║ 1 │ 2 │ 3 │ 4 │ 5 │ 6 │ 7 │ 8 ║ EXTRAD │"_cp;
  const std::string bottom =
      "    └───┴───┴───┴───┴───┴───┴───┴───╨───┴───┴───┴───┴───┴───┴───┴───╨────────┘"_cp;
  // Items are keyed by IDX; for a duplicated IDX, emplace keeps the first item.
  std::map<long, const ChartItem*> by_slot;
  for (const ChartItem& i : items) by_slot.emplace(i.idx, &i);
  const auto row_line = [&](int r) {
    std::string line = cell;
    // Bottom rows mirror the top: row 9 takes label 8 and row 16 takes label 1.
    const int label = r <= 8 ? r : 17 - r;
    line =
        put_text(line, 1, (row_labels[static_cast<std::size_t>(label - 1)] + "   ").substr(0, 3));
    for (int c = 1; c <= 17; ++c) {
      // Slot = 16 × (column − 1) + row, so column 1 row 1 is slot 1, column 2 row 1 is slot 17,
      // and the EXTRAD column 17 holds slots 257 to 272.
      const auto it = by_slot.find(16L * (c - 1) + r);
      if (it == by_slot.end()) continue;
      const ChartItem& item = *it->second;
      const bool finished = upper(item.state) == "F";
      std::string code = (item.code + "   ").substr(0, 3);
      // Codes are cut or padded to 3 characters; finished items print in upper case with a mark
      // just before, the others in lower case.
      line = put_text(line, 4 * c + 2, finished ? upper(code) : lower(code));
      if (finished) line = put_text(line, 4 * c + 1, "■"_cp);
      if (c == 17)
        line = put_text(
            line, 76, con::transform(Value(Number{static_cast<double>(item.numero), 2, 0}), "99"));
    }
    return line;
  };
  // 23 lines: top, rows 1 to 8, the tooth-number band with its separators and empty lines, rows 9
  // to 16, and the bottom.
  std::vector<std::string> lines{top};
  for (int r = 1; r <= 8; ++r) lines.push_back(row_line(r));
  for (const std::string* l : {&empty, &separator, &teeth, &separator, &empty}) lines.push_back(*l);
  for (int r = 9; r <= 16; ++r) lines.push_back(row_line(r));
  lines.push_back(bottom);
  return lines;
}

// The code and description of an item in the chosen wording.
std::string item_text(const ChartItem& item, bool tariff_wording, long convention) {
  // In tariff wording, the code sits in a 4-wide field and the tariff description starts at column
  // 5.
  if (tariff_wording) return put_text(put_text(blanks(4), 1, item.code), 5, DCTAR(item.code).descr);
  const ConventionPriceRecord row = DCTAC(convention, item.code);
  // The item's own alternative code or description wins; when it is blank, the convention's is
  // used, and the description finally falls back to the tariff's.
  const std::string code = trimmed(item.alt_cod).empty() ? row.alt_cod : item.alt_cod;
  std::string descr = item.alt_descr;
  if (trimmed(descr).empty())
    descr = trimmed(row.alt_descr).empty() ? DCTAR(item.code).descr : row.alt_descr;
  return item.code + ":" + code + " " + descr;
}

}  // namespace

namespace quotes {

std::vector<ChartItem> quote_items(long rif) {
  std::vector<ChartItem> items;
  // Copies the fields of each CDAT row of the quote into a ChartItem, in the order for_each_item
  // visits them.
  for_each_item(rif, [&](pd::WorkArea& a) {
    items.push_back({.idx = number(a, "IDX"),
                     .code = field(a, "COD_TAR").as_text(),
                     .state = field(a, "STATO").as_text(),
                     .numero = number(a, "NUMERO"),
                     .price = db::money(a, "PREZZO"),
                     .alt_cod = field(a, "ALT_COD").as_text(),
                     .alt_descr = field(a, "ALT_DESCR").as_text(),
                     .done = field(a, "DESEGUITO").as_date(),
                     .operator_code = field(a, "COD_OPE").as_text(),
                     .note = field(a, "ANNOTAZIO").as_text()});
  });
  return items;
}

void print_letterhead() {
  const QuoteSettings s = read_settings();
  // The first sender line goes on the current line after the 15 cpi code; the rest each get a line
  // of their own.
  print::text(kP15 + " " + s.sender[0]);
  for (std::size_t i = 1; i < s.sender.size(); ++i) print::line(" " + s.sender[i]);
  print::line();
  print::line(kP10);
}

std::vector<std::string> closing_block_lines(const std::string& notes,
                                             const std::string& postscript,
                                             const char* consent_end) {
  std::vector<std::string> block;
  const auto add = [&](const std::string& text) {
    std::string l = print::printable(text);
    // Shorter lines are padded to 120 with blanks; longer ones are kept as they are.
    if (l.size() < kBlockWidth) l += blanks(kBlockWidth - static_cast<int>(l.size()));
    block.push_back(std::move(l));
  };
  const auto add_memo = [&](const std::string& memo) {
    // Memos are broken at 120 columns with tabs counted as 4.
    for (const auto& l : platform::core::break_lines(memo, {.width = kBlockWidth, .tab_width = 4}))
      add(l.text);
  };
  // The notes heading, the notes and an empty line appear only when the notes are not blank.
  if (!trimmed(notes).empty()) {
    add("-- Note --");
    add_memo(notes);
    add("");
  }
  add_memo(postscript);
  add("");
  add("-- Privacy --");
  add("L'emissione di questo documento dettagliato e' stata richiesta dal Paziente e tale "
      "documento e' stato compilato");
  add("nel rispetto del Regolamento Europeo (UE) n. 679/2016.");
  add("Dichiaro di essere stato informato/a  sui trattamenti  a cui verro' sottoposto/a  e di "
      "essere consapevole degli");
  add("eventuali rischi e complicazioni  che potrebbero derivare da tali trattamenti.  Presto "
      "pertanto il mio consenso");
  add(consent_end);
  return block;
}

void print_closing_block(const std::string& notes, const ClosingBlock& options) {
  const QuoteSettings s = read_settings();
  print::line();
  print::line();
  for (const std::string& l :
       closing_block_lines(notes, options.postscript ? s.postscript : "", options.consent_end))
    print::line(kP15 + " " + l);
}

}  // namespace quotes

bool PRE_PRT_SC() {
  ROUTINE("PRE_PRT_SC");
  const QuoteSettings s = read_settings();
  // The chart belongs to the current CINT record's quote; each grid line is printed behind the 10
  // cpi code.
  const long rif = number_in("CINT", "RIF");
  for (const std::string& l : chart_lines(quote_items(rif), s.rows)) print::line(kP10 + l);
  return true;
}

namespace {

void print_quote(WinRecord& w) {
  // Keeps what is needed to undo these printer settings; it is applied again once the page is
  // ejected.
  const std::string undo = SETPRINT("RESET,BEGINQUALI,BEGINCOMPR", "\x1b(10U\x1b(s0T");

  // The second answer, plain paper, is the one that prints the sender lines as a letterhead.
  if (ALERT("Stampo su:", {"Carta Intestata", "Carta Bianca"}) == 2) print_letterhead();
  const bool with_amounts =
      ALERT("Stampa preventivo", {"Con importi parziali", "Solo totale"}) == 1;

  PatientRecord patient;
  {
    TableScope ccli("CCLI");
    // CRIF comes from the current CCLI record; if the scope fails, the patient stays empty with
    // arif 0, so no convention applies.
    if (ccli.ok()) patient = DCCLI(number(db::area(), "CRIF"));
  }
  const ConventionRecord convention = DCONV(patient.arif);
  const bool has_convention = patient.arif != 0 && convention.arif != 0;
  // Without a convention, the question is not asked and the tariff wording is used.
  const bool tariff_wording =
      !has_convention ||
      ALERT("Stampa con", {"descrizioni tariffario", "descrizioni convenzioni"}) == 1;

  long rif = 0;
  Date quote_date;
  Date printed;
  std::string notes;
  {
    TableScope cint("CINT");
    pd::WorkArea& a = db::area();
    const std::optional<std::uint32_t> recno = on_record(a);
    if (recno) {
      // A lock the quote menu holds stays held.
      const bool held = a.is_locked(*recno);
      // If the lock cannot be taken, the print date is not stored, but the quote is still printed.
      if (held || REC_LOCK(kQuoteLockWait)) {
        // A print date that could not be saved is told in the error box.
        if (db::store(a, "DSTAMPA", Value(Date::today()))) (void)db::commit(a);
        // Only a lock taken here is released; one already held by the caller is left in place.
        if (!held) (void)db::unlock_record(a, *recno);
      }
    }
    // The fields are read after the store, so a saved print date shows up as today in the title.
    rif = number(a, "RIF");
    quote_date = field(a, "DPREVE").as_date();
    printed = field(a, "DSTAMPA").as_date();
    notes = field(a, "MEMO").as_text();
  }

  std::string title = " " + kP10 + trimmed(print::printable(patient.titolo)) + " " +
                      trimmed(print::printable(patient.cognome)) + " " +
                      trimmed(print::printable(patient.nome)) + kP15 +
                      "  preventivo del:" + quote_date.text();
  // "aggiornato" appears only when the print date differs from the quote date.
  if (quote_date != printed) title += " aggiornato:" + printed.text();
  print::line(title + kP10);

  PRE_PRT_SC();

  print::line(kP10 + " " + rule());
  print::line(
      with_amounts
          ? " cod operazione                                    impo. unit. EURO   quantita'   "
            "impo.totale EURO  annotazioni"
          : " cod operazione                                                EURO   quantita'   "
            "            EURO  annotazioni");
  print::line(" " + rule());
  Money total;
  for (const ChartItem& item : quote_items(rif)) {
    const long quantity = item_quantity(item.idx, item.numero);
    // The line amount is the price in cents times the quantity, for example 10.00 × 3 = 30.00.
    const Money line_amount = Money::from_cents(item.price.cents() * quantity);
    total += line_amount;
    std::string line = put_text(blanks(kBodyWidth), 1,
                                print::printable(item_text(item, tariff_wording, patient.arif)));
    if (with_amounts) {
      // Items above slot 256 print their unit price, quantity and line amount; chart items print
      // only their price, in the total column.
      if (item.idx > 256) {
        line = put_text(line, 55, amount(item.price));
        line = put_text(line, 66,
                        con::transform(Value(Number{static_cast<double>(quantity), 2, 0}), "99"));
        line = put_text(line, 69, amount(line_amount));
      } else {
        line = put_text(line, 69, amount(item.price));
      }
    }
    print::line(" " + line);
  }
  print::line(" " + rule());
  print::line(" " + put_text(put_text(blanks(kBodyWidth), 1, "Totale in EURO"), 69, amount(total)));
  if (has_convention) {
    print::line();
    std::string l = " CONVENZIONE:" + print::printable(convention.descr);
    // The discount is printed only when it is non-zero, with 2 decimals.
    if (convention.sconto != 0) l += "  SCONTO:" + Number{convention.sconto, 5, 2}.str() + " %";
    print::line(l);
  }
  print::line(" " + rule() + kP15);
  // The default options add the quote post-scriptum and end with the quote consent line.
  print_closing_block(notes);
  print::line();
  print::line(kP15 + " " + kP10 +
              "data ______________  firma per accettazione ______________________________");
  SETPRINT(undo);
  print::eject();
  SETPRINT(undo);
  // Closes the job for window w.
  PRDEV("OFF", std::nullopt, &w);
}

}  // namespace

bool PRE_PRT() {
  ROUTINE("PRE_PRT");
  TableScope cdat("CDAT");
  // The job window spans rows 10 to 14 and columns 20 to 60; if the job does not open, PRE_PRT
  // returns true without printing.
  WinRecord w = job_window(10, 20, 14, 60, "Stampa PREVENTIVO", "", kJobPlainBody);
  if (!print::open_job(w)) return true;
  try {
    print_quote(w);
  } catch (const db::DamagedField& e) {
    // A damaged field throws out the partly printed job before the error is shown.
    print::discard(&w);
    db::alert_damaged(e, "stampa non eseguita");
  }
  return false;
}

/*
 * Prints the current CFAT invoice and records that it was printed. FAT_PRT opens a print job and
 * runs print_invoice. That writes the XML file, asks the reprint, wording and 730 questions, then
 * for each copy calls print_copy and counts the copy under the record lock. print_copy prints the
 * page header through PRTINTE, then the subject, then either the PRTVOCI item table or blank
 * space, then the totals, and pads with blank lines down to fixed lines for the payment, 730 and
 * footer text. One line count, passed by reference through say, continued, PRTINTE and PRTVOCI,
 * holds the position on the page, while a static page counter numbers continuation pages. A
 * db::DamagedField thrown anywhere reaches FAT_PRT, which discards the job.
 */
#include "invoices/fat_prt.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "einvoice/amounts.h"
#include "einvoice/fatturapa.h"
#include "invoices/invoice_head.h"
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

using platform::core::upper;
using namespace quotes;
using namespace invoices;
using db::money;

namespace {

// Wait handed to REC_LOCK when the invoice record is not already locked. A refusal makes
// with_invoice_lock return false, so a copy is printed but not counted rather than the print
// stopping.
constexpr double kLockWait = 1;
// Counted line where padding stops and the payment line is printed. The payment line itself is not
// counted, so it lands on the 54th line of the page.
constexpr int kPaymentLine = 53;
// Padding after the payment and 730 lines runs until this count; with the uncounted payment line
// before them, the footer starts on the 59th line of the page.
constexpr int kFooterLine = 57;
// A break happens only once the count exceeds this, so a page can carry 63 counted lines before
// its uncounted "* segue *" line.
constexpr int kPageLines = 62;
// The lines the longest totals block of an invoice without other invoices takes.
constexpr int kTotalsRoom = 9;

// Left margin put before body lines; the column positions of total_line and rule_line are measured
// after it.
const std::string kFive(5, ' ');

std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

using platform::core::fit;

// Right-aligned eleven-character amount: the tests expect 1000 as "   1.000,00" and 2 as "
// 2,00".
std::string amount(Money m) {
  return con::transform(Value(m), "@EZ 9999,999.99");
}

// Rate with no decimals for the labels: 22 gives "22", hence "IVA:22% su:".
std::string rate(double r) {
  return Number{r, 2, 0}.str();
}

// What the printout takes from the settings record.
struct InvoiceSettings {
  std::array<std::string, 7> sender;  // M1-M7
  std::string place;                  // D1
  std::string letter;                 // L1
  int copies = 1;                     // NCF
  bool ask_730 = false;               // FLG_730
  std::string postscript;             // PSFATT
};

// With no settings record every field keeps its default: one copy, no 730 question and empty
// texts. M1 to M7 fill the seven letterhead lines in order.
InvoiceSettings read_settings() {
  InvoiceSettings s;
  const SettingsRecord csetup;
  if (!csetup.found()) return s;
  pd::WorkArea& a = csetup.area();
  db::numbered_texts(a, "M", 1, s.sender, print::printable);
  s.place = trimmed(print::printable(field(a, "D1").as_text()));
  s.letter = trimmed(print::printable(field(a, "L1").as_text()));
  // NCF may be zero or missing; print_invoice raises the copy count to at least one.
  s.copies = static_cast<int>(number(a, "NCF"));
  s.ask_730 = field(a, "FLG_730").as_bool();
  s.postscript = field(a, "PSFATT").as_text();
  return s;
}

// The current invoice as the printout reads it.
struct Invoice : InvoiceHead {
  // Empty when CFAT could not be opened or is not on a record; print_invoice then writes no XML
  // file.
  std::optional<std::uint32_t> recno;
  std::string mpag;
  std::string subject;
  // Copies already printed (COPIE); any nonzero value makes this print a reprint of one copy.
  long copies = 0;
};

// The fields come from CFAT's current record through read_invoice_head and the reads below. When
// the table or the record is unavailable, the Invoice is returned as it was constructed, with no
// recno.
Invoice read_invoice() {
  Invoice v;
  TableScope cfat("CFAT");
  if (!cfat.ok()) return v;
  pd::WorkArea& a = db::area();
  v.recno = on_record(a);
  if (!v.recno) return v;
  read_invoice_head(a, v);
  v.mpag = trimmed(print::printable(field(a, "MPAG").as_text()));
  v.subject = CLEARMEMO(field(a, "OGGETTO").as_text());
  v.copies = number(a, "COPIE");
  return v;
}

// Runs `change` on the current invoice under its record lock (a lock held
// before stays held); false when the lock was refused or the change could
// not be written (the error box said why).
template <typename Change>
bool with_invoice_lock(Change change) {
  // Without an open CFAT or a current record, change is never called and the result is false.
  TableScope cfat("CFAT");
  if (!cfat.ok()) return false;
  pd::WorkArea& a = db::area();
  const std::optional<std::uint32_t> recno = on_record(a);
  if (!recno) return false;
  // A lock this work area already holds is neither taken again nor released here; only a lock
  // taken by REC_LOCK below is released by Release.
  const bool held = a.is_locked(*recno);
  if (!held && !REC_LOCK(kLockWait)) return false;
  // A damaged field read by `change` leaves the record as it was, unlocked.
  struct Release {
    pd::WorkArea& a;
    std::uint32_t recno;
    bool held;
    ~Release() {
      if (!held) (void)db::unlock_record(a, recno);
    }
  } release{a, *recno, held};
  change(a);
  // commit runs before Release is destroyed, so the record is written while still locked and
  // unlocked only afterwards.
  return db::commit(a);
}

// The page counter of the job being printed.
int& page_counter() {
  // Static so that continuation headers can number on from the previous page; print_copy sets it
  // back to 1 through PRTINTE at the start of each copy.
  static int page = 0;
  return page;
}

// Every counted line moves the page position read by the break and padding checks. Lines written
// with print::line directly (payment, footer, "* segue *") leave the count unchanged.
void say(int& count, const std::string& text = {}) {
  print::line(text);
  ++count;
}

// "* segue *" at `lead`, the page ejected and the next page's header.
void continued(int& count, const std::string& lead, const std::string& copy_wording) {
  // The "* segue *" line is not counted. count becomes the new header's line count, and PRTINTE
  // advances the page counter by one.
  print::line(lead + "* segue *");
  print::eject();
  count = PRTINTE(0, std::nullopt, copy_wording);
}

std::string rule_line() {
  // 44 blanks after the margin start the rule at column 45, so its 13 characters run under the
  // eleven-character amounts of total_line.
  return kFive + blanks(39) + repeat("─"_cp.str(), 13);
}

// The totals of an advance, a "total credit" advance or a credit note.
// The lines from the gross to the amount due when anything comes between
// them: the gross under `gross` (its amount followed by `gross_tail`), the
// discount, VAT (under `vat`), withholding and stamp duty (under `stamp`) that
// apply, and a rule.
void adjustments(int& count, const Invoice& v, const InvoiceAmounts& sums, const char* gross,
                 const char* gross_tail, const char* vat, const char* stamp) {
  // With no discount, withholding, VAT or stamp, only the caller's final line is printed. For
  // example, an advance of 500 shows just "IN ACCONTO" 500,00, with no TOTALE line.
  if (v.sconto.cents() == 0 && v.ra == 0 && v.iva == 0 && v.bollo.cents() == 0) return;
  // The tests expect importo 1000 with sconto 100, IVA 22 and RA 20 to give taxable 900, VAT 198,
  // withholding 180 and 918 due.
  const std::string taxable = amount(sums.taxable);
  say(count, kFive + total_line(gross, amount(v.importo) + gross_tail));
  if (v.sconto.cents() != 0)
    say(count, kFive + total_line("SCONTO", amount(v.sconto) + " -  euro"));
  if (v.iva != 0)
    say(count,
        kFive + total_line(vat + rate(v.iva) + "% su:" + taxable, amount(sums.vat) + " +  euro"));
  if (v.ra != 0)
    say(count, kFive + total_line("RIT.ACC.:" + rate(v.ra) + "% su:" + taxable,
                                  amount(sums.withholding) + " -  euro"));
  if (v.bollo.cents() != 0) say(count, kFive + total_line(stamp, amount(v.bollo) + " +  euro"));
  say(count, rule_line());
}

void advance_totals(int& count, const Invoice& v, const InvoiceAmounts& sums) {
  adjustments(count, v, sums, "TOTALE", "    euro", "IVA:", "BOLLO");
  // "IN ACCONTO  " is padded to the width of "TOTALE AVERE" so both amounts line up. Only type A
  // is worded as an advance; every other type reaching here gets TOTALE AVERE.
  say(count, kFive + total_line(v.tipo == "A" ? "IN ACCONTO  " : "TOTALE AVERE",
                                amount(sums.due) + " =  euro"));
}

// The totals of a settlement: for type S the quote's gross less the other
// invoices first.
void settlement_totals(int& count, const Invoice& v, const InvoiceAmounts& sums) {
  // Only type S lists the quote's gross and the other invoices; type Z goes straight to the
  // adjustments.
  if (v.tipo == "S") {
    say(count, kFive + total_line("TOTALE", amount(CFATINFO(v.rif).gross) + " =  euro"));
    // An invoice another workstation is making is no advance yet.
    const std::vector<long> made = invoices_being_made();
    for_each_of_quote(
        "CFAT", 2, v.rif, Value(Number{static_cast<double>(v.rif), 6, 0}), [&](pd::WorkArea& a) {
          // The invoice being printed and invoices still being made elsewhere are skipped, so
          // neither is subtracted from the gross.
          if (number(a, "FRIF") == v.frif || being_made(number(a, "FRIF"), made)) return;
          const std::string label = other_invoice_label(a);
          // A credit note took money back: it is added to what is left.
          const bool credit = upper(trimmed(field(a, "TIPO").as_text())) == "N";
          // Traced in the tests: gross 1000, an advance of 300 printed with "-", a credit note of
          // 50 with "+", leaving 750 due.
          say(count, kFive + total_line(label, amount(money(a, "IMPORTO")) +
                                                   (credit ? " +  euro" : " -  euro")));
        });
    say(count, rule_line());
  }
  // Here the adjustments start from the invoice's own amount as SUB TOTALE RIMANENZA, not from the
  // quote's gross.
  adjustments(count, v, sums, "SUB TOTALE RIMANENZA", " =  euro", "IVA.:", "BOLLO:");
  say(count, kFive + total_line("TOTALE AVERE A SALDO:", amount(sums.due) + " =  euro"));
}

// The memo is broken at width columns with tabs every four, and each line is made printable before
// it is returned.
std::vector<std::string> memo_lines(const std::string& text, int width) {
  std::vector<std::string> lines;
  for (const auto& l : platform::core::break_lines(text, {.width = width, .tab_width = 4}))
    lines.push_back(print::printable(l.text));
  return lines;
}

void print_copy(int mode, const Invoice& v, const InvoiceSettings& s,
                const std::string& copy_wording, int wording) {
  // Each copy restarts the page counter at 1, so the second copy's pages are numbered like the
  // first's.
  int count = PRTINTE(0, 1, copy_wording);

  say(count);
  say(count, kFive + kBody + "OGGETTO:");
  say(count, kFive + "--------");
  // Items are printed only for mode 1 on a type S invoice. Mode 1 on any other type, Z included,
  // alerts and prints the plain layout.
  const bool items = mode == 1 && v.tipo == "S";
  for (const std::string& l : memo_lines(v.subject, 57)) {
    // Checked before each subject line, so a subject longer than the page continues under a new
    // header.
    if (count > kPageLines) continued(count, "", copy_wording);
    say(count, kFive + l);
  }
  if (items) {
    count = PRTVOCI(count, copy_wording, wording);
  } else {
    if (mode == 1)
      ALERT("La stampa dei singoli importi è prevista SOLO per le fatture a SALDO"_cp.str());
    // A subject that leaves no room for the totals before the payment line
    // goes on with them on the next page, as the item table does.
    if (count + 3 + kTotalsRoom > kPaymentLine) continued(count, kFive, copy_wording);
    for (int i = 0; i < 3; ++i) say(count);
  }

  const InvoiceAmounts sums = invoice_amounts(v.importo, v.sconto, v.iva, v.ra, v.bollo);
  if (v.tipo == "S" || v.tipo == "Z")
    settlement_totals(count, v, sums);
  else
    advance_totals(count, v, sums);
  say(count, rule_line());
  say(count, kFive + blanks(42) + "S.E. & O.");

  while (count < kPaymentLine) say(count);
  const std::string not_deductible =
      std::string(kSmall) + "Indetraibile ai sensi dell'art.85 della Legge di Bilancio 2020";
  std::string payment;
  // MP01 gets the not-deductible small print after its own text. MP02, MP05 and MP08 get their own
  // wording. Any other code is printed as it stands, followed directly by the not-deductible text.
  if (v.mpag == "MP01")
    payment = "MP01 Contanti: " + not_deductible;
  else if (v.mpag == "MP02")
    payment = "MP02 Assegno bancario";
  else if (v.mpag == "MP05")
    payment = "MP05 Bonifico";
  else if (v.mpag == "MP08")
    payment = "MP08 Carta Credito/Bancomat";
  else
    payment = v.mpag + not_deductible;
  // Not counted, so the 730 lines and the footer padding below keep counting from the padded count
  // of 53.
  print::line(kFive + kPayment + payment);

  const std::string flag = upper(trimmed(v.no730));
  // Only a stored "N" or "S" prints the 730 wording. It takes three counted lines, which still end
  // before kFooterLine, so the footer does not move.
  if (flag == "N" || flag == "S") {
    say(count);
    say(count, kBody + kFive + kSmall +
                   "Visto l'Art.2 comma 1 del Decreto 31/07/2015, ai sensi dell'art.7 del Codice");
    say(count, kBody + kFive + kPayment + (flag == "N" ? "NON AUTORIZZO " : "AUTORIZZO ") + kSmall +
                   " alla trasmissione telematica dei dati.");
  }
  while (count < kFooterLine) say(count);

  const auto footer = [&](const std::string& text) { print::line(kBody + kFive + kSmall + text); };
  // A non-blank postscript replaces the VAT exemption line. The exemption appears only when there
  // is no postscript and IVA is zero.
  if (!trimmed(s.postscript).empty()) {
    for (const std::string& l : memo_lines(s.postscript, 85)) footer(l);
  } else if (v.iva == 0) {
    footer(
        "Esente da IVA ai sensi degli articoli 10 e 18 del D.P.R. 633/72 e successive "
        "modificazioni.");
  }
  // Printed last on every copy; print_invoice's eject after it ends the page.
  footer("Documento stilato nel rispetto del Regolamento Europeo (UE) n. 679/2016.");
}

// One item of the quote as the item table prints it.
struct Item {
  // Slots above 256 are general items that print a quantity. Lower slots are teeth whose printed
  // position comes from POSIZIONEDENTE.
  long idx = 0;
  std::string code;
  std::string state;
  // Quantity, printed only for general items.
  long numero = 0;
  Money price;
  std::string alt_cod;
  std::string alt_descr;
};

}  // namespace

namespace invoices {

std::string total_line(const std::string& label, const std::string& amount_and_suffix) {
  static const std::string kTemplate =
      "░....."_cp.str() + blanks(34) + "░░░░,░░░.░░"_cp.str() + blanks(10);
  // Label from column 1 and amount from column 41 over a 61-character template. A shorter label
  // leaves template characters showing: "BOLLO" keeps the sixth, giving "BOLLO.".
  return AUTOSTUFF(AUTOSTUFF(kTemplate, 1, Value(label)), 41, Value(amount_and_suffix));
}

}  // namespace invoices

void STR2AR(const std::string& text, int width, std::vector<std::string>& list) {
  ROUTINE("STR2AR");
  // Widths below 1 count as 1.
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string current;
  bool started = false;
  std::size_t at = 0;
  while (at < text.size()) {
    // Runs of blanks separate words and are dropped, so "uno  due" joins as "uno due".
    const std::size_t begin = text.find_first_not_of(' ', at);
    if (begin == std::string::npos) break;
    std::size_t end = text.find(' ', begin);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(begin, end - begin);
    at = end;
    // The first word always opens the first line, even when it is longer than the width.
    if (!started) {
      current = word;
      started = true;
    } else if (current.size() + 1 + word.size() <= w) {
      current += " " + word;
    } else {
      lines.push_back(current);
      current = word;
    }
  }
  // The last line is always appended, so an empty or all-blank text yields one empty line.
  lines.push_back(current);
  list.insert(list.end(), lines.begin(), lines.end());
}

int PRTINTE(int count, std::optional<int> page, const std::string& copy_wording) {
  ROUTINE("PRTINTE");
  int& counter = page_counter();
  // A given page sets the counter (print_copy passes 1); none advances it for a continuation page.
  counter = page ? *page : counter + 1;
  // Settings and invoice are read again for every header, so each page shows the current record's
  // data.
  const InvoiceSettings s = read_settings();
  const Invoice v = read_invoice();

  say(count, kLetterhead + s.sender[0]);
  for (std::size_t i = 1; i < s.sender.size(); ++i) say(count, s.sender[i]);
  say(count);
  say(count);

  QuoteRecord q;
  {
    TableScope cint("CINT");
    // The quote of the current CINT record; q stays default-constructed when CINT cannot be
    // opened.
    if (cint.ok()) q = DCINT(number(db::area(), "RIF"));
  }
  const auto clean = [](const std::string& t) { return trimmed(print::printable(t)); };
  std::vector<std::string> pieces;
  // Recipient pieces are each wrapped at 35 columns: title, surname and name, the note only when
  // non-blank, the address, then postcode, city and province.
  STR2AR(clean(q.titolo), 35, pieces);
  STR2AR(clean(q.cognome) + " " + clean(q.nome), 35, pieces);
  if (!clean(q.nota).empty()) STR2AR(clean(q.nota), 35, pieces);
  STR2AR(clean(q.indirizzo), 35, pieces);
  const std::string province = clean(q.sp);
  STR2AR(clean(q.cap) + " " + clean(q.citta) + " (" + province + ")", 35, pieces);
  // Exactly seven lines: pieces past the seventh are dropped and missing ones become blanks, so
  // the address block keeps its height.
  for (std::size_t i = 0; i < 7; ++i) {
    if (i < pieces.size())
      say(count, kBody + blanks(35) + pieces[i]);
    else
      say(count);
  }
  const std::string cf = clean(q.cf);
  // A 16-character code is labelled "C.F.:" and any other length "Iva:". An empty code alerts and
  // prints no line, making the header one line shorter.
  if (!cf.empty()) {
    say(count, blanks(35) + (cf.size() == 16 ? "C.F.:" : "Iva:") + cf);
  } else {
    ALERT("Attenzione manca il codice fiscale in anagrafica");
  }
  say(count);
  say(count, kFive + s.place + ", li " + v.demiss.format("dd-mm-yyyy"));
  say(count);

  // Type N is titled as a credit note. The page number appears only from page 2. The copy wording
  // follows two blanks even when empty, which leaves a trailing "  ".
  std::string title = kFive + (v.tipo == "N" ? "NOTA DI CREDITO N. " : "FATTURA N. ") +
                      print::printable(printed_number(v, s.letter));
  if (counter >= 2) title += "  " + "PAGINA N° "_cp.str() + std::to_string(counter);
  title += "  " + copy_wording;
  say(count, title);
  say(count);
  // With a fiscal code present, a header started from 0 returns 22.
  return count;
}

int PRTVOCI(int count, const std::string& copy_wording, int wording) {
  ROUTINE("PRTVOCI");
  const long rif = number_in("CINT", "RIF");
  // The patient's convention is used only when wording is 2.
  const long convention = number_in("CCLI", "ARIF");
  std::vector<Item> items;
  for_each_item(rif, [&](pd::WorkArea& a) {
    items.push_back({.idx = number(a, "IDX"),
                     .code = field(a, "COD_TAR").as_text(),
                     .state = upper(trimmed(field(a, "STATO").as_text())),
                     .numero = number(a, "NUMERO"),
                     .price = money(a, "PREZZO"),
                     .alt_cod = field(a, "ALT_COD").as_text(),
                     .alt_descr = field(a, "ALT_DESCR").as_text()});
  });
  // Sorted by slot so the table follows slot order, general items (above 256) last.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.idx < b.idx; });

  const std::string rule = repeat("─"_cp.str(), 63);
  say(count, kFive + rule);
  say(count, kFive + "DENTE COD OPERAZIONE                             QTA'   IMPORTO");
  say(count, kFive + rule);
  for (const Item& item : items) {
    // The break check comes before the state filter, so a skipped item can still trigger a page
    // break.
    if (count > kPageLines) continued(count, "", copy_wording);
    // Only states S, F and N are printed; items in any other state are left out.
    if (item.state != "S" && item.state != "F" && item.state != "N") continue;
    std::string code = item.code;
    std::string descr;
    // Convention wording: the item's own code if non-blank, else the convention's. The description
    // comes from the item, then the convention, then the tariff.
    if (wording == 2) {
      const ConventionPriceRecord row = DCTAC(convention, item.code);
      code = trimmed(item.alt_cod).empty() ? row.alt_cod : item.alt_cod;
      descr = item.alt_descr;
      if (trimmed(descr).empty())
        descr = trimmed(row.alt_descr).empty() ? DCTAR(item.code).descr : row.alt_descr;
    } else {
      descr = DCTAR(item.code).descr;
    }
    const bool general = item.idx > 256;
    // A 60-column line, stuffed with the tooth position at column 2, the code at 5 (five wide),
    // the description at 11 (39 wide), the quantity at 51 and the price at 55. Slot 1 prints as "
    // 18 A01   Otturazione" in the tests.
    std::string line = blanks(60);
    if (!general)
      line = AUTOSTUFF(
          line, 2,
          con::transform(Value(Number{static_cast<double>(POSIZIONEDENTE(item.idx)), 2, 0}),
                         "@Z 99"));
    line = AUTOSTUFF(line, 5, Value(print::printable(trimmed(code))), 5);
    line = AUTOSTUFF(line, 11, Value(print::printable(trimmed(descr))), 39);
    if (general)
      line = AUTOSTUFF(
          line, 51, con::transform(Value(Number{static_cast<double>(item.numero), 3, 0}), "999"));
    line = AUTOSTUFF(line, 55, con::transform(Value(item.price), "@EZ 99,999.99"));
    say(count, kFive + line);
  }
  say(count, kFive + repeat("─"_cp.str(), 62));
  const InvoiceSettings s = read_settings();
  // The totals need room: a count above 47, less the postscript's lines at width 45, sends them to
  // a new page. For example, a table ending at 59 with no postscript breaks.
  if (count > 47 - static_cast<int>(memo_lines(s.postscript, 45).size()))
    continued(count, kFive, copy_wording);
  else
    say(count);
  return count;
}

namespace {

void print_invoice(int mode, WinRecord& w) {
  // Set-up sent before any line; the tests find its sequence at the end of the print file's first
  // line.
  const std::string undo = SETPRINT("RESET,BEGINQUALI", "\x1b(10U\x1b(s0T");

  Invoice v = read_invoice();
  // The XML file is written before anything is printed, and only when the invoice is on a record.
  if (v.recno) (void)MAKEXMLPA(v.frif, false);
  const InvoiceSettings s = read_settings();

  int copies = std::max(s.copies, 1);
  std::string copy_wording;
  // A reprint prints one copy. The first answer puts the conforming-copy wording in every title;
  // any other answer leaves it empty.
  if (v.copies != 0) {
    copies = 1;
    if (ALERT("Ristampa Fattura", {"Copia conforme", "Originale"}) == 1)
      copy_wording = "COPIA CONFORME ALL'ORIGINALE";
  }
  int wording = 1;
  {
    TableScope ccli("CCLI");
    // Asked only when the patient has a convention: the first answer picks tariff wording, any
    // other the convention's.
    if (ccli.ok() && number(db::area(), "ARIF") != 0)
      wording = ALERT("Stampa con", {"Voci Tariffario", "Voci Convenzione"}) == 1 ? 1 : 2;
  }
  // Asked only when the setting is on and no answer is stored yet. The answer is stored under the
  // lock and copied into v so this print shows it. If the lock is refused, nothing is stored and
  // no 730 lines print.
  if (s.ask_730 && trimmed(v.no730).empty()) {
    (void)with_invoice_lock([&](pd::WorkArea& a) {
      const int answer =
          ALERT("730 precompilato", {"Nessuna dicitura", "Richiedo Invio", "NON AUTORIZZO invio"});
      // Esc records no opposition the patient never gave.
      const std::string stored = answer == 2 ? "S" : answer == 3 ? "N" : " ";
      (void)a.put("FLG_NO730", Value(stored));
      v.no730 = stored;
    });
  }
  // On a PDF device a single copy is printed, whatever NCF says.
  if (upper(LASTPRDEV()).starts_with("PDF")) copies = 1;

  for (int copy = 0; copy < copies; ++copy) {
    // Counted once laid out: a damaged field met on the way counts no copy.
    print_copy(mode, v, s, copy_wording, wording);
    (void)with_invoice_lock([](pd::WorkArea& a) {
      // COPIE stops at 99, and DATASTAMPA is set only at the first print. If the lock is refused,
      // the copy stays printed but uncounted.
      const long printed = number(a, "COPIE");
      (void)a.put("COPIE", Value(Number{static_cast<double>(std::min(printed + 1, 99L)), 2, 0}));
      if (field(a, "DATASTAMPA").as_date().empty()) (void)a.put("DATASTAMPA", Value(Date::today()));
    });
    // Each copy ends with an eject, so copies never share a page.
    print::eject();
  }
  SETPRINT("ENDQUALI");
  (void)undo;
  // Closes the device opened by the job in window w.
  PRDEV("OFF", std::nullopt, &w);
}

}  // namespace

void FAT_PRT(int mode) {
  ROUTINE("FAT_PRT");
  WinRecord w = job_window(10, 10, 14, 60, "Stampa Fattura", "", kJobPlainBody);
  // If no job is opened, nothing is printed, written or counted.
  if (!print::open_job(w)) return;
  try {
    print_invoice(mode, w);
  } catch (const db::DamagedField& e) {
    // The job's output is discarded, so a print stopped by a damaged field leaves no partial
    // listing.
    print::discard(&w);
    db::alert_damaged(e, "stampa non eseguita");
  }
}

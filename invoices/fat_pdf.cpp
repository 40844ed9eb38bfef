/*
 * Builds a PDF of the current CFAT invoice with the Haru library and publishes it as the station's
 * FATTURA.PDF. make_invoice_pdf asks for the layout, reads the invoice head, may ask the 730
 * question, and gathers sender, recipient, item and other-invoice lines before any drawing starts.
 * Drawing adds pages with the footer and moves lines that would pass kPageBottom onto a new page
 * starting at kContinueTop. Library errors are kept in PdfDoc by on_error, and the document is
 * saved only when none occurred. A copy with a point grid over every page is then saved as a
 * -DEBUG file.
 */
#include "invoices/fat_pdf.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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
#include "lib/me/metxt.h"
#include "lib/win/alert.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/names.h"
#include "platform/core/value.h"
#include "platform/dbf/work_area.h"
#include "platform/os/files.h"
#include "print/job.h"
#include "print/prdev.h"
#include "quotes/figures.h"
#include "quotes/quote_rows.h"

using db::field;
using db::money;
using db::number;
using platform::core::trim_right;
using platform::core::upper;
using quotes::number_in;
using quotes::trimmed;

namespace {

// Wait passed to REC_LOCK when ask_730 must lock the invoice record itself.
constexpr double kInvoiceLockWait = 1;
// Lines stop above the footer box (top at 50) and go on at the top of the
// next page.
constexpr double kPageBottom = 70;
// The y where lines go on after a page break; the first page's heading boxes start at the same
// height.
constexpr double kContinueTop = 800;

// The library takes HPDF_REAL, so each coordinate passes through here.
HPDF_REAL r(double v) {
  return static_cast<HPDF_REAL>(v);
}

// Table text in the document: control bytes become blanks.
std::string clean(const std::string& s) {
  return print::printable(s);
}

// Formats through con::transform with this picture; used for every amount on the page.
std::string amount_text(Money m) {
  return con::transform(Value(m), "@EZ 9999,999.99");
}

// Text out at (x, y) in the current font, size and fill colour.
void text_at(HPDF_Page page, double x, double y, const std::string& cp437) {
  HPDF_Page_BeginText(page);
  HPDF_Page_TextOut(page, r(x), r(y), invoices::to_winansi(cp437).c_str());
  HPDF_Page_EndText(page);
}

// The byte lengths of the display lines of `text` (WinAnsi) in `width` at
// `size`, wrapped at words as the library's text rectangle does.
std::vector<std::size_t> measured_lines(HPDF_Font font, const std::string& text, double width,
                                        double size) {
  // Each entry is the byte count of one display line, and the entries add up to text.size(); empty
  // text gives no lines.
  std::vector<std::size_t> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto* rest = reinterpret_cast<const HPDF_BYTE*>(text.data() + pos);
    const auto len = static_cast<HPDF_UINT>(text.size() - pos);
    // Word-wrapped measure: the bytes that fit in `width` at `size` up to a word break.
    HPDF_UINT n =
        HPDF_Font_MeasureText(font, rest, len, r(width), r(size), 0, 0, HPDF_TRUE, nullptr);
    // A word wider than the box is cut where it stops fitting.
    if (n == 0)
      n = HPDF_Font_MeasureText(font, rest, len, r(width), r(size), 0, 0, HPDF_FALSE, nullptr);
    // A single byte wider than the box still counts as one line, so pos always moves and the loop
    // ends.
    if (n == 0) n = 1;
    lines.push_back(n);
    pos += n;
  }
  return lines;
}

double box_bottom(double top, std::size_t lines) {
  const double n = static_cast<double>(lines);
  return top - 12 * n - (lines <= 2 ? 22 : 12);
}

// The document handle with the first error the library reported; make_invoice_pdf saves only while
// error stays HPDF_OK.
struct PdfDoc {
  HPDF_Doc pdf = nullptr;
  HPDF_STATUS error = HPDF_OK;
};

// Error handler given to HPDF_New with the PdfDoc as user data; only the first error is kept, so a
// later one cannot hide its cause.
void on_error(HPDF_STATUS error, HPDF_STATUS, void* user) {
  auto* d = static_cast<PdfDoc*>(user);
  if (d->error == HPDF_OK) d->error = error;
}

// What the document shows, read before drawing.
struct Invoice : invoices::InvoiceHead {
  std::string subject;  // without its mark
};

// Reads the head and subject from the current CFAT record; when CFAT cannot be opened the Invoice
// stays default-built.
Invoice read_invoice() {
  Invoice v;
  TableScope cfat("CFAT");
  if (!cfat.ok()) return v;
  pd::WorkArea& a = db::area();
  invoices::read_invoice_head(a, v);
  v.subject = METXT(field(a, "OGGETTO").as_text());
  return v;
}

// The 730 question on the current invoice, under its lock; the answer
// stays in FLG_NO730.
void ask_730(Invoice& v) {
  // The question is asked only while FLG_NO730 is blank; an answer already stored is used as it
  // stands.
  if (!trimmed(v.no730).empty()) return;
  TableScope cfat("CFAT");
  if (!cfat.ok()) return;
  pd::WorkArea& a = db::area();
  if (a.eof()) return;
  // The record is locked here only when it is not held already, and only that lock is released at
  // the end, so a lock held by the caller survives.
  const std::uint32_t recno = a.recno();
  const bool held = a.is_locked(recno);
  if (!held && !REC_LOCK(kInvoiceLockWait)) return;
  // Answer 2 stores "S", answer 3 stores "N", and anything else stores a blank.
  const int answer =
      ALERT("730 precompilato", {"Nessuna dicitura", "Richiedo Invio", "NON AUTORIZZO invio"});
  // Esc leaves the invoice as it was, as the printed invoice does.
  const std::string stored = answer == 2 ? "S" : answer == 3 ? "N" : " ";
  // An answer that could not be saved is told in the error box.
  if (db::store(a, "FLG_NO730", Value(stored))) (void)db::commit(a);
  // The answer is used for this document even when the store failed.
  v.no730 = stored;
  if (!held) (void)db::unlock_record(a, recno);
}

// The L1 field of the settings record, printed with the invoice number; empty when there is no
// settings record.
std::string station_settings_letter() {
  const SettingsRecord csetup;
  if (!csetup.found()) return {};
  pd::WorkArea& a = csetup.area();
  return trimmed(clean(field(a, "L1").as_text()));
}

// Draws pages: the first one with the heading, each with the footer.
class Drawing {
 public:
  // without_vat picks the two-line exempt footer over the one-line one.
  Drawing(HPDF_Doc pdf, HPDF_Font font, bool without_vat)
      : pdf_(pdf), font_(font), without_vat_(without_vat) {}

  HPDF_Page page() const { return page_; }
  const std::vector<HPDF_Page>& pages() const { return pages_; }

  // Adds a page and draws its footer box and text. When the library cannot add a page but one
  // exists, page_ stays on that page and the footer is not drawn again. When no page exists at
  // all, page_ stays null, and the caller checks page() after the first call.
  void new_page() {
    HPDF_Page p = HPDF_AddPage(pdf_);
    if (p == nullptr) {
      ALERT("Errore: impossibile aggiungere pagina al PDF!");
      if (page_ != nullptr) return;  // further lines on the page there is
    } else {
      page_ = p;
      pages_.push_back(p);
      // The library's own A4 is rounded to whole points.
      HPDF_Page_SetSize(p, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    }
    if (page_ == nullptr) return;
    // Leaves the page at 9 points with a black fill, so callers set their own font size after a
    // new page.
    HPDF_Page_SetFontAndSize(page_, font_, 10);
    const double w = HPDF_Page_GetWidth(page_);
    DRAW_ROUNDBOX2LH(page_, 25, 50, w - 50, 25, 5);
    HPDF_Page_SetFontAndSize(page_, font_, 9);
    HPDF_Page_SetRGBFill(page_, r(0.2), r(0.2), r(0.2));
    if (without_vat_) {
      text_at(page_, 28, 38,
              "Esente da IVA ai sensi dell'art. 10 comma n. 18 D.P.R. 633-1972 e successive "
              "modificazioni");
      text_at(page_, 28, 28, "Documento stilato nel rispetto dell'art.23 comma 3 del Dlg 196-2003");
    } else {
      text_at(page_, 28, 35, "Documento stilato nel rispetto dell'art.23 comma 3 del Dlg 196-2003");
    }
    HPDF_Page_SetRGBFill(page_, 0, 0, 0);
  }

  // A y for a line of `height` points: on this page while it stays above
  // the footer, else at the top of a new one.
  double room(double y, double height = 0) {
    // For example y 75 with height 0 stays, while y 65 starts a new page and returns 800.
    if (y - height >= kPageBottom) return y;
    new_page();
    return kContinueTop;
  }

  // The text box, split over pages where it passes the footer; the bottom.
  double text_box(const std::string& text, double x, double top, double width) {
    // to_winansi writes one byte for each input byte, so byte counts measured on ansi also cut
    // `text` at the same places.
    const std::string ansi = invoices::to_winansi(text);
    std::vector<std::size_t> lines = measured_lines(font_, ansi, width, 10);
    std::size_t pos = 0;
    for (;;) {
      // At least one line is printed on each page even when it reaches past kPageBottom, so the
      // loop always moves on. For example top 530 with 40 lines: 38 lines end at 62 and 37 end at
      // 74, so 37 lines go here and the rest start again at 800.
      std::size_t fit = lines.size();
      while (fit > 1 && box_bottom(top, fit) < kPageBottom) --fit;
      std::size_t bytes = 0;
      for (std::size_t i = 0; i < fit; ++i) bytes += lines[i];
      // PRINT_TXTBOX measures the piece again and returns the same bottom that box_bottom gave
      // here.
      const double bottom = PRINT_TXTBOX(page_, text.substr(pos, bytes), x, top, width, font_);
      pos += bytes;
      lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(fit));
      if (lines.empty()) return bottom;
      new_page();
      top = kContinueTop;
    }
  }

 private:
  HPDF_Doc pdf_;
  HPDF_Font font_;
  bool without_vat_;
  HPDF_Page page_ = nullptr;
  std::vector<HPDF_Page> pages_;
};

// The heading box spans y+8 to y+17 with its labels at y+10, so the first item line can sit at y
// itself. The amount column appears only in the detailed-amounts layout.
void item_heading(HPDF_Page page, double y, bool amounts) {
  DRAW_ROUNDBOX2LH(page, 25, y + 17, 530, 9, 2);
  text_at(page, 30, y + 10, "POS");
  text_at(page, 75, y + 10, "COD");
  text_at(page, 125, y + 10, "DESCRIZIONE");
  if (amounts) text_at(page, 480, y + 10, "IMPORTO");
  text_at(page, 525, y + 10, "NR");
}

// A red line of the thinnest width the device draws.
void hairline(HPDF_Page page, double x1, double y1, double x2, double y2) {
  // Width 0 is the thinnest line the device draws. The stroke is left red afterwards, which
  // DRAW_GRID resets when it ends.
  HPDF_Page_SetLineWidth(page, 0);
  HPDF_Page_SetRGBStroke(page, 1, 0, 0);
  HPDF_Page_MoveTo(page, r(x1), r(y1));
  HPDF_Page_LineTo(page, r(x2), r(y2));
  HPDF_Page_Stroke(page);
}

// The document bytes, or nothing when the library failed.
std::optional<std::string> document_bytes(PdfDoc& doc) {
  // Saves into the library's memory stream; the size is read after the save.
  if (HPDF_SaveToStream(doc.pdf) != HPDF_OK) return std::nullopt;
  HPDF_UINT32 size = HPDF_GetStreamSize(doc.pdf);
  // A second save reads its stream from the start again.
  HPDF_ResetStream(doc.pdf);
  std::string out(size, '\0');
  // size is updated to the bytes actually read, and the string is cut to match.
  HPDF_ReadFromStream(doc.pdf, reinterpret_cast<HPDF_BYTE*>(out.data()), &size);
  out.resize(size);
  // Output without a PDF header counts as a failure, like a failed save.
  if (!out.starts_with("%PDF-")) return std::nullopt;
  return out;
}

// Saves the document under a temporary name and renames it into place.
bool save(PdfDoc& doc, const std::string& name) {
  // Fails when the bytes cannot be made or write_file reports an error.
  const std::optional<std::string> bytes = document_bytes(doc);
  return bytes && platform::os::write_file(name, *bytes).ok();
}

}  // namespace

namespace invoices {

// Turns CP437 text into WinAnsi bytes, exactly one output byte for each input byte. CR and LF are
// kept, other control bytes and DEL become blanks, and ASCII passes unchanged. High bytes go
// through kCp437ToUnicode: code points A0 to FF are the same byte in WinAnsi, box-drawing lines
// become '-', '|' or '+', ƒ becomes WinAnsi 0x83, and anything else becomes '?'.
std::string to_winansi(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char ch : cp437) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\n' || b == '\r') {
      out += ch;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      out += ' ';
      continue;
    }
    if (b < 0x80) {
      out += ch;
      continue;
    }
    const char32_t u = platform::core::kCp437ToUnicode[b];
    if (u >= 0xA0 && u <= 0xFF) {
      out += static_cast<char>(u);
    } else if (u == U'─' || u == U'═') {
      out += '-';
    } else if (u == U'│' || u == U'║') {
      out += '|';
    } else if (u >= 0x2500 && u <= 0x257F) {
      out += '+';
    } else if (u == U'ƒ') {
      out += '\x83';
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace invoices

// Always returns seven lines, all empty when there is no settings record. M5 gets the "P.Iva:"
// prefix and M6 the "C.F.:" prefix; the rest are printed as stored.
std::vector<std::string> MITTENTE() {
  ROUTINE("MITTENTE");
  std::vector<std::string> lines(7);
  const SettingsRecord csetup;
  if (!csetup.found()) return lines;
  pd::WorkArea& a = csetup.area();
  const auto m = [&](int n) {
    return clean(field(a, ("M" + std::to_string(n)).c_str()).as_text());
  };
  lines = {m(1), m(2), m(3), m(4), "P.Iva:" + m(5), "C.F.:" + m(6), m(7)};
  return lines;
}

// Lines for the quote's patient: the name, the note when present, the address, then "CAP city
// (SP)". The last line is always the fiscal line, which make_invoice_pdf prints apart, in its own
// box. A 16-character code is labelled "C.F.:" and any other length "Iva:". An empty one alerts
// and prints a warning in its place.
std::vector<std::string> DESTINATARIO(long rif) {
  ROUTINE("DESTINATARIO");
  const QuoteRecord q = DCINT(rif);
  std::vector<std::string> lines;
  lines.push_back(trimmed(clean(q.cognome)) + " " + trimmed(clean(q.nome)));
  if (!trimmed(q.nota).empty()) lines.push_back(trimmed(clean(q.nota)));
  lines.push_back(trimmed(clean(q.indirizzo)));
  lines.push_back(trimmed(clean(q.cap)) + " " + trimmed(clean(q.citta)) + " (" +
                  trimmed(clean(q.sp)) + ")");
  const std::string cf = trimmed(clean(q.cf));
  if (cf.empty()) {
    lines.push_back("Manca Codice Fiscale!");
    ALERT("Attenzione manca il codice fiscale in anagrafica");
  } else {
    lines.push_back((cf.size() == 16 ? "C.F.:" : "Iva:") + cf);
  }
  return lines;
}

std::vector<InvoiceItem> VOCI(long rif, bool tariff_wording) {
  ROUTINE("VOCI");
  // ARIF of the current CCLI record picks the convention; zero means none.
  const long convention = number_in("CCLI", "ARIF");
  std::vector<InvoiceItem> items;
  for_each_worked_item(rif, [&](pd::WorkArea& a) {
    const long idx = number(a, "IDX");
    const std::string cod_tar = field(a, "COD_TAR").as_text();
    const std::string alt_cod = field(a, "ALT_COD").as_text();
    const std::string alt_descr = field(a, "ALT_DESCR").as_text();
    InvoiceItem item;
    // An IDX above 256 shows tooth 0.
    item.tooth = idx > 256 ? 0 : POSIZIONEDENTE(idx);
    item.quantity = item_quantity(idx, number(a, "NUMERO"));
    item.amount = money(a, "PREZZO");
    // Tariff wording uses the tariff code and text. Without a convention, the item's own
    // alternative code and text win when set, with the tariff as fallback. With a convention, the
    // fallback is the convention price row, and a zero price also takes that row's price.
    if (tariff_wording) {
      item.code = cod_tar;
      item.descr = DCTAR(cod_tar).descr;
    } else if (convention == 0) {
      item.code = trimmed(alt_cod).empty() ? cod_tar : alt_cod;
      item.descr = trimmed(alt_descr).empty() ? DCTAR(cod_tar).descr : alt_descr;
    } else {
      const ConventionPriceRecord row = DCTAC(convention, cod_tar);
      item.code = trimmed(alt_cod).empty() ? row.alt_cod : alt_cod;
      item.descr = trimmed(alt_descr).empty() ? row.alt_descr : alt_descr;
      if (item.amount.cents() == 0) item.amount = row.prezzo;
    }
    item.code = trimmed(clean(item.code));
    item.descr = trimmed(clean(item.descr));
    items.push_back(std::move(item));
  });
  return items;
}

// Other invoices of the same quote, read by CFAT index 2 with the quote number as a six-digit
// Number key. The current FRIF and any FRIF listed by invoices_being_made are skipped. A TIPO of
// "N" marks a credit note.
std::vector<OtherInvoice> ACCONTI(long rif) {
  ROUTINE("ACCONTI");
  const long current = number_in("CFAT", "FRIF");
  std::vector<OtherInvoice> others;
  // An invoice another workstation is making is no advance yet.
  const std::vector<long> made = invoices_being_made();
  for_each_of_quote("CFAT", 2, rif, Value(Number{static_cast<double>(rif), 6, 0}),
                    [&](pd::WorkArea& a) {
                      if (number(a, "FRIF") == current || being_made(number(a, "FRIF"), made))
                        return;
                      others.push_back({invoices::other_invoice_label(a), money(a, "IMPORTO"),
                                        upper(trimmed(field(a, "TIPO").as_text())) == "N"});
                    });
  return others;
}

// (x, y) is the top-left corner and the height runs downward. Each corner is a curve with the
// corner as control point. The path is filled cream and stroked in whatever stroke colour is
// current, so a caller can set that colour first, as the 730 box does. The fill is left black.
void DRAW_ROUNDBOX2LH(HPDF_Page page, double x, double y, double width, double height,
                      double radius) {
  ROUTINE("DRAW_ROUNDBOX2LH");
  const double right = x + width;
  const double bottom = y - height;
  HPDF_Page_SetLineWidth(page, 1);
  HPDF_Page_SetRGBFill(page, r(0.999), r(0.999), r(0.96));
  HPDF_Page_MoveTo(page, r(x), r(y - radius));
  HPDF_Page_CurveTo3(page, r(x), r(y), r(x + radius), r(y));
  HPDF_Page_LineTo(page, r(right - radius), r(y));
  HPDF_Page_CurveTo3(page, r(right), r(y), r(right), r(y - radius));
  HPDF_Page_LineTo(page, r(right), r(bottom + radius));
  HPDF_Page_CurveTo3(page, r(right), r(bottom), r(right - radius), r(bottom));
  HPDF_Page_LineTo(page, r(x + radius), r(bottom));
  HPDF_Page_CurveTo3(page, r(x), r(bottom), r(x), r(bottom + radius));
  HPDF_Page_LineTo(page, r(x), r(y - radius));
  HPDF_Page_ClosePathFillStroke(page);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
}

// Corner form: for example (25,800) to (225,720) becomes width 200 and height 80.
void DRAW_ROUNDBOX2(HPDF_Page page, double x1, double y1, double x2, double y2, double radius) {
  ROUTINE("DRAW_ROUNDBOX2");
  DRAW_ROUNDBOX2LH(page, x1, y1, x2 - x1, y1 - y2, radius);
}

// Draws `text` word-wrapped at 10 points in black within the box whose bottom box_bottom gives for
// the measured line count, and returns that bottom.
double PRINT_TXTBOX(HPDF_Page page, const std::string& text, double x, double top, double width,
                    HPDF_Font font) {
  ROUTINE("PRINT_TXTBOX");
  const std::string ansi = invoices::to_winansi(text);
  HPDF_Page_BeginText(page);
  HPDF_Page_SetFontAndSize(page, font, 10);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  const double bottom = box_bottom(top, measured_lines(font, ansi, width, 10).size());
  HPDF_Page_TextRect(page, r(x), r(top), r(x + width), r(bottom), ansi.c_str(), HPDF_TALIGN_LEFT,
                     nullptr);
  HPDF_Page_EndText(page);
  return bottom;
}

// Right-aligns the text so it ends at x, measured in the page's current font and size.
void HPDF_PAGE_TEXTOUTR(HPDF_Page page, double x, double y, const std::string& text) {
  ROUTINE("HPDF_PAGE_TEXTOUTR");
  const std::string ansi = invoices::to_winansi(text);
  HPDF_Page_BeginText(page);
  HPDF_Page_TextOut(page, r(x - HPDF_Page_TextWidth(page, ansi.c_str())), r(y), ansi.c_str());
  HPDF_Page_EndText(page);
}

// Shrinks the font one point at a time while the text is at least max_width wide, never below 2
// points, then restores `size`. Width grows with size, so text 230 points wide at 12 gets about
// 211 at 11 and 192 at 10, and is drawn at 10.
void HPDF_PAGE_TEXTOUT_MAXW(HPDF_Page page, double x, double y, const std::string& text,
                            double max_width, HPDF_Font font, double size) {
  ROUTINE("HPDF_PAGE_TEXTOUT_MAXW");
  const std::string ansi = invoices::to_winansi(text);
  double s = size;
  HPDF_Page_SetFontAndSize(page, font, r(s));
  while (HPDF_Page_TextWidth(page, ansi.c_str()) >= max_width && s > 2) {
    s -= 1;
    HPDF_Page_SetFontAndSize(page, font, r(s));
  }
  HPDF_Page_BeginText(page);
  HPDF_Page_TextOut(page, r(x), r(y), ansi.c_str());
  HPDF_Page_EndText(page);
  HPDF_Page_SetFontAndSize(page, font, r(size));
}

void DRAW_OLINE(HPDF_Page page, double x1, double y, double x2) {
  ROUTINE("DRAW_OLINE");
  hairline(page, x1, y, x2, y);
}

void DRAW_VLINE(HPDF_Page page, double x, double y1, double y2) {
  ROUTINE("DRAW_VLINE");
  hairline(page, x, y1, x, y2);
}

// Debug overlay: a page border, plus red lines every 25 points labelled with their coordinate. The
// horizontal lines are labelled at x 51, the vertical ones at y 51. Ends with a white stroke and a
// black fill.
void DRAW_GRID(HPDF_Page page) {
  ROUTINE("DRAW_GRID");
  const double w = HPDF_Page_GetWidth(page);
  const double h = HPDF_Page_GetHeight(page);
  HPDF_Page_SetRGBStroke(page, r(0.8), 0, 0);
  HPDF_Page_SetLineWidth(page, 1);
  HPDF_Page_Rectangle(page, 1, 1, r(w - 2), r(h - 2));
  HPDF_Page_Stroke(page);
  const auto label = [&](double x, double y, int value) {
    // Room for any int, so the label is never cut.
    char text[12];
    std::snprintf(text, sizeof text, "%3d", value);
    text_at(page, x, y, text);
    // The first label is in the fill colour there was, the others in red.
    HPDF_Page_SetRGBFill(page, 1, 0, 0);
  };
  for (int y = 25; y <= h - 2; y += 25) {
    label(51, y, y);
    DRAW_OLINE(page, 1, y, w - 2);
  }
  for (int x = 25; x <= w - 2; x += 25) {
    label(x, 51, x);
    DRAW_VLINE(page, x, 1, h - 2);
  }
  HPDF_Page_SetRGBStroke(page, 1, 1, 1);
  HPDF_Page_SetRGBFill(page, 0, 0, 0);
}

// The hex is the low 16 bits in at least four digits, while the lookup compares the whole code.
// For example 0x1015 gives "1015: Memory allocation failed.", and a code not in the table gives
// the hex with "errore sconosciuto".
std::string HPDF_ERROR_TEXT(unsigned long code) {
  ROUTINE("HPDF_ERROR_TEXT");
  struct Message {
    unsigned long code;
    const char* text;
  };
  static constexpr Message kMessages[] = {
      {0x1001, "Internal error. The consistency of the data was lost."},
      {0x1002, "Internal error. The consistency of the data was lost."},
      {0x1003, "Internal error. The consistency of the data was lost."},
      {0x1004, "The length of the data exceeds HPDF_LIMIT_MAX_STRING_LEN."},
      {0x1005, "Cannot get a pallet data from PNG image."},
      {0x1007, "Dictionary elements exceed HPDF_LIMIT_MAX_DICT_ELEMENT."},
      {0x1008, "Internal error. The consistency of the data was lost."},
      {0x1009, "Internal error. The consistency of the data was lost."},
      {0x100A, "Internal error. The consistency of the data was lost."},
      {0x100B, "An error returned from Encryption."},
      {0x100C, "Internal error. The consistency of the data was lost."},
      {0x100E, "Tried to register a font that has been registered."},
      {0x100F, "Cannot register a character to the japanese word wrap characters list."},
      {0x1011,
       "Tried to set the owner password to NULL, or the owner and user passwords are the same."},
      {0x1013, "Internal error. The consistency of the data was lost."},
      {0x1014, "The depth of the stack exceeded HPDF_LIMIT_MAX_GSTATE."},
      {0x1015, "Memory allocation failed."},
      {0x1016, "File processing failed. (A detailed code is set.)"},
      {0x1017, "Cannot open a file. (A detailed code is set.)"},
      {0x1019, "Tried to load a font that has been registered."},
      {0x101A,
       "The format of a font-file is invalid. Internal error. The consistency of the data was "
       "lost."},
      {0x101B, "Cannot recognize a header of an afm file."},
      {0x101C, "The specified annotation handle is invalid."},
      {0x101E, "Bit-per-component of a image which was set as mask-image is invalid."},
      {0x101F, "Cannot recognize char-matrics-data of an afm file."},
      {0x1020,
       "1. The color_space parameter of HPDF_LoadRawImage is invalid. 2. Color-space of a image "
       "which was set as mask-image is invalid. 3. The function which is invalid in the present "
       "color-space was invoked."},
      {0x1021, "Invalid value was set when invoking HPDF_SetCommpressionMode()."},
      {0x1022, "An invalid date-time value was set."},
      {0x1023, "An invalid destination handle was set."},
      {0x1025, "An invalid document handle is set."},
      {0x1026, "The function which is invalid in the present state was invoked."},
      {0x1027, "An invalid encoder handle is set."},
      {0x1028, "A combination between font and encoder is wrong."},
      {0x102B, "An Invalid encoding name is specified."},
      {0x102C, "The lengh of the key of encryption is invalid."},
      {0x102D, "1. An invalid font handle was set. 2. Unsupported font format."},
      {0x102E, "Internal error. The consistency of the data was lost."},
      {0x102F, "A font which has the specified name is not found."},
      {0x1030, "Unsupported image format."},
      {0x1031, "Unsupported image format."},
      {0x1032, "Cannot read a postscript-name from an afm file."},
      {0x1033,
       "1. An invalid object is set. 2. Internal error. The consistency of the data was lost."},
      {0x1034, "Internal error. The consistency of the data was lost."},
      {0x1035,
       "1. Invoked HPDF_Image_SetColorMask() against the image-object which was set a mask-image."},
      {0x1036, "An invalid outline-handle was specified."},
      {0x1037, "An invalid page-handle was specified."},
      {0x1038, "An invalid pages-handle was specified. (internel error)"},
      {0x1039, "An invalid value is set."},
      {0x103B, "Invalid PNG image format."},
      {0x103C, "Internal error. The consistency of the data was lost."},
      {0x103D, "Internal error. The \"_FILE_NAME\" entry for delayed loading is missing."},
      {0x103F, "Invalid .TTC file format."},
      {0x1040, "The index parameter was exceed the number of included fonts"},
      {0x1041, "Cannot read a width-data from an afm file."},
      {0x1042, "Internal error. The consistency of the data was lost."},
      {0x1043, "An error has returned from PNGLIB while loading an image."},
      {0x1044, "Internal error. The consistency of the data was lost."},
      {0x1045, "Internal error. The consistency of the data was lost."},
      {0x1048, "Internal error. The consistency of the data was lost."},
      {0x1049, "Internal error. The consistency of the data was lost."},
      {0x104A, "Internal error. The consistency of the data was lost."},
      {0x104B, "Internal error. The consistency of the data was lost."},
      {0x104C, "There are no graphics-states to be restored."},
      {0x104D, "Internal error. The consistency of the data was lost."},
      {0x104E, "The current font is not set."},
      {0x104F, "An invalid font-handle was spacified."},
      {0x1050, "An invalid font-size was set."},
      {0x1051, "See Graphics mode."},
      {0x1052, "Internal error. The consistency of the data was lost."},
      {0x1053, "The specified value is not a multiple of 90."},
      {0x1054, "An invalid page-size was set."},
      {0x1055, "An invalid image-handle was set."},
      {0x1056, "The specified value is out of range."},
      {0x1057, "The specified value is out of range."},
      {0x1058, "Unexpected EOF marker was detected."},
      {0x1059, "Internal error. The consistency of the data was lost."},
      {0x105B, "The length of the text is too long."},
      {0x105C, "The execution of a function was skipped because of other errors."},
      {0x105D, "This font cannot be embedded. (restricted by license)"},
      {0x105E, "Unsupported ttf format. (cannot find unicode cmap.)"},
      {0x105F, "Unsupported ttf format."},
      {0x1060, "Unsupported ttf format. (cannot find a necessary table)"},
      {0x1061, "Internal error. The consistency of the data was lost."},
      {0x1062,
       "1. The library is not configured to use PNGLIB. 2. Internal error. The consistency of the "
       "data was lost."},
      {0x1063, "Unsupported Jpeg format."},
      {0x1064, "Failed to parse .PFB file."},
      {0x1065, "Internal error. The consistency of the data was lost."},
      {0x1066, "An error returned from Zlib."},
      {0x1067, "An invalid page index was specified."},
      {0x1068, "An invalid URI was set."},
      {0x1069, "An invalid page-layout was set."},
      {0x1070, "An invalid page-mode was set."},
      {0x1071, "An invalid page-num-style was set."},
      {0x1072, "An invalid icon was set."},
      {0x1073, "An invalid border-style was set."},
      {0x1074, "An invalid page-direction was set."},
      {0x1075, "An invalid font-handle was specified."},
      {0x1076, "The text does not fit the rectangle."},
  };
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04lX", code & 0xFFFF);
  for (const Message& m : kMessages)
    if (m.code == code) return std::string(hex) + ": " + m.text;
  return std::string(hex) + ": errore sconosciuto";
}

// Appends the active routine chain as ";NAME(line)" items after the message, for example
// ";FAT_PDF(879)".
void HPDF_ERROR_SHOW(unsigned long code) {
  ROUTINE("HPDF_ERROR_SHOW");
  std::string chain;
  for (const auto& site : platform::core::active_routines())
    chain += ";" + site.routine + "(" + std::to_string(site.line) + ")";
  ALERT("Errore PDF " + HPDF_ERROR_TEXT(code) + chain);
}

namespace {

bool make_invoice_pdf() {
  // Answer 1 prints the subject only, 2 adds the item lines, and 3 adds their amounts as well.
  const int layout =
      ALERT("Stampa", {"Solo Oggetto", "Con Dettaglio Voci", "con importi dettagliati"});
  // Esc chooses no layout: no document.
  if (layout == 0) return false;
  bool items = layout >= 2;
  const bool amounts = layout == 3;
  bool tariff_wording = false;
  if (items) tariff_wording = ALERT("Stampa con voci da", {"Tariffario", "Alternative"}) == 1;

  Invoice v = read_invoice();
  // Item detail needs an invoice of type S or Z; for any other type it falls back to the
  // subject-only layout.
  if (items && v.tipo != "S" && v.tipo != "Z") {
    ALERT("Impossibile stampare il dettaglio voci se la fattura non è un SALDO"_cp.str());
    items = false;
  }
  ask_730(v);

  const std::vector<std::string> sender = MITTENTE();
  const std::vector<std::string> recipient = DESTINATARIO(v.rif);
  const std::vector<InvoiceItem> lines =
      items ? VOCI(v.rif, tariff_wording) : std::vector<InvoiceItem>{};
  const std::vector<OtherInvoice> others = ACCONTI(v.rif);
  const std::string letter = station_settings_letter();
  // With items, or a subject over 200 bytes, the subject starts at 530 instead of 430, and the 730
  // box moves from the lower left to the top right.
  const bool detail = items || v.subject.size() > 200;

  PdfDoc doc;
  doc.pdf = HPDF_New(on_error, &doc);
  if (doc.pdf == nullptr) {
    ALERT("Errore: non posso creare il PDF");
    return false;
  }
  // Frees the document on every return from here on.
  const std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, void (*)(HPDF_Doc)> guard(doc.pdf,
                                                                                   HPDF_Free);
  HPDF_SetCompressionMode(doc.pdf, HPDF_COMP_ALL);
  HPDF_Font font = HPDF_GetFont(doc.pdf, "Helvetica", "WinAnsiEncoding");
  Drawing d(doc.pdf, font, v.iva == 0);
  d.new_page();
  if (d.page() == nullptr) {
    ALERT("Errore: non posso creare il PDF");
    return false;
  }
  HPDF_Page page = d.page();

  DRAW_ROUNDBOX2LH(page, 25, 800, 200, 80, 5);
  DRAW_ROUNDBOX2LH(page, 275, 700, 250, 125, 10);
  DRAW_ROUNDBOX2LH(page, 275, 565, 250, 20, 5);

  if (!trimmed(v.no730).empty()) {
    // Detail puts the box at the top right beside the sender; otherwise it sits low on the page,
    // below the short subject.
    const double x = detail ? 275 : 50;
    const double y = detail ? 800 : 200;
    std::string text =
        v.no730 == "S"
            ? "Fattura TRASMESSA al sistema Tessera Sanitaria ai fini della predisposizione del "
              "730 precompilato, su esplicita richesta del Paziente come da D.M. 31/07/2015."
            : "Fattura NON TRASMESSA al sistema Tessera Sanitaria ai fini della predisposizione "
              "del 730 precompilato, per OPPOSIZIONE dell'assistito ai sensi dell'Art. 3 D.M. "
              "31/07/2015.";
    text += "\n\rFirma per presa visione";
    HPDF_Page_SetRGBStroke(page, r(0.999), 0, 0);
    DRAW_ROUNDBOX2LH(page, x, y, 250, 75, 5);
    HPDF_Page_SetRGBStroke(page, 0, 0, 0);
    PRINT_TXTBOX(page, text, x + 4, y - 4, 240, font);
  }

  HPDF_Page_SetRGBFill(page, 0, 0, 0);
  // The first sender line is 12 points at 784; each later one is 8 points and 10 points lower, and
  // all are shrunk to fit 200 points.
  for (std::size_t i = 0; i < sender.size(); ++i)
    HPDF_PAGE_TEXTOUT_MAXW(page, 28, i == 0 ? 784 : 784 - 10.0 * static_cast<double>(i),
                           trim_right(sender[i]), 200, font, i == 0 ? 12 : 8);

  // Every recipient line but the last goes in the address box: the first at 680 in 13 points, the
  // next at 670, 656 and on down in 10 points.
  for (std::size_t i = 0; i + 1 < recipient.size(); ++i) {
    HPDF_Page_SetFontAndSize(page, font, i == 0 ? 13 : 10);
    text_at(page, 280, i == 0 ? 680 : 670 - 14.0 * static_cast<double>(i - 1), recipient[i]);
  }
  HPDF_Page_SetFontAndSize(page, font, 12);
  // The fiscal line goes in the small box whose top is 565.
  text_at(page, 280, 550, recipient.back());

  HPDF_Page_SetFontAndSize(page, font, 10);
  text_at(page, 30, 575,
          (v.tipo == "N" ? "NOTA DI CREDITO N. " : "FATTURA N. ") +
              clean(invoices::printed_number(v, letter)));
  text_at(page, 30, 560, "del " + v.demiss.text());

  // The subject may run onto later pages; y continues 5 points below its bottom.
  double y = d.text_box("OGGETTO: " + clean(v.subject), 30, detail ? 530 : 430, 500) - 5;

  if (items) {
    y = d.room(y);
    HPDF_Page_SetFontAndSize(d.page(), font, 8);
    item_heading(d.page(), y, amounts);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The first item shares the heading's y, and each later one is 8 points lower. Past
      // kPageBottom a new page gets its own heading at 800.
      if (i > 0) y -= 8;
      if (y < kPageBottom) {
        d.new_page();
        HPDF_Page_SetFontAndSize(d.page(), font, 8);
        y = kContinueTop;
        item_heading(d.page(), y, amounts);
      }
      const InvoiceItem& it = lines[i];
      HPDF_Page p = d.page();
      text_at(p, 30, y, std::to_string(it.tooth));
      text_at(p, 75, y, it.code);
      text_at(p, 125, y, it.descr);
      if (amounts) text_at(p, 480, y, amount_text(it.amount));
      text_at(p, 525, y, std::to_string(it.quantity));
    }
    // The closing bar needs 2 points of room below y.
    y -= 4;
    y = d.room(y, 2);
    DRAW_ROUNDBOX2LH(d.page(), 25, y, 530, 2, 2);
  }

  // Totals.
  const InvoiceAmounts sums = invoice_amounts(v.importo, v.sconto, v.iva, v.ra, v.bollo);
  // x1 is the label column and x2 the right edge of the amounts; both move right when items fill
  // the width.
  y -= 22;
  const double x1 = items ? 300 : 100;
  const double x2 = items ? 550 : 350;
  const auto total_line = [&](const std::string& label, Money m, const char* suffix) {
    y = d.room(y);
    HPDF_Page_SetFontAndSize(d.page(), font, 8);
    text_at(d.page(), x1, y, label);
    HPDF_Page_SetFontAndSize(d.page(), font, 10);
    HPDF_PAGE_TEXTOUTR(d.page(), x2, y, amount_text(m) + suffix);
    // Each total line takes 13 points, and a new page starts once y would fall under kPageBottom.
    y -= 13;
  };
  const auto bar = [&] {
    y = d.room(y);
    DRAW_ROUNDBOX2LH(d.page(), x2 - 100, y - 1, 105, 2, 1);
  };
  // The breakdown appears only when a discount, withholding, VAT, stamp or another invoice of the
  // quote is present. Otherwise only TOTALE AVERE is printed. With other invoices, the quote gross
  // comes first, then each invoice, added back for credit notes and taken off for the others, and
  // then the invoice amount as RIMANENZA.
  if (v.sconto.cents() != 0 || v.ra != 0 || v.iva != 0 || v.bollo.cents() != 0 || !others.empty()) {
    if (!others.empty()) {
      bar();
      total_line("TOTALE", CFATINFO(v.rif).gross, " =  euro");
      for (const OtherInvoice& o : others)
        total_line(o.text, o.amount, o.credit_note ? " +  euro" : " -  euro");
      bar();
      total_line("RIMANENZA", v.importo, " =  euro");
    } else {
      bar();
      total_line("TOTALE", v.importo, " =  euro");
    }
    if (v.sconto.cents() != 0) total_line("SCONTO", v.sconto, " -  euro");
    const std::string taxable = amount_text(sums.taxable);
    if (v.iva != 0)
      total_line("IVA.:" + Number{v.iva, 2, 0}.str() + "% su:" + taxable, sums.vat, " +  euro");
    if (v.ra != 0)
      total_line("RIT.ACC.:" + Number{v.ra, 2, 0}.str() + "% su:" + taxable, sums.withholding,
                 " -  euro");
    if (v.bollo.cents() != 0) total_line("BOLLO:", v.bollo, " +  euro");
  }
  y -= 2;
  // The final box spans y-4 to y+11, so 4 points must stay above kPageBottom.
  y = d.room(y, 4);
  DRAW_ROUNDBOX2LH(d.page(), x2 - 100, y + 11, 105, 15, 5);
  HPDF_Page_SetFontAndSize(d.page(), font, 10);
  text_at(d.page(), x1, y, "TOTALE AVERE:");
  HPDF_PAGE_TEXTOUTR(d.page(), x2, y, amount_text(sums.due) + " =  euro");

  const std::string name = print::station_file("FATTURA.PDF");
  std::string why;
  // own_draft gives the path to write first, and `why` collects any reason that goes in the error
  // message.
  const auto draft = print::own_draft(name, &why);
  const bool saved = draft && doc.error == HPDF_OK && save(doc, draft->string()) &&
                     print::publish_and_show(*draft, name, &why);
  if (!saved) ALERT("Errore:" + name + " non generato" + (why.empty() ? "" : ";" + why));

  // The grid is drawn after the real file is saved, so only the -DEBUG copy shows it. It is made
  // by dropping the last four characters of the name, and it is written even when the real file
  // failed.
  for (HPDF_Page p : d.pages()) DRAW_GRID(p);
  (void)save(doc, name.substr(0, name.size() - 4) + "-DEBUG.PDF");
  return saved;
}

}  // namespace

// A DamagedField read anywhere in building the document is shown with "PDF non creato" and gives
// false.
bool FAT_PDF() {
  ROUTINE("FAT_PDF");
  try {
    return make_invoice_pdf();
  } catch (const db::DamagedField& e) {
    db::alert_damaged(e, "PDF non creato");
    return false;
  }
}

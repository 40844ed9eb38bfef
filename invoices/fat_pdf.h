// The invoice as an A4 PDF document drawn with libharu: sender, recipient,
// tax code, title, subject, items, totals, the 730 box and the footer; then
// a copy with a measuring grid for checking the places.
#pragma once

#include <hpdf.h>

#include <string>
#include <vector>

#include "platform/core/money.h"

// Draws the current invoice (CFAT; its quote CINT and patient CCLI current),
// saves it as FATTURA-<station>.PDF ("FATTURA.PDF" without a station
// identity) and shows it; then saves the copy with the grid as
// FATTURA-<station>-DEBUG.PDF. True when this call saved the document.
bool FAT_PDF();

// The sender lines from the settings record (M1-M7).
std::vector<std::string> MITTENTE();
// The recipient lines from the quote's billing identity; the last is the tax
// code line.
std::vector<std::string> DESTINATARIO(long rif);

struct InvoiceItem {
  int tooth = 0;  // 0 for the general items
  std::string code;
  std::string descr;
  platform::core::Money amount;  // the unit price
  long quantity = 1;
};
// The items to do ("S") and done ("F") of a quote in slot order, in the
// tariff's wording or in the alternative one.
std::vector<InvoiceItem> VOCI(long rif, bool tariff_wording);

struct OtherInvoice {
  std::string text;  // "ACCONTO DEL dd-mm-yyyy FATT.Nr:nnnn"
  platform::core::Money amount;
  bool credit_note = false;
};
// The invoices of the quote other than the current one, in their order.
std::vector<OtherInvoice> ACCONTI(long rif);

// --- Drawing routines. Coordinates are points from the bottom left corner.

// A box with rounded corners from its top left corner, filled with the
// paper tint and stroked with the current stroke colour.
void DRAW_ROUNDBOX2LH(HPDF_Page page, double x, double y, double width, double height,
                      double radius);
// The same box by its corners (top left, bottom right).
void DRAW_ROUNDBOX2(HPDF_Page page, double x1, double y1, double x2, double y2, double radius);
// `text` wrapped into `width` from the top left corner (x, top) in size 10
// black; answers the bottom of the box it took.
double PRINT_TXTBOX(HPDF_Page page, const std::string& text, double x, double top, double width,
                    HPDF_Font font);
// `text` ending at x.
void HPDF_PAGE_TEXTOUTR(HPDF_Page page, double x, double y, const std::string& text);
// `text` at (x, y) in `size`, made smaller (never below 2) until it is
// narrower than `max_width`; the size is given back afterwards.
void HPDF_PAGE_TEXTOUT_MAXW(HPDF_Page page, double x, double y, const std::string& text,
                            double max_width, HPDF_Font font, double size);
// The measuring grid: a red frame, hairlines every 25 points, labelled.
void DRAW_GRID(HPDF_Page page);
// A hairline across (horizontal) and down (vertical) the page.
void DRAW_OLINE(HPDF_Page page, double x1, double y, double x2);
void DRAW_VLINE(HPDF_Page page, double x, double y1, double y2);

// The library's message of an error code, "XXXX: message" with the code in
// four hexadecimal digits; for diagnosing a document that will not save.
std::string HPDF_ERROR_TEXT(unsigned long code);
// Shows that message with the calling chain.
void HPDF_ERROR_SHOW(unsigned long code);

namespace invoices {

// Code page 437 text in the font's WinAnsi encoding: accented letters as
// themselves, box rules as "-", "|" and "+", control bytes other than line
// ends as blanks.
std::string to_winansi(std::string_view cp437);

}  // namespace invoices

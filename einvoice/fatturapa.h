// The electronic invoice: one FatturaPA 1.2 XML file per invoice in the xml
// folder of the data in use, under the name of its send-register row or of
// its series, year and number; and the FDI tooth number of a chart slot.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/lookups.h"
#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/value.h"

// The FDI tooth number of a chart slot (1 to 272): 11-18 and 41-48 on the
// patient's right, 21-28 and 31-38 on the left; 0 for column 17 (general
// items) and for a slot outside the chart.
int POSIZIONEDENTE(long slot);

// The send data of an invoice (element numbers in the comments): from its
// send-register row when it has one, else from the settings.
struct SendData {
  long progressive = 0;   // 1 NPROGINVIO, 0 without a row
  std::string file_name;  // 2 NOMEFILEPA, or series + yy + "-" + nnnn + ".xml"
  std::string version;    // 3 VERSIONEPA, or FPR()
  std::string ns_ds;      // 4
  std::string ns_p;       // 5
  std::string ns_xsi;     // 6
};
// For the current CFAT row: `send_row` is the record number of its PA row.
SendData XPA(std::optional<std::uint32_t> send_row, const std::string& series);

// The invoice view of the current CFAT row: the invoice's own fields
// (elements 1-25), the quote it bills (26-46) and the quote's patient (47-75).
struct InvoiceView {
  platform::core::Array invoice;  // 1-25, the CFAT fields in their order
  QuoteRecord quote;
  PatientRecord patient;
};
InvoiceView XCFAT();

// The item view of the current CDAT row.
struct ItemView {
  long rif = 0;                       // 1
  long idx = 0;                       // 2 chart slot
  std::string cod_tar;                // 3
  platform::core::Money prezzo;       // 4
  long lire = 0;                      // 5
  platform::core::Money tariffario;   // 6
  platform::core::Date deseguito;     // 7
  std::string stato;                  // 8
  long quantity = 1;                  // 9 NUMERO, 1 when 0
  std::string cod_ope;                // 10
  std::string annotazio;              // 11
  std::string fp;                     // 12
  std::string alt_cod;                // 13
  std::string alt_descr;              // 14
  std::string code;                   // 15 ALT_COD, else COD_TAR
  std::string description;            // 16 ALT_DESCR, else the tariff's
  std::string tariff_description;     // 17
  int tooth = 0;                      // 18
  long numero = 0;                    // NUMERO as stored
};
ItemView XCDAT();

// One line of the document.
struct XmlLine {
  platform::core::Money unit_price;  // 1
  std::string description;           // 2
  std::string tooth_code;            // 3 item lines only, not written
  long quantity = 1;                 // 4
  platform::core::Money total;       // 5
  double vat_rate = 0;               // 6
  double ra_rate = 0;                // 7
  platform::core::Money discount;    // 8 negative or 0
  std::string nature;                // 9 blank or "N1"
};

// The amounts and lines of the current CFAT row.
struct XmlAmounts {
  platform::core::Date demiss;       // 1
  long numero = 0;                   // 2
  std::string oggetto;               // 3
  platform::core::Money importo;     // 4
  platform::core::Money sconto;      // 5
  double iva = 0;                    // 6
  double ra = 0;                     // 7
  platform::core::Money taxable;     // 8, 9, 11
  platform::core::Money due;         // 10
  platform::core::Money vat;         // 12
  platform::core::Money withholding; // 13
  platform::core::Money bollo;       // 14
  std::vector<XmlLine> lines;        // 15
  std::string mpag;                  // 18
  std::string tipo;
  // False for a settlement whose item lines no longer add up to its
  // taxable (the quote changed after it): it then has the subject line.
  bool detail_adds_up = true;
};
XmlAmounts XML_INIT();

// Formats of the file.
// Letters a-z upper-cased, blanks trimmed, cut to `length` when given.
std::string PATXT(const std::string& text, std::optional<std::size_t> length = std::nullopt);
// yyyy-mm-dd; an empty date gives the alert about `what` and 0000-00-00.
std::string PADATA(const platform::core::Date& date, const std::string& what = "");
// The amount with two decimals and a point, at any width: 1234.50, -50.00.
std::string PAIMPO(platform::core::Money amount);
std::string PAIMPO(double rate);
// A text whose first character is "@" loses its three-character mark.
std::string CLEARMEMO(const std::string& text);
// The series' part of an invoice's number, as the file gives it: the
// series' first three characters, upper-cased; empty for the ordinary
// series, which has no letters.
std::string series_code(const std::string& series);

// Writes the file of the invoice whose FRIF is `frif`. With `view`, asks
// whether to show it; without, puts the path on the clipboard and (unless
// `no_pause`) says it was made. The full path of the file, or nothing when
// no file was written (no such invoice, no valid name, an empty date, data
// the format does not accept, a failed save). CFAT's position is restored.
std::optional<std::string> MAKEXMLPA(long frif, bool view = false,
                                     std::optional<std::uint32_t> send_row = std::nullopt,
                                     bool no_pause = false);

// Why the last MAKEXMLPA, XML_NEW or NEWINVIOPA left the invoice without its
// file or its register row, in words for the user ("tabella Invii non
// aperta", "disco pieno" ...); empty when it left neither missing. Each of
// them starts by clearing it.
const std::string& xml_not_written();
// Notes why the file or the row was not written (the first reason stays).
void note_xml_not_written(const std::string& why);
void clear_xml_not_written();

// MAKEXMLPA(frif, false, nothing, true) for a run of files that go on into
// an archive: the full path, and in `bytes` what the file holds, so that
// the file need not be read back.
std::optional<std::string> write_invoice_file(long frif, std::string& bytes);

// The checks of MAKEXMLPA that need no invoice, for a new invoice in `series`
// to the patient `crif` before it takes a number: without `mpag` the issuer's
// data in main.ini and the patient as buyer (identity, recipient code for the
// file's format); with `mpag` the bank data of a payment by transfer
// ("MP05"). False after the alert that says what is missing and where it is
// kept (the main.ini key or the patient field).
bool XMLPA_PRECHECK(const std::string& series, long crif, const std::string& mpag = "");

// The settings an invoice's file needs, each asked for (and stored) when
// main.ini lacks it; with "MP05" the bank data too. For the screens, before
// the checks above, which only read the settings and name what is missing.
void ask_invoice_settings(const std::string& mpag = "");

// Runs every check of MAKEXMLPA on the invoice without writing anything:
// false (after the alert that says why) when its file could not be written
// validly.
bool XMLPA_CHECK(long frif);

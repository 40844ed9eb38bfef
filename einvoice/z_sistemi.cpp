/*
 * Builds the 730 spreadsheet of invoices. Z_SISTEMI asks whether to list only flagged invoices,
 * then the period and the doctor's tax code. export_730 opens the template or, when it is absent,
 * starts an empty sheet with the title row from PRIMARIGA. fill_730_rows walks CFAT in its CFAT3
 * order and writes a row for each invoice that is in the period, is not being made elsewhere and
 * passes the flag filter. KeepPosition puts the table's order and record back afterwards. The
 * sheet is saved in the setup folder under a name holding both dates, and the saved path is
 * opened.
 */
#include "einvoice/z_sistemi.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <optional>
#include <vector>

#include "datamodel/lookups.h"
#include "datamodel/newrec.h"
#include "datamodel/setup.h"
#include "datamodel/table_walk.h"
#include "lib/db/db.h"
#include "lib/get/winget.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;
using platform::core::trim;

namespace {

// One title for each of the 26 columns of row 1, in column order.
constexpr std::array<const char*, 26> kTitles = {
    "Anno di riferimento prestazioni sanitarie",
    "Codice fiscale emittente documento fiscale",
    "CF Assistito",
    "Cognome",
    "Nome",
    "Tipo Operazione",
    "Numero Attivita'",
    "Tipo Registro",
    "Numero Registro",
    "Numero Documento",
    "Appendice del Documento",
    "Numero Documento da trasmettere",
    "Data Documento",
    "Data Pagamento",
    "Pagamento anticipato",
    "Importo",
    "Tipo Spesa",
    "Numero dispositivo",
    "Numero Documento di origine da trasmettere",
    "Data Documento di origine",
    "Numero dispositivo documento di origine",
    "Numero Attivita' documento di origine",
    "Tipo Registro documento di origine",
    "Numero Registro documento di origine",
    "Numero Documento di origine",
    "Appendice del Documento di origine",
};

// Column 22 is never written: the template's content stays.
constexpr int kKeptColumn = 22;

// A table text for a cell: control bytes would make a cell no reader shows
// as typed, so they become blanks.
std::string cell_text(std::string s) {
  // Only bytes below 0x20 and 0x7F change; bytes of 0x80 and above stay as they are.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return s;
}

// A field that cannot be read counts as 0.
double field_amount(pd::WorkArea& a, std::string_view name) {
  auto v = a.get(name);
  return v.ok() ? v.value().as_double() : 0.0;
}

bool flagged(pd::WorkArea& a) {
  // Only a first character of "S" or "s" marks an invoice for the 730.
  const std::string flag = field_text(a, "FLG_NO730");
  return !flag.empty() && std::toupper(static_cast<unsigned char>(flag[0])) == 'S';
}

void fill_row(TOLE_Calc& calc, int row, pd::WorkArea& invoice,
              const einvoice::Export730Request& request) {
  const Date issued = field_date(invoice, "DEMISS");
  const QuoteRecord quote = DCINT(field_number(invoice, "RIF"));
  // One value per column, column 1 first. The issue date fills both the document and the payment
  // dates, and the invoice number goes in column 12.
  const std::vector<Value> values = {
      Value(issued.year()),
      Value(cell_text(request.doctor_cf)),
      Value(cell_text(quote.cf)),
      Value(cell_text(quote.cognome)),
      Value(cell_text(quote.nome)),
      Value("I"),
      Value(""),
      Value(""),
      Value(""),
      Value(""),
      Value(""),
      Value(static_cast<long long>(field_number(invoice, "NUMERO"))),
      Value(issued),
      Value(issued),
      Value(0),
      Value(field_amount(invoice, "IMPORTO")),
      Value("PI"),
      Value(1),
      Value(""),
      Value(""),
      Value(""),
      Value(),  // column 22
      Value(""),
      Value(""),
      Value(""),
      Value(""),
  };
  // Columns run from 1, so values[column - 1] is the value; column 22 is passed over.
  for (int column = 1; column <= static_cast<int>(values.size()); ++column)
    if (column != kKeptColumn) calc.PutCellRC(row, column, values[column - 1]);
}

// Puts the invoice table's order and record back after the walk.
class KeepPosition {
 public:
  // With a null area, nothing is recorded and the destructor does nothing.
  explicit KeepPosition(pd::WorkArea* a) : area_(a) {
    if (area_) {
      order_ = area_->order();
      recno_ = area_->recno();
    }
  }
  ~KeepPosition() {
    if (!area_) return;
    (void)area_->set_order(order_);
    (void)area_->go_to(recno_);
  }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  pd::WorkArea* area_;
  int order_ = 0;
  std::uint32_t recno_ = 0;
};

// The letterhead line with the practice's tax code, blank without a record.
std::string practice_cf() {
  pd::WorkArea* a = db::workspace().find("CSETUP");
  // Without the CSETUP table the line is 65 blanks.
  if (a == nullptr) return std::string(65, ' ');
  const std::uint32_t recno = a->recno();
  // The tax code comes from the first record; the current record is put back before the padding.
  std::string cf = a->go_top().ok() && !a->eof() ? field_text(*a, "M6") : std::string();
  (void)a->go_to(recno);
  // Pads or truncates to exactly 65 characters.
  cf.resize(65, ' ');
  return cf;
}

}  // namespace

void PRIMARIGA(TOLE_Calc& calc) {
  ROUTINE("PRIMARIGA");
  for (int column = 1; column <= static_cast<int>(kTitles.size()); ++column)
    calc.PutCellRC(1, column, Value(kTitles[column - 1]));
}

namespace einvoice {

std::string export_730_name(const Export730Request& request) {
  return "TPS_DOCUMENTI_FISCALI-" + request.from.key() + "-" + request.to.key() + ".xlsx";
}

// Row 1 holds the titles, so rows start at 2, and row - 1 is the count of invoices written.
int fill_730_rows(TOLE_Calc& calc, const Export730Request& request) {
  pd::WorkArea* invoices = db::workspace().find("CFAT");
  if (invoices == nullptr) return 0;
  KeepPosition keep(invoices);
  int row = 1;
  // An invoice another workstation is still making is no invoice yet.
  const std::vector<long> made = invoices_being_made();
  walk_table("CFAT", invoices->order_number("CFAT3"), [&](pd::WorkArea& a) {
    const Date issued = field_date(a, "DEMISS");
    // The period includes both ends; an invoice with no date is skipped.
    if (issued < request.from || issued > request.to || issued.empty()) return true;
    if (being_made(field_number(a, "FRIF"), made)) return true;
    if (request.only_flagged && !flagged(a)) return true;
    fill_row(calc, ++row, a, request);
    return true;
  });
  return row - 1;
}

std::string export_730(const Export730Request& request) {
  TOLE_Calc calc;
  const auto found = platform::os::find_existing(fs::current_path() / kTemplate730);
  if (!found) {
    // The sheet is started empty, with only the title row.
    ALERT(std::string("Non esiste il file:") + kTemplate730 + " lo creo vuoto");
    calc = OLE_CALC();
    PRIMARIGA(calc);
  } else {
    calc = OLE_CALC(found->string());
    if (!calc.lOk) {
      ALERT(std::string("ERRORE: impossibile aprire il file:") + kTemplate730 + ";" + calc.Error());
      // An empty path tells the caller nothing was saved, so nothing is opened.
      return {};
    }
  }
  fill_730_rows(calc, request);
  const std::string name = export_730_name(request);
  // The path is made absolute because it must be turned into a URL for SaveAsUrl.
  const fs::path result = fs::absolute(fs::path(SETUPDIR()) / name);
  if (!calc.SaveAsUrl(CONVERTTOURL(result.string()))) {
    ALERT("ERRORE: impossibile salvare il file:" + name);
    return {};
  }
  ALERT("Creato il file:" + name);
  return result.string();
}

}  // namespace einvoice

bool Z_SISTEMI() {
  ROUTINE("Z_SISTEMI");
  einvoice::Export730Request request;
  // The first of the two answers, 1, asks for the flagged invoices only.
  request.only_flagged = ALERT("Inserisco nell'elenco", {"Solo le fatture da Comunicare per il 730",
                                                         "Tutte le fatture"}) == 1;
  const int year = Date::today().year();
  Value from(Date::from_ymd(year, 1, 1));
  Value to(Date::from_ymd(year, 12, 31));
  // The file's name holds both dates: an emptied one is asked again.
  for (;;) {
    WINACAMPO({&from, &to}, "inserire periodo", {"Dalla data", "Alla data"});
    if (!from.as_date().empty() && !to.as_date().empty()) break;
    // Only the emptied date is reset to the year's bound, and the box is shown again.
    if (from.as_date().empty()) from = Value(Date::from_ymd(year, 1, 1));
    if (to.as_date().empty()) to = Value(Date::from_ymd(year, 12, 31));
  }
  request.from = from.as_date();
  request.to = to.as_date();
  // The proposed value is the practice's tax code padded to 65 characters; trimming drops the
  // padding from the answer.
  request.doctor_cf = trim(
      WINCAMPO(Value(practice_cf()), "Inserire SOLO il C.F. senza spazi", "CF Medico").as_text());
  const std::string result = einvoice::export_730(request);
  if (!result.empty()) OPENWITHIEXPLORER(result);
  return true;
}

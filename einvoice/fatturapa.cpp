#include "einvoice/fatturapa.h"

#include <mxml.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <unordered_map>

#include <fmt/format.h>

#include "datamodel/newrec.h"
#include "datamodel/tablescope.h"
#include "einvoice/amounts.h"
#include "einvoice/pa.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/errorhdl/callstack.h"
#include "lib/win/alert.h"
#include "lib/win/taxcode.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "quotes/figures.h"
#include "settings/mainini.h"

using platform::core::Array;
using platform::core::trim;
using platform::core::upper;

namespace {

// --- Reading the tables.

// The first field of the invoice being prepared that could not be read
// (damaged bytes, an amount beyond any money): no file is written from a
// value the table does not really hold.
std::optional<pd::Status> unreadable;

Value field(pd::WorkArea& a, const char* name) {
  auto v = a.get(name);
  if (v.ok()) return v.take();
  if (!unreadable) unreadable = v.status();
  return Value{};
}
std::string text(pd::WorkArea& a, const char* name) {
  return field(a, name).as_text();
}
long number(pd::WorkArea& a, const char* name) {
  return static_cast<long>(field(a, name).as_double());
}
Money money(pd::WorkArea& a, const char* name) {
  const double euros = field(a, name).as_double();
  if (const auto m = Money::checked(euros)) return *m;
  if (!unreadable)
    unreadable = pd::Status(pd::Code::corruption, a.table() ? a.table()->path() : a.alias(),
                            "record " + std::to_string(a.recno()) + ", field " + name +
                                ": an amount out of range");
  return {};
}

pd::WorkArea* table(const char* alias) {
  return db::workspace().find(alias);
}

std::string digits(long n, int width) {
  return fmt::format("{:0{}d}", n, width);
}

std::string two_digit_year(const Date& d) {
  return digits(d.year() % 100, 2);
}

// The file of an invoice without a send-register row: its series, year
// and number.
std::string series_file_name(const std::string& series, const Date& demiss, long numero) {
  return trim(series) + two_digit_year(demiss) + "-" + digits(numero, 4) + ".xml";
}

constexpr const char* kCfatFields[] = {
    "RIF",        "TIPO",     "NUMERO",   "VERSIONEPA", "IMPORTO",  "LIRE",     "SCONTO",
    "LIRE_SCONT", "DEMISS",   "MPAG",     "OGGETTO",    "MEMO",     "COPIE",    "DATASTAMPA",
    "RA",         "IVA",      "BOLLO",    "LIRE_BOLLO", "COD_OPE",  "FLG_NO730", "DATA_INI",
    "DATA_FIN",   "FLG_PA",   "FILE_PA",  "SPLITPAY"};

// --- Text into the file.

// A character the Latin-typed elements cannot hold: box rules become plain
// rules, anything else a question mark.
char32_t latin(char32_t u) {
  if (u <= 0xFF) return u;
  if (u >= 0x2500 && u <= 0x257F) {
    switch (u) {
      case 0x2500: case 0x2501: case 0x2550: case 0x2504: case 0x2505: case 0x2508: case 0x2509:
        return U'-';
      case 0x2502: case 0x2503: case 0x2551: case 0x2506: case 0x2507: case 0x250A: case 0x250B:
        return U'|';
      default:
        return U'+';
    }
  }
  return U'?';
}

// The capital of a Latin-1 letter. "ß" stays as it is (its capital "SS"
// would change the length the format allows), and so does "ÿ", whose
// capital lies outside the characters the format accepts.
char32_t capital(char32_t u) {
  if (u >= U'a' && u <= U'z') return u - 0x20;
  if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 0x20;
  return u;
}

// Code page 437 to UTF-8 for the file: TAB, CR and LF kept, other control
// bytes dropped; with `upper`, letters in capitals.
std::string xml_text(const std::string& cp437, bool upper = false) {
  std::string out;
  out.reserve(cp437.size());
  for (unsigned char c : cp437) {
    if (c == '\t' || c == '\r' || c == '\n') {
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c != 0x7F) {
      const char32_t u = latin(c < 0x80 ? c : platform::core::kCp437ToUnicode[c]);
      platform::core::append_utf8(out, upper ? capital(u) : u);
    }
  }
  return out;
}

// --- Checks of what the format accepts, on code page 437 text.

// The address pattern of a certified mailbox, compiled once.
bool matches(const std::string& s, const char* pattern) {
  static std::unordered_map<std::string, std::regex> compiled;
  auto it = compiled.find(pattern);
  if (it == compiled.end()) it = compiled.emplace(pattern, std::regex(pattern)).first;
  return std::regex_match(s, it->second);
}

// The codes of the format, checked character by character: each invoice
// checks some thirty of them, and a regular expression costs many times
// more than the loop.
bool capital_letter(char c) {
  return c >= 'A' && c <= 'Z';
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}
bool code_char(char c) {
  return capital_letter(c) || digit(c);
}
// From `min` to `max` characters, each one `allowed`.
bool run_of(std::string_view s, bool (*allowed)(char), std::size_t min,
            std::size_t max = std::string_view::npos) {
  return s.size() >= min && s.size() <= max && std::all_of(s.begin(), s.end(), allowed);
}
// `prefix` and two digits from `low` to `high` ("MP01").
bool numbered_code(std::string_view s, std::string_view prefix, int low, int high) {
  if (s.size() != prefix.size() + 2 || s.substr(0, prefix.size()) != prefix) return false;
  const std::string_view n = s.substr(prefix.size());
  if (!run_of(n, digit, 2, 2)) return false;
  const int value = (n[0] - '0') * 10 + (n[1] - '0');
  return value >= low && value <= high;
}

// Characters as the file will hold them: control bytes other than TAB, CR
// and LF are dropped.
std::size_t char_count(const std::string& cp437) {
  std::size_t n = 0;
  for (unsigned char c : cp437) n += (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\r' || c == '\n';
  return n;
}

bool basic_latin(const std::string& cp437) {
  return std::all_of(cp437.begin(), cp437.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool latin_text(const std::string& s, std::size_t max) {
  const std::size_t n = char_count(s);
  return n >= 1 && n <= max && !trim(s).empty();
}

bool one_of(const std::string& s, std::initializer_list<const char*> values) {
  return std::any_of(values.begin(), values.end(), [&](const char* v) { return s == v; });
}

bool tipo_documento(const std::string& s) {
  return one_of(s, {"TD01", "TD02", "TD03", "TD04", "TD05", "TD06", "TD16", "TD17", "TD18",
                    "TD19", "TD20", "TD21", "TD22", "TD23", "TD24", "TD25", "TD26", "TD27"});
}
bool regime_fiscale(const std::string& s) {
  return numbered_code(s, "RF", 1, 19) && s != "RF03";
}
bool modalita_pagamento(const std::string& s) {
  return numbered_code(s, "MP", 1, 23);
}
// Something, "@", something, a point and something more, on one line.
bool email_contatti(const std::string& s) {
  if (s.size() < 7 || s.size() > 256 || s.find_first_of("\r\n") != std::string::npos)
    return false;
  const std::size_t at = s.find('@', 1);
  const std::size_t point = s.rfind('.', s.size() - 2);
  return at != std::string::npos && point != std::string::npos && point >= at + 2;
}
bool iban(const std::string& s) {
  return s.size() >= 15 && s.size() <= 34 && run_of(std::string_view(s).substr(0, 2), capital_letter, 2) &&
         run_of(std::string_view(s).substr(2, 2), digit, 2) &&
         run_of(std::string_view(s).substr(4), code_char, 11, 30);
}
bool pec(const std::string& s) {
  return s.size() <= 256 && matches(s, "[!#-'*+/-9=?A-Z^-~-]+(\\.[!#-'*+/-9=?A-Z^-~-]+)*@"
                                       "[!#-'*+/-9=?A-Z^-~-]+(\\.[!#-'*+/-9=?A-Z^-~-]+)*");
}

// The values that failed, each named by where it is kept (a main.ini key or
// a patient or invoice field) with what is wrong.
class Checks {
 public:
  void need(bool ok, const std::string& where, const std::string& what = "") {
    if (ok) return;
    const std::string line = what.empty() ? where : where + ": " + what;
    if (std::find(failed_.begin(), failed_.end(), line) == failed_.end()) failed_.push_back(line);
  }
  bool ok() const { return failed_.empty(); }
  // False after the alert that lists what failed.
  bool report() const {
    if (ok()) return true;
    std::string s;
    for (const std::string& f : failed_) s += ";" + f;
    ALERT("ERRORE: dati non validi per il file XML:" + s);
    return false;
  }

 private:
  std::vector<std::string> failed_;
};

// --- The element list.

struct XmlElement {
  std::string name;
  int depth = 0;
  int kind = 1;  // 0 the root with attributes, 1 an element with children, 2 with a text
  std::string text;
  bool upper = false;  // every letter upper-cased, accented ones included
  std::vector<std::pair<std::string, std::string>> attributes;
};

class ElementList {
 public:
  void root(std::string name, std::vector<std::pair<std::string, std::string>> attributes) {
    list_.push_back({std::move(name), 1, 0, {}, false, std::move(attributes)});
  }
  void group(int depth, std::string name) {
    list_.push_back({std::move(name), depth, 1, {}, false, {}});
  }
  void value(int depth, std::string name, std::string text) {
    list_.push_back({std::move(name), depth, 2, std::move(text), false, {}});
  }
  // A value in capitals: the letters a-z here, the accented ones when the
  // text becomes Unicode (most have no capital in code page 437).
  void capitals(int depth, std::string name, const std::string& text,
                std::optional<std::size_t> length = std::nullopt) {
    list_.push_back({std::move(name), depth, 2, PATXT(text, length), true, {}});
  }
  const std::vector<XmlElement>& list() const { return list_; }

 private:
  std::vector<XmlElement> list_;
};

struct MxmlDeleter {
  void operator()(mxml_node_t* n) const { mxmlDelete(n); }
};

// The document: the declaration, the style-sheet instruction, then the
// elements, each a child of the last element one level up.
std::unique_ptr<mxml_node_t, MxmlDeleter> make_document(const std::vector<XmlElement>& list) {
  std::unique_ptr<mxml_node_t, MxmlDeleter> xml(mxmlNewXML("1.0"));
  mxmlNewElement(xml.get(), "?xml-stylesheet type=\"text/xsl\" href=\"fatturapa_v1.2.xsl\"?");
  std::vector<mxml_node_t*> parents{xml.get()};
  for (const XmlElement& e : list) {
    parents.resize(static_cast<std::size_t>(e.depth));
    mxml_node_t* node = mxmlNewElement(parents.back(), xml_text(e.name).c_str());
    for (const auto& [name, value] : e.attributes)
      mxmlElementSetAttr(node, xml_text(name).c_str(), xml_text(value).c_str());
    if (e.kind == 2) mxmlNewText(node, 0, xml_text(e.text, e.upper).c_str());
    parents.push_back(node);
  }
  return xml;
}

bool after_close = false;

// Mini-XML writes a wrapped attribute after LF alone: every line of the file
// ends in CR LF.
std::string crlf(const char* saved) {
  std::string out;
  for (const char* p = saved; *p != '\0'; ++p) {
    if (*p == '\n' && (p == saved || p[-1] != '\r')) out += '\r';
    out += *p;
  }
  return out;
}

// --- Lines.

XmlLine line(Money unit, std::string description, long quantity, Money total, double vat,
             double ra, Money discount = {}, std::string nature = "") {
  XmlLine l;
  l.unit_price = unit;
  l.description = std::move(description);
  l.quantity = quantity;
  l.total = total;
  l.vat_rate = vat;
  l.ra_rate = ra;
  l.discount = discount;
  l.nature = std::move(nature);
  return l;
}

// The detail of a settlement: the quote's items, the other invoices of the
// quote deducted (a credit note added back) and the discount.
std::vector<XmlLine> settlement_lines(pd::WorkArea& cfat, const XmlAmounts& x) {
  std::vector<XmlLine> lines;
  const long rif = number(cfat, "RIF");
  const long frif = number(cfat, "FRIF");
  for_each_item(rif, [&](pd::WorkArea&) {
    const ItemView item = XCDAT();
    const long q = item_quantity(item.idx, item.numero);
    XmlLine l = line(item.prezzo, item.description, q, Money::from_cents(item.prezzo.cents() * q),
                     x.iva, x.ra);
    l.tooth_code = fmt::format("{} {}", item.tooth, item.code);
    lines.push_back(std::move(l));
  });
  // An invoice another workstation is making is no advance yet. The
  // quote's invoices are read in an area of their own: the settlement may
  // be a form's, unsaved in the area of CFAT.
  const std::vector<long> made = invoices_being_made();
  (void)in_own_cfat_area("CFAT2", [&](pd::WorkArea& a) {
    for (pd::Status s = a.seek(Value(Number{static_cast<double>(rif), 6, 0}));
         s.ok() && !a.eof() && number(a, "RIF") == rif; s = a.skip(1)) {
      const std::string tipo = text(a, "TIPO");
      if (number(a, "FRIF") == frif || tipo == "S" || a.deleted() ||
          being_made(number(a, "FRIF"), made))
        continue;
      const Money importo = money(a, "IMPORTO");
      const Money amount = tipo == "N" ? importo : -importo;
      // At the settlement's own rate and nature: the printed invoice takes
      // its VAT and withholding on the settlement's taxable, whatever the
      // advances carried.
      lines.push_back(line(amount,
                           "DEOTTO ACCONTO DEL " +
                               field(a, "DEMISS").as_date().format("dd-mm-yyyy") +
                               " FATT.Nr:" + digits(number(a, "NUMERO"), 5),
                           1, amount, x.iva, x.ra));
    }
  });
  if (!x.sconto.is_zero()) lines.push_back(line({}, "SCONTO", 1, -x.sconto, x.iva, x.ra, -x.sconto));
  return lines;
}

XmlLine subject_line(const XmlAmounts& x) {
  return line(x.importo, x.oggetto, 1, x.importo - x.sconto, x.iva, x.ra, -x.sconto);
}

// A plain file name: letters, digits, "_", "-" and "."; not "." or "..".
bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && std::all_of(name.begin(), name.end(), [](char c) {
           return code_char(c) || (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '-';
         });
}

}  // namespace

// --- Tooth numbers.

int POSIZIONEDENTE(long slot) {
  ROUTINE("POSIZIONEDENTE");
  if (slot < 1 || slot > 272) return 0;
  const long c = (slot - 1) / 16 + 1;
  const long r = slot - 16 * (c - 1);
  if (c == 17) return 0;
  if (c >= 9) return static_cast<int>((r <= 8 ? 20 : 30) + (c - 8));
  return static_cast<int>((r <= 8 ? 10 : 40) + (9 - c));
}

// --- Formats.

std::string PATXT(const std::string& text, std::optional<std::size_t> length) {
  ROUTINE("PATXT");
  std::string s = trim(upper(text));
  // Cut first, then trim: a cut can end on a blank.
  if (length && s.size() > *length) s = trim(s.substr(0, *length));
  return s;
}

std::string PADATA(const Date& date, const std::string& what) {
  ROUTINE("PADATA");
  if (date.empty()) {
    ALERT("ATTENZIONE: la data " + what + " e'nulla!");
    return "0000-00-00";
  }
  return date.key().substr(0, 4) + "-" + date.key().substr(4, 2) + "-" + date.key().substr(6, 2);
}

std::string PAIMPO(Money amount) {
  ROUTINE("PAIMPO");
  const std::int64_t c = amount.cents();
  const std::uint64_t a = c < 0 ? static_cast<std::uint64_t>(-(c + 1)) + 1 : static_cast<std::uint64_t>(c);
  return fmt::format("{}{}.{:02d}", c < 0 ? "-" : "", a / 100, a % 100);
}

std::string PAIMPO(double rate) {
  ROUTINE("PAIMPO");
  return PAIMPO(Money::from_double(rate));
}

std::string CLEARMEMO(const std::string& text) {
  ROUTINE("CLEARMEMO");
  return text.size() > 2 && text.front() == '@' ? text.substr(3) : text;
}

std::string series_code(const std::string& series) {
  const std::string own = trim(series);
  return PATXT(own.substr(0, std::min<std::size_t>(own.size(), 3)));
}

// --- Records.

SendData XPA(std::optional<std::uint32_t> send_row, const std::string& series) {
  ROUTINE("XPA");
  SendData d;
  if (send_row) {
    TableScope scope("PA");
    if (scope.ok()) {
      pd::WorkArea& pa = db::area();
      const datamodel::Position back = datamodel::position(pa);
      if (pa.go_to(*send_row).ok() && !pa.eof()) {
        d.progressive = number(pa, "NPROGINVIO");
        d.file_name = trim(text(pa, "NOMEFILEPA"));
        d.version = text(pa, "VERSIONEPA");
        d.ns_ds = text(pa, "XMLNS_DS");
        d.ns_p = text(pa, "XMLNS_P");
        d.ns_xsi = text(pa, "XMLNS_XSI");
      }
      datamodel::restore(pa, back);
    }
    return d;
  }
  pd::WorkArea* cfat = table("CFAT");
  if (cfat != nullptr) {
    d.file_name =
        series_file_name(series, field(*cfat, "DEMISS").as_date(), number(*cfat, "NUMERO"));
  }
  // Read, not asked for: the checks name a missing key.
  const auto xml_key = [](const char* key) { return main_ini_get("xml", key).value_or(""); };
  d.version = xml_key("versioneFPR");
  d.ns_ds = xml_key("xmlns-ds");
  d.ns_p = xml_key("xmlns-p");
  d.ns_xsi = xml_key("xmlns-xsi");
  return d;
}

InvoiceView XCFAT() {
  ROUTINE("XCFAT");
  InvoiceView v;
  pd::WorkArea* cfat = table("CFAT");
  if (cfat == nullptr) return v;
  for (const char* name : kCfatFields) v.invoice.push_back(field(*cfat, name));
  v.quote = DCINT(number(*cfat, "RIF"));
  v.patient = DCCLI(v.quote.crif);
  return v;
}

ItemView XCDAT() {
  ROUTINE("XCDAT");
  ItemView v;
  pd::WorkArea* cdat = table("CDAT");
  if (cdat == nullptr) return v;
  pd::WorkArea& a = *cdat;
  v.rif = number(a, "RIF");
  v.idx = number(a, "IDX");
  v.cod_tar = text(a, "COD_TAR");
  v.prezzo = money(a, "PREZZO");
  v.lire = number(a, "LIRE");
  v.tariffario = money(a, "TARIFFARIO");
  v.deseguito = field(a, "DESEGUITO").as_date();
  v.stato = text(a, "STATO");
  v.numero = number(a, "NUMERO");
  v.quantity = v.numero == 0 ? 1 : v.numero;
  v.cod_ope = text(a, "COD_OPE");
  v.annotazio = text(a, "ANNOTAZIO");
  v.fp = text(a, "FP");
  v.alt_cod = text(a, "ALT_COD");
  v.alt_descr = text(a, "ALT_DESCR");
  v.tariff_description = DCTAR(v.cod_tar).descr;
  v.code = trim(v.alt_cod).empty() ? v.cod_tar : v.alt_cod;
  v.description = trim(v.alt_descr).empty() ? v.tariff_description : v.alt_descr;
  v.tooth = POSIZIONEDENTE(v.idx);
  return v;
}

XmlAmounts XML_INIT() {
  ROUTINE("XML_INIT");
  XmlAmounts x;
  pd::WorkArea* cfat = table("CFAT");
  if (cfat == nullptr) return x;
  pd::WorkArea& a = *cfat;
  x.demiss = field(a, "DEMISS").as_date();
  x.numero = number(a, "NUMERO");
  x.oggetto = text(a, "OGGETTO");
  x.importo = money(a, "IMPORTO");
  x.sconto = money(a, "SCONTO");
  x.iva = field(a, "IVA").as_double();
  x.ra = field(a, "RA").as_double();
  x.bollo = money(a, "BOLLO");
  x.mpag = text(a, "MPAG");
  x.tipo = text(a, "TIPO");
  const InvoiceAmounts amounts = invoice_amounts(x.importo, x.sconto, x.iva, x.ra, x.bollo);
  x.taxable = amounts.taxable;
  x.due = amounts.due;
  x.vat = amounts.vat;
  x.withholding = amounts.withholding;
  if (x.tipo == "S") {
    x.lines = settlement_lines(a, x);
    Money sum;
    for (const XmlLine& l : x.lines) sum += l.total;
    if (sum != x.taxable) {
      x.detail_adds_up = false;
      x.lines = {subject_line(x)};
    }
  } else {
    x.lines = {subject_line(x)};
  }
  if (!x.bollo.is_zero()) x.lines.push_back(line(x.bollo, "Spese bolli", 1, x.bollo, 0, 0, {}, "N1"));
  return x;
}

// --- The layout of the file.

int PARENTCOUNT(mxml_node_t* node) {
  ROUTINE("PARENTCOUNT");
  int n = 0;
  for (mxml_node_t* p = mxmlGetParent(node); p != nullptr; p = mxmlGetParent(p)) ++n;
  return n;
}

const char* SAVE_CB(mxml_node_t* node, int where) {
  ROUTINE("SAVE_CB");
  static std::string answer;
  const int d = PARENTCOUNT(node);
  const bool previous_closed = after_close;
  after_close = where == MXML_WS_AFTER_CLOSE;
  if (d == 0) {
    after_close = false;
    return nullptr;
  }
  // The indents of the depths a document has, made once: the callback runs
  // four times an element.
  static const std::vector<std::string> indents = [] {
    std::vector<std::string> all;
    for (std::size_t n = 0; n <= 16; ++n) all.push_back(std::string(n, '\t'));
    return all;
  }();
  static const std::vector<std::string> line_indents = [] {
    std::vector<std::string> all;
    for (const std::string& tabs : indents) all.push_back("\r\n" + tabs);
    return all;
  }();
  const auto depth = static_cast<std::size_t>(d);
  const bool made = depth < indents.size();
  switch (where) {
    case MXML_WS_BEFORE_OPEN:
      if (made) return (previous_closed ? indents : line_indents)[depth].c_str();
      answer = (previous_closed ? "" : "\r\n") + std::string(depth, '\t');
      return answer.c_str();
    case MXML_WS_BEFORE_CLOSE:
      if (!previous_closed) return nullptr;
      if (made) return indents[depth].c_str();
      answer = std::string(depth, '\t');
      return answer.c_str();
    case MXML_WS_AFTER_CLOSE:
      return "\r\n";
    default:
      return nullptr;
  }
}

namespace {

struct Prepared {
  std::string file_name;
  std::string bytes;
};

// The keys of the issuer's section that main.ini lacks, as they were read.
using Absent = std::vector<std::string_view>;

// The issuer as main.ini holds it, trimmed; codes upper-cased.
struct Issuer {
  std::string nazione, cf, piva, nome, cognome, titolo, regime, ind, cap, cmn, sp, tel, email,
      tipodoc, ritenuta, causale, tp;
  Absent absent;
};

constexpr const char* kIssuerSection = "FatturaElettronica";

// A key of the issuer's section as main.ini holds it, trimmed; never asked
// for: a check reports a missing key, asking is the screens' business
// (ask_invoice_settings).
std::string stored(const char* key, Absent& absent) {
  std::optional<std::string> value = main_ini_get(kIssuerSection, key);
  if (!value) absent.push_back(key);
  return trim(value.value_or(""));
}

Issuer read_issuer() {
  Issuer i;
  i.nazione = upper(stored("mynazione", i.absent));
  i.cf = upper(stored("mycf", i.absent));
  i.piva = upper(stored("mypiva", i.absent));
  i.nome = stored("mynome", i.absent);
  i.cognome = stored("mycognome", i.absent);
  i.titolo = stored("mytitolo", i.absent);
  i.regime = upper(stored("myregimefiscale", i.absent));
  i.ind = stored("myinf", i.absent);
  i.cap = stored("mycap", i.absent);
  i.cmn = stored("mycmn", i.absent);
  i.sp = upper(stored("mysp", i.absent));
  i.tel = stored("mycellulare", i.absent);
  i.email = stored("myemail", i.absent);
  i.tipodoc = upper(stored("mytipodocumento", i.absent));
  i.ritenuta = upper(stored("mytiporitenuta", i.absent));
  i.causale = stored("mycausalepagamento", i.absent);
  i.tp = upper(stored("mytipopagamento", i.absent));
  return i;
}

// A main.ini key: present, then its shipped placeholder and the program's
// own checks, then what the format accepts.
void need_key(Checks& c, const Absent& absent, const char* key, const std::string& value,
              bool format_ok) {
  if (std::find(absent.begin(), absent.end(), key) != absent.end()) {
    c.need(false, std::string("main.ini ") + key, "manca");
    return;
  }
  const std::string problem = issuer_value_problem(key, value);
  c.need(problem.empty(), std::string("main.ini ") + key, problem);
  if (problem.empty()) c.need(format_ok, std::string("main.ini ") + key, "valore non valido");
}

void check_issuer(Checks& c, const Issuer& i) {
  need_key(c, i.absent, "mynazione", i.nazione, run_of(i.nazione, capital_letter, 2, 2));
  need_key(c, i.absent, "mycf", i.cf, run_of(i.cf, code_char, 11, 16));
  need_key(c, i.absent, "mypiva", i.piva, run_of(i.piva, code_char, 1, 28));
  need_key(c, i.absent, "mynome", i.nome, latin_text(i.nome, 60));
  need_key(c, i.absent, "mycognome", i.cognome, latin_text(i.cognome, 60));
  need_key(c, i.absent, "mytitolo", i.titolo,
           i.titolo.empty() ||
               (basic_latin(i.titolo) && char_count(i.titolo) >= 2 && char_count(i.titolo) <= 10));
  need_key(c, i.absent, "myregimefiscale", i.regime, regime_fiscale(i.regime));
  need_key(c, i.absent, "myinf", i.ind, latin_text(i.ind, 60));
  need_key(c, i.absent, "mycap", i.cap, run_of(i.cap, digit, 5, 5));
  need_key(c, i.absent, "mycmn", i.cmn, latin_text(i.cmn, 60));
  need_key(c, i.absent, "mycellulare", i.tel,
           i.tel.empty() || (basic_latin(i.tel) && i.tel.size() >= 5 && i.tel.size() <= 12));
  need_key(c, i.absent, "myemail", i.email, i.email.empty() || email_contatti(i.email));
  need_key(c, i.absent, "mycausalepagamento", i.causale, i.causale.empty() || latin_text(i.causale, 200));
  need_key(c, i.absent, "mytipopagamento", i.tp, one_of(i.tp, {"TP01", "TP02", "TP03"}));
}

// The bank data of a payment by transfer.
struct Bank {
  std::string beneficiary, bank, iban;
  Absent absent;
};

Bank read_bank() {
  Bank b;
  b.beneficiary = stored("myccitestatoa", b.absent);
  b.bank = stored("mybanca", b.absent);
  for (char ch : stored("myiban", b.absent))
    if (ch != ' ') b.iban += ch;
  b.iban = upper(b.iban);
  return b;
}

void check_bank(Checks& c, const Bank& b) {
  need_key(c, b.absent, "myccitestatoa", b.beneficiary,
           b.beneficiary.empty() || latin_text(b.beneficiary, 200));
  need_key(c, b.absent, "mybanca", b.bank, b.bank.empty() || latin_text(b.bank, 80));
  need_key(c, b.absent, "myiban", b.iban,
           b.iban.empty() || iban(b.iban));
}

// The buyer, the quote's patient, as the file names it.
struct Buyer {
  std::string nation;  // IdPaese of a VAT identifier and Nazione
  bool foreign = false;
  std::string id_codice;  // IdFiscaleIVA's IdCodice; empty: no IdFiscaleIVA
  std::string cf;         // CodiceFiscale; empty: none
  bool company = false;   // Denominazione instead of Nome and Cognome
  std::string cap;
  std::string recipient;  // CodiceDestinatario
  std::string pec;
};

// The fixed identifier of a foreign buyer whose tax number is not stored.
constexpr const char* kUnknownForeignId = "99999999999";
// The recipient code of a buyer without one: a foreign buyer is reached
// outside the exchange system, an Italian one through its tax drawer.
constexpr const char* kForeignRecipient = "XXXXXXX";
constexpr const char* kNoRecipient = "0000000";

Buyer buyer_of(const PatientRecord& p) {
  Buyer b;
  b.nation = PATXT(p.nazione);
  if (b.nation.empty() || b.nation == "ITA") b.nation = "IT";
  b.foreign = b.nation != "IT";
  std::string piva = PATXT(p.piva);
  // A VAT number written with its country's prefix.
  if (piva.size() > 2 && piva.compare(0, 2, b.nation) == 0) piva = trim(piva.substr(2));
  const std::string cf = PATXT(p.cf);
  b.company = !piva.empty();
  if (b.foreign) {
    // A foreign buyer is identified by a VAT identifier of its country,
    // never by an Italian tax code.
    b.id_codice = !piva.empty() ? piva : !cf.empty() ? cf : kUnknownForeignId;
    b.cap = "00000";
  } else {
    b.id_codice = piva;
    b.cf = cf;
    b.cap = PATXT(p.cap);
  }
  b.recipient = upper(trim(p.coduffpa));
  if (b.recipient.empty()) b.recipient = b.foreign ? kForeignRecipient : kNoRecipient;
  b.pec = trim(p.pec);
  return b;
}

void check_buyer(Checks& c, const Buyer& b, const PatientRecord& p, const std::string& format) {
  if (b.foreign) {
    c.need(run_of(b.id_codice, code_char, 1, 28),
           trim(p.piva).empty() ? "paziente CF" : "paziente PIVA",
           "codice fiscale estero non valido");
  } else {
    c.need(!b.id_codice.empty() || !b.cf.empty(), "paziente CF o PIVA",
           "manca il codice fiscale o la partita IVA");
    // The exchange system refuses a code whose check character is wrong.
    c.need(b.id_codice.empty() || CHKIVA(b.id_codice), "paziente PIVA",
           "non valida (cifra di controllo)");
    c.need(b.cf.empty() || (run_of(b.cf, code_char, 11, 16) && CHKCF(b.cf)), "paziente CF",
           "non valido (carattere di controllo)");
    c.need(run_of(b.cap, digit, 5, 5), "paziente CAP", "5 cifre");
  }
  c.need(run_of(b.nation, capital_letter, 2, 2), "paziente NAZI", "sigla di 2 lettere");
  if (b.company) {
    c.need(latin_text(PATXT(p.nominativo), 80), "paziente COGNOME", "manca");
  } else {
    c.need(latin_text(PATXT(p.nome), 60), "paziente NOME", "manca");
    c.need(latin_text(PATXT(p.cognome), 60), "paziente COGNOME", "manca");
  }
  c.need(
      PATXT(p.codeori).empty() || (PATXT(p.codeori).size() >= 13 && PATXT(p.codeori).size() <= 17),
      "paziente CODEORI", "da 13 a 17 caratteri");
  c.need(latin_text(PATXT(p.indirizzo), 60), "paziente INDIRIZZO", "manca");
  c.need(latin_text(PATXT(p.citta), 60), "paziente CITTA", "manca");
  if (format == "FPA12")
    c.need(run_of(b.recipient, code_char, 6, 6), "paziente CODUFFPA",
           "FPA12 vuole il codice ufficio di 6 caratteri");
  else
    c.need(run_of(b.recipient, code_char, 7, 7), "paziente CODUFFPA",
           "FPR12 vuole 7 caratteri (0000000 se non assegnato)");
  c.need(b.recipient != kNoRecipient || b.pec.empty() || pec(b.pec), "paziente PEC", "non valida");
}

// The invoice's number in the file, unique within a year across the
// series: the number, the series' first three characters, the year; the
// ordinary series, which has no letters, has no middle part.
std::string document_number(const std::string& series, long numero, const Date& demiss) {
  const std::string own = series_code(series);
  return PATXT(digits(numero, 5) + "/" + (own.empty() ? "" : own + "/") + two_digit_year(demiss));
}

// The format of a file in `series`: its own for an electronic series,
// FPR() for any other.
std::string format_of(const std::string& series) {
  return upper(trim(series)).rfind("FP", 0) == 0
             ? trim(series)
             : trim(main_ini_get("xml", "versioneFPR").value_or(""));
}

// One summary per VAT rate and nature among the lines.
struct Summary {
  std::int64_t rate = 0;  // hundredths of a percent
  std::string nature;     // blank for a taxed rate
  Money taxable;
  Money vat;
};

std::vector<Summary> summaries_of(const std::vector<XmlLine>& lines) {
  std::vector<Summary> out;
  for (const XmlLine& l : lines) {
    const std::int64_t rate = rate_hundredths(l.vat_rate);
    const std::string nature = rate != 0 ? "" : PATXT(l.nature).empty() ? "N4" : PATXT(l.nature);
    auto it = std::find_if(out.begin(), out.end(),
                           [&](const Summary& s) { return s.rate == rate && s.nature == nature; });
    if (it == out.end()) it = out.insert(out.end(), Summary{rate, nature, {}, {}});
    it->taxable += l.total;
  }
  for (Summary& s : out) s.vat = rate_of(s.taxable, s.rate);
  return out;
}

// The patient of the quote the invoice bills: of the invoice view
// (XCFAT), the file holds the buyer alone.
PatientRecord buyer_patient(pd::WorkArea& cfat) {
  long crif = 0;
  datamodel::look_up("CINT", 1, Value(Number{static_cast<double>(number(cfat, "RIF")), 6, 0}),
                     [&](pd::WorkArea& cint) { crif = db::number(cint, "CRIF"); });
  return DCCLI(crif);
}

// The file of the invoice CFAT stands on, checked and laid out; nothing
// (after the alert that says why) when it cannot be written validly.
std::optional<Prepared> prepare(pd::WorkArea& cfat, std::optional<std::uint32_t> send_row,
                                bool check_only) {
  // Every key of the file from one version of main.ini, looked at once.
  const MainIniReading reading;
  unreadable.reset();
  const std::string series = text(cfat, "VERSIONEPA");
  const SendData send = XPA(send_row, series);
  const std::string progressive = send_row ? digits(send.progressive, 5) : std::string(10, '0');
  if (!plain_file_name(send.file_name)) {
    ALERT("ERRORE: non e' assegnato il nome del file XML");
    return std::nullopt;
  }

  const XmlAmounts x = XML_INIT();
  const PatientRecord p = buyer_patient(cfat);
  if (unreadable) {
    ALERT("ERRORE: campo danneggiato, file XML non creato;" + unreadable->file() + ";" +
          unreadable->message());
    return std::nullopt;
  }
  if (x.demiss.empty()) {
    PADATA(x.demiss, "Fattura");
    return std::nullopt;
  }
  if (!x.detail_adds_up && !check_only)
    ALERT(
        "ATTENZIONE: le righe del preventivo non corrispondono piu' al saldo;"
        "nel file XML la fattura ha la sola riga dell'oggetto");
  const std::string doc_series = format_of(series);
  const std::string version = send_row ? trim(send.version) : doc_series;

  const Issuer my = read_issuer();
  const std::string tipo_doc = x.tipo == "N" ? "TD04" : my.tipodoc;
  const bool mp05 = upper(trim(x.mpag)) == "MP05";
  const Buyer buyer = buyer_of(p);
  const std::vector<Summary> summaries = summaries_of(x.lines);

  Checks c;
  check_issuer(c, my);
  need_key(c, my.absent, "mytipodocumento", my.tipodoc, tipo_documento(my.tipodoc));
  if (x.ra != 0)
    need_key(c, my.absent, "mytiporitenuta", my.ritenuta,
             one_of(my.ritenuta, {"RT01", "RT02", "RT03", "RT04", "RT05", "RT06"}));
  c.need(one_of(version, {"FPA12", "FPR12"}) && version == (send_row ? version : doc_series),
         send_row ? "PA->VERSIONEPA" : "main.ini versioneFPR", "FPR12 o FPA12");
  c.need(one_of(doc_series, {"FPA12", "FPR12"}) || send_row.has_value(), "fattura VERSIONEPA",
         "FPR12 o FPA12");
  if (!send_row)
    for (const auto& [key, value] :
         {std::pair{"xmlns-ds", send.ns_ds}, {"xmlns-p", send.ns_p}, {"xmlns-xsi", send.ns_xsi}})
      c.need(!trim(value).empty(), std::string("main.ini ") + key, "manca");
  check_buyer(c, buyer, p, version);
  c.need(modalita_pagamento(upper(trim(x.mpag))), "fattura MPAG", "da MP01 a MP23");
  for (const XmlLine& l : x.lines)
    c.need(latin_text(PATXT(CLEARMEMO(l.description), 1000), 1000),
           l.description == x.oggetto ? "fattura OGGETTO" : "voce ALT_DESCR", "manca");
  // An invoice (not a credit note) cannot carry a negative taxable or tax.
  if (tipo_doc != "TD04")
    for (const Summary& s : summaries)
      c.need(s.taxable >= Money(), "fattura SCONTO", "supera l'importo");
  const Bank bank = mp05 ? read_bank() : Bank{};
  if (mp05) check_bank(c, bank);
  if (!c.report()) return std::nullopt;

  // The totals as the lines give them: a settlement can deduct an advance
  // of another VAT rate.
  Money total;
  for (const Summary& s : summaries) total += s.taxable + s.vat;
  Money withheld_on;
  for (const XmlLine& l : x.lines)
    if (l.ra_rate != 0) withheld_on += l.total;
  const Money withholding = rate_of(withheld_on, rate_hundredths(x.ra));

  ElementList e;
  e.root("p:FatturaElettronica", {{" versione", version},
                                  {" xmlns:ds", trim(send.ns_ds)},
                                  {" xmlns:p", trim(send.ns_p)},
                                  {" xmlns:xsi", trim(send.ns_xsi)}});
  e.group(2, "FatturaElettronicaHeader");
  e.group(3, "DatiTrasmissione");
  e.group(4, "IdTrasmittente");
  e.value(5, "IdPaese", my.nazione);
  e.value(5, "IdCodice", my.cf);
  e.value(4, "ProgressivoInvio", progressive);
  e.value(4, "FormatoTrasmissione", version);
  e.value(4, "CodiceDestinatario", buyer.recipient);
  if (!my.tel.empty() || !my.email.empty()) {
    e.group(4, "ContattiTrasmittente");
    if (!my.tel.empty()) e.value(5, "Telefono", my.tel);
    if (!my.email.empty()) e.value(5, "Email", my.email);
  }
  if (buyer.recipient == kNoRecipient && !buyer.pec.empty())
    e.value(4, "PECDestinatario", buyer.pec);
  e.group(3, "CedentePrestatore");
  e.group(4, "DatiAnagrafici");
  e.group(5, "IdFiscaleIVA");
  e.value(6, "IdPaese", my.nazione);
  e.value(6, "IdCodice", my.piva);
  e.value(5, "CodiceFiscale", my.cf);
  e.group(5, "Anagrafica");
  e.value(6, "Nome", my.nome);
  e.value(6, "Cognome", my.cognome);
  if (!my.titolo.empty()) e.value(6, "Titolo", my.titolo);
  e.value(5, "RegimeFiscale", my.regime);
  e.group(4, "Sede");
  e.value(5, "Indirizzo", my.ind);
  e.value(5, "CAP", my.cap);
  e.value(5, "Comune", my.cmn);
  if (run_of(my.sp, capital_letter, 2, 2)) e.value(5, "Provincia", my.sp);
  e.value(5, "Nazione", my.nazione);
  e.group(3, "CessionarioCommittente");
  e.group(4, "DatiAnagrafici");
  if (!buyer.id_codice.empty()) {
    e.group(5, "IdFiscaleIVA");
    e.value(6, "IdPaese", buyer.nation);
    e.value(6, "IdCodice", buyer.id_codice);
  }
  if (!buyer.cf.empty()) e.value(5, "CodiceFiscale", buyer.cf);
  e.group(5, "Anagrafica");
  if (buyer.company) {
    e.capitals(6, "Denominazione", p.nominativo);
  } else {
    e.capitals(6, "Nome", p.nome);
    e.capitals(6, "Cognome", p.cognome);
  }
  if (!PATXT(p.codeori).empty()) e.value(6, "CodEORI", PATXT(p.codeori));
  e.group(4, "Sede");
  e.capitals(5, "Indirizzo", p.indirizzo);
  e.value(5, "CAP", buyer.cap);
  e.capitals(5, "Comune", p.citta);
  if (!buyer.foreign && run_of(PATXT(p.sp), capital_letter, 2, 2)) e.value(5, "Provincia", PATXT(p.sp));
  e.value(5, "Nazione", buyer.nation);

  e.group(2, "FatturaElettronicaBody");
  e.group(3, "DatiGenerali");
  e.group(4, "DatiGeneraliDocumento");
  e.value(5, "TipoDocumento", tipo_doc);
  e.value(5, "Divisa", "EUR");
  e.value(5, "Data", PADATA(x.demiss, "Fattura"));
  e.value(5, "Numero", document_number(series, x.numero, x.demiss));
  if (x.ra != 0) {
    e.group(5, "DatiRitenuta");
    e.value(6, "TipoRitenuta", my.ritenuta);
    e.value(6, "ImportoRitenuta", PAIMPO(withholding));
    e.value(6, "AliquotaRitenuta", PAIMPO(x.ra));
    e.value(6, "CausalePagamento", "A");
  }
  if (!x.bollo.is_zero()) {
    e.group(5, "DatiBollo");
    e.value(6, "BolloVirtuale", "SI");
    e.value(6, "ImportoBollo", PAIMPO(x.bollo));
  }
  e.value(5, "ImportoTotaleDocumento", PAIMPO(total));
  if (!my.causale.empty()) e.value(5, "Causale", my.causale);
  e.group(3, "DatiBeniServizi");
  int number_of_line = 0;
  for (const XmlLine& l : x.lines) {
    e.group(4, "DettaglioLinee");
    e.value(5, "NumeroLinea", std::to_string(++number_of_line));
    e.capitals(5, "Descrizione", CLEARMEMO(l.description), 1000);
    if (l.quantity != 1) e.value(5, "Quantita", PAIMPO(Money::from_cents(l.quantity * 100)));
    e.value(5, "PrezzoUnitario", PAIMPO(l.unit_price));
    if (!l.discount.is_zero()) {
      e.group(5, "ScontoMaggiorazione");
      e.value(6, "Tipo", "SC");
      e.value(6, "Importo", PAIMPO(l.discount));
    }
    e.value(5, "PrezzoTotale", PAIMPO(l.total));
    e.value(5, "AliquotaIVA", PAIMPO(l.vat_rate));
    if (l.ra_rate != 0) e.value(5, "Ritenuta", "SI");
    if (l.vat_rate == 0) e.value(5, "Natura", PATXT(l.nature).empty() ? "N4" : PATXT(l.nature));
  }
  for (const Summary& s : summaries) {
    e.group(4, "DatiRiepilogo");
    e.value(5, "AliquotaIVA", PAIMPO(Money::from_cents(s.rate)));
    if (!s.nature.empty()) e.value(5, "Natura", s.nature);
    e.value(5, "ImponibileImporto", PAIMPO(s.taxable));
    e.value(5, "Imposta", PAIMPO(s.vat));
    if (s.nature == "N1") {
      e.capitals(5, "RiferimentoNormativo", "Escluso dalla base imponibile art.15");
    } else {
      e.value(5, "EsigibilitaIVA", "I");
      if (!s.nature.empty())
        e.capitals(5, "RiferimentoNormativo",
                   "Esente da IVA ai sensi dell'art. 10 comma n. 18 D.P.R. 633/1972");
    }
  }
  e.group(3, "DatiPagamento");
  e.value(4, "CondizioniPagamento", my.tp);
  e.group(4, "DettaglioPagamento");
  if (mp05 && !bank.beneficiary.empty()) e.value(5, "Beneficiario", bank.beneficiary);
  e.value(5, "ModalitaPagamento", upper(trim(x.mpag)));
  e.value(5, "DataScadenzaPagamento", PADATA(x.demiss + 30, "Scadenza"));
  e.value(5, "ImportoPagamento", PAIMPO(total - withholding));
  if (mp05 && !bank.bank.empty()) e.value(5, "IstitutoFinanziario", bank.bank);
  if (mp05 && !bank.iban.empty()) e.value(5, "IBAN", bank.iban);

  // The document, saved through the layout callback.
  auto doc = make_document(e.list());
  mxmlSetWrapMargin(72);
  after_close = false;
  std::unique_ptr<char, decltype(&std::free)> saved(mxmlSaveAllocString(doc.get(), SAVE_CB),
                                                    &std::free);
  if (saved == nullptr) return std::nullopt;
  return Prepared{send.file_name, crlf(saved.get())};
}

// Runs `work` with CFAT on the invoice, then puts CFAT back; nothing after
// the alert when there is no such invoice.
template <class F>
auto on_invoice(long frif, F work) -> decltype(work(std::declval<pd::WorkArea&>())) {
  TableScope scope("CFAT");
  if (!scope.ok()) return {};
  pd::WorkArea& cfat = db::area();
  // A form standing on its invoice, which it holds locked, keeps its
  // unsaved change there: the invoice is read where it stands, without a
  // move that would write it. Otherwise it is read as it now stands.
  if (cfat.pending() && !cfat.eof() && static_cast<long>(number(cfat, "FRIF")) == frif)
    return work(cfat);
  struct Restore {
    pd::WorkArea& a;
    datamodel::Position back;
    ~Restore() { datamodel::restore(a, back); }
  } restore{cfat, datamodel::position(cfat)};
  if (!SEEKIN(Value(Number{static_cast<double>(frif), 6, 0}), 1)) {
    ALERT("ERRORE: impossibile generare il file XML per frif:" + std::to_string(frif));
    note_xml_not_written("fattura non trovata");
    return {};
  }
  return work(cfat);
}

std::string& not_written() {
  static std::string why;
  return why;
}

}  // namespace

const std::string& xml_not_written() {
  return not_written();
}

void note_xml_not_written(const std::string& why) {
  if (not_written().empty()) not_written() = why;
}

void clear_xml_not_written() {
  not_written().clear();
}

bool XMLPA_PRECHECK(const std::string& series, long crif, const std::string& mpag) {
  ROUTINE("XMLPA_PRECHECK");
  const std::string format = format_of(series);
  Checks c;
  if (mpag.empty()) {
    check_issuer(c, read_issuer());
    c.need(one_of(format, {"FPA12", "FPR12"}),
           upper(trim(series)).rfind("FP", 0) == 0 ? "main.ini versioneFPA o versioneFPR"
                                                   : "main.ini versioneFPR",
           "FPR12 o FPA12");
    const PatientRecord p = DCCLI(crif);
    check_buyer(c, buyer_of(p), p, format);
  } else if (upper(trim(mpag)) == "MP05") {
    check_bank(c, read_bank());
  }
  return c.report();
}

void ask_invoice_settings(const std::string& mpag) {
  using Getter = std::string (*)();
  static constexpr Getter kFile[] = {&FPR,
                                     &XMLNSDS,
                                     &XMLNSP,
                                     &XMLNSXSI,
                                     &MYNAZIONE,
                                     &MYCF,
                                     &MYPIVA,
                                     &MYNOME,
                                     &MYCOGNOME,
                                     &MYTITOLO,
                                     &MYIND,
                                     &MYCAP,
                                     &MYCMN,
                                     &MYSP,
                                     &MYCELLULARE,
                                     &MYEMAIL,
                                     &MYREGIMEFISCALE,
                                     &MYTIPORITENUTA,
                                     &MYTIPODOCUMENTO,
                                     &MYCAUSALEPAGAMENTO,
                                     &MYTIPOPAGAMENTO};
  static constexpr Getter kBank[] = {&MYCCINTESTATOA, &MYBANCA, &MYIBAN};
  for (Getter get : kFile) (void)get();
  if (upper(trim(mpag)) == "MP05")
    for (Getter get : kBank) (void)get();
}

bool XMLPA_CHECK(long frif) {
  ROUTINE("XMLPA_CHECK");
  return on_invoice(frif, [](pd::WorkArea& cfat) -> std::optional<bool> {
           return prepare(cfat, std::nullopt, true).has_value();
         }).value_or(false);
}

namespace {

// MAKEXMLPA, the bytes written given in `bytes` when asked for.
std::optional<std::string> make_file(long frif, bool view, std::optional<std::uint32_t> send_row,
                                     bool no_pause, std::string* bytes) {
  return on_invoice(frif, [&](pd::WorkArea& cfat) -> std::optional<std::string> {
    std::optional<Prepared> file = prepare(cfat, send_row, false);
    if (!file) {
      note_xml_not_written("dati non validi per il file XML");
      return std::nullopt;
    }
    // A name taken from the series, year and number is another stored
    // invoice's too when their numbers clash: its file is left as it was
    // issued, and neither is written until the numbers are put right.
    if (!send_row)
      if (const std::optional<NumberedInvoice> n =
              number_holder(text(cfat, "VERSIONEPA"), number(cfat, "NUMERO"),
                            field(cfat, "DEMISS").as_date(), cfat.recno());
          n && series_file_name(n->series, n->demiss, n->numero) == file->file_name) {
        ALERT("ERRORE: il file XML " + file->file_name + " e' della fattura " +
              invoice_in_words(*n) + ";file XML non creato");
        note_xml_not_written("nome del file di un'altra fattura");
        return std::nullopt;
      }
    // Written through the folder as the settings give it (relative as a
    // rule, fewer levels to look up); the folder is made only when the
    // write finds it missing.
    const std::string path = MYXMLDIR(true) + file->file_name;
    const std::string folder = MYXMLDIR();
    platform::os::IoStatus written = platform::os::write_file(folder + file->file_name, file->bytes);
    if (written.error == ENOENT && platform::os::make_folders(folder))
      written = platform::os::write_file(folder + file->file_name, file->bytes);
    if (!written.ok()) {
      const std::string why = platform::os::file_error_reason(written.error);
      ALERT("ERRORE nel salvataggio del file:" + MYXMLDIR() + file->file_name + ";" + why);
      note_xml_not_written(why);
      return std::nullopt;
    }
    if (view) {
      if (ALERT("Creato il file xml;" + path + ";;Visualizzare il file generato con browser",
                {"No", "Si"}) == 2)
        BROWSER_VIEWLOCALXML(file->file_name);
    } else {
      platform::console::console().set_clipboard(path);
      if (!no_pause) ALERT("Creato il file xml;" + path, {}, "W+/B");
    }
    if (bytes != nullptr) *bytes = std::move(file->bytes);
    return path;
  });
}

}  // namespace

std::optional<std::string> MAKEXMLPA(long frif, bool view, std::optional<std::uint32_t> send_row,
                                     bool no_pause) {
  ROUTINE("MAKEXMLPA");
  clear_xml_not_written();
  const auto path = make_file(frif, view, send_row, no_pause, nullptr);
  // A table the writer could not reach went to the error handler.
  if (!path) note_xml_not_written("tabella Fatture non disponibile");
  return path;
}

std::optional<std::string> write_invoice_file(long frif, std::string& bytes) {
  // Its call stack reads as MAKEXMLPA's.
  ROUTINE("MAKEXMLPA");
  return make_file(frif, false, std::nullopt, true, &bytes);
}

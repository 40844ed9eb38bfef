#include "cashbook/movi_prt.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/screens.h"
#include "datamodel/primano.h"
#include "datamodel/setup_m.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/str/dates.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/prdev.h"
#include "stats/report.h"
#include "tariffs/parts.h"

using stats::place;

namespace cashbook {

namespace {

constexpr int kPageLines = 55;
constexpr int kWidth = 128;
const std::string kRule(kWidth, '\xC4');

std::string blank() {
  return std::string(kWidth, ' ');
}

// The four sums of the movement print.
struct Sums {
  Money iva, noniva, importo, ra;
  void add(const Sums& o) {
    iva += o.iva;
    noniva += o.noniva;
    importo += o.importo;
    ra += o.ra;
  }
};

// What a walk reads of the current movement.
struct Movement {
  Date date;
  int month = 0;  // of `date`, 0 for none
  long crif = 0;
  std::string descrizion, estremi;
  double perc = 0;
  Money iva, noniva, importo, ra;
};

// Reads the current movement into one Movement kept for the walk; its fields
// are looked up by name once per walk, not at every movement. A damaged field
// is the damaged-field error, never a blank or 0.
class MovementReader {
 public:
  MovementReader(pd::WorkArea& a, const char* date_field) : a_(a) {
    const char* names[] = {date_field, "CRIF",   "DESCRIZION", "ESTREMI", "PERC_NOND",
                           "IVA",      "NONIVA", "IMPORTO",    "RA"};
    for (int i = 0; i < kFields; ++i) index_[i] = a.field_index(names[i]);
  }
  const Movement& read() {
    const Date date = with_field(a_, index_[0], [](const Value& v) { return v.as_date(); });
    // Movements come many to a day: the month is worked out once for each
    // (the empty date the Movement starts with has month 0).
    if (date != m_.date) {
      m_.date = date;
      m_.month = date.month();
    }
    m_.crif = stored_code(a_, index_[1]);
    with_field(a_, index_[2], [&](const Value& v) { m_.descrizion = v.as_text(); });
    with_field(a_, index_[3], [&](const Value& v) { m_.estremi = v.as_text(); });
    m_.perc = number(4);
    m_.iva = stored_amount(a_, index_[5]);
    m_.noniva = stored_amount(a_, index_[6]);
    m_.importo = stored_amount(a_, index_[7]);
    m_.ra = stored_amount(a_, index_[8]);
    return m_;
  }

 private:
  static constexpr int kFields = 9;
  double number(int i) {
    return with_field(a_, index_[i], [](const Value& v) { return v.as_double(); });
  }
  pd::WorkArea& a_;
  int index_[kFields];
  Movement m_;
};

std::string fixed(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// Puts the walk on the first movement on or after the from-date.
void seek_from(const Date& from, int order) {
  if (from.empty())
    GOTOP(order);
  else
    (void)SEEKIN(Value(from.key()), order, true);
}

// The record test by the answer to "Stampo i movimenti di:": the filter
// without its type and the type's sign; Esc admits every movement.
bool kind_admits(const ReportFilter& f, int kind, const Movement& m, const std::string& segno) {
  static const char* kSigns[] = {"E", "U", "", "G"};
  if (kind < 1 || kind > 4) return true;
  if (!filter_admits(f, m.date, m.crif, false)) return false;
  return kind == 3 || segno == kSigns[kind - 1];
}

// Whether the record test fails this movement and every later one: the walk
// runs in the order of the tested date, so once a movement is past the
// to-date all that follow are too. Its page was already handled, so the
// printout stays as a walk to the end would leave it.
bool past_the_end(const ReportFilter& f, int kind, const Date& date) {
  return kind >= 1 && kind <= 4 && !f.alla_data.empty() && date > f.alla_data;
}

// What a walk decides of a movement: whether it is printed, and whether a
// new page begins before it.
struct Verdict {
  bool passes;
  bool new_page = false;
};

// Which movements a walk reads, and in what order.
struct WalkOf {
  const ReportFilter& filter;
  int kind;  // the answer to "Stampo i movimenti di:"
  const char* date_field;
  int order;
};

// Moves to the next record in `order` as SKIPIN does: false at the end or
// when the skip fails. While `order` still controls the area (a walk sets it
// once) the area's own skip does it without SKIPIN's order scope.
bool next_in(pd::WorkArea& a, int order) {
  if (!a.is_open() || a.order() != order) return SKIPIN(1, order) != 0;
  return a.skip(1).ok() && !a.eof() && !a.bof();
}

// Walks MOVI in the order of the tested date from the filter's from-date:
// each movement is read, its category looked up, `decide` given whether the
// filter and the kind admit it, and an admitted one handed to `print_line`
// with MOVI selected. Answers whether Esc stopped the walk.
template <class Decide, class Print>
bool walk_movements(win::Progress& progress, ReportPage& page, const WalkOf& of,
                    const Decide& decide, const Print& print_line) {
  const int area = db::workspace().current_number();
  pd::WorkArea& a = db::area();
  Categories cats(area);
  MovementReader reader(a, of.date_field);
  // The frame puts the order back after the walk.
  SETORDER(of.order);
  seek_from(of.filter.dalla_data, of.order);
  bool interrupted = false;
  // A skip that fails short of the end ends the walk rather than repeating
  // the same movement.
  for (bool more = !a.eof(); more && !interrupted; more = next_in(a, of.order)) {
    db::workspace().select(area);
    interrupted = progress.interrupted();
    db::workspace().select(area);
    const Movement& m = reader.read();
    const CategoryFacts& c = cats.of(m.crif);
    const bool admitted = kind_admits(of.filter, of.kind, m, c.segno);
    db::workspace().select(area);
    const Verdict v = decide(m, c, admitted);
    page.before(v.new_page);
    if (!v.passes) {
      page.skip(m.date);
      if (past_the_end(of.filter, of.kind, m.date)) break;
      continue;
    }
    print_line(m, c);
    db::workspace().select(area);
  }
  return interrupted;
}

}  // namespace

namespace {

// The text of cash_amount ending at `end`, without its padding; where it
// starts.
char* amount_text(char* end, Money amount, bool points) {
  const std::int64_t c = amount.cents();
  std::uint64_t a = static_cast<std::uint64_t>(c < 0 ? -c : c);
  char* at = end;
  *--at = static_cast<char>('0' + a % 10);
  a /= 10;
  *--at = static_cast<char>('0' + a % 10);
  a /= 10;
  *--at = ',';
  for (int digits = 0; digits == 0 || a > 0; ++digits, a /= 10) {
    if (points && digits > 0 && digits % 3 == 0) *--at = '.';
    *--at = static_cast<char>('0' + a % 10);
  }
  if (c < 0) *--at = '-';
  return at;
}

}  // namespace

std::string cash_amount(Money amount, int width, bool points) {
  const std::size_t w = static_cast<std::size_t>(width);
  if (amount.is_zero()) return std::string(w, ' ');
  // Written from the right, without a string for each part: every line of
  // a report has several amounts.
  char text[32];
  const char* at = amount_text(text + sizeof text, amount, points);
  const std::size_t length = static_cast<std::size_t>(text + sizeof text - at);
  std::string s(length < w ? w - length : 0, ' ');
  s.append(at, length);
  return s;
}

void place_ending(std::string& line, int last, std::string_view value) {
  const int from = last - static_cast<int>(value.size()) + 1;
  if (from >= 1) {
    place(line, from, value);
    return;
  }
  place(line, 1, value.substr(static_cast<std::size_t>(1 - from)));
}

void place_amount(std::string& line, int last, Money amount, int width, bool points) {
  // The widest amount with its points is 25 characters: a picture wider than
  // the buffer goes the long way.
  char text[48];
  char* const end = text + sizeof text;
  if (width < 0 || width > 40) {
    place_ending(line, last, cash_amount(amount, width, points));
    return;
  }
  char* at = amount.is_zero() ? end : amount_text(end, amount, points);
  while (end - at < width) *--at = ' ';
  const auto length = static_cast<std::size_t>(end - at);
  const auto stop = static_cast<std::size_t>(last);
  // Within the line the text goes in as it is: it holds no control byte.
  if (last >= 1 && length <= stop && stop <= line.size()) {
    std::memcpy(line.data() + (stop - length), at, length);
    return;
  }
  place_ending(line, last, std::string_view(at, length));
}

std::string share(double perc) {
  const long tenths = std::lround(perc * 10);
  const unsigned long whole = static_cast<unsigned long>(std::labs(tenths));
  char text[32];
  char* const end = text + sizeof text;
  char* at = end;
  *--at = static_cast<char>('0' + whole % 10);
  *--at = ',';
  unsigned long units = whole / 10;
  do {
    *--at = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units > 0);
  if (tenths < 0) *--at = '-';
  while (end - at < 5) *--at = ' ';
  return std::string(at, end);
}

std::optional<std::int64_t> plain_number(std::string_view raw, int decimals) {
  std::size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  const bool minus = i < raw.size() && raw[i] == '-';
  if (minus) ++i;
  std::int64_t value = 0;
  int digits = 0, after = -1;
  for (; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return std::nullopt;
      value = value * 10 + (c - '0');
      if (after >= 0) ++after;
    } else if (c == '.' && decimals > 0 && after < 0 && digits > 0) {
      after = 0;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || (decimals > 0 && after != decimals)) return std::nullopt;
  return minus ? -value : value;
}

namespace {

// The decimals of number field `field`; -1 for a field of another type or
// none.
int number_decimals(const pd::WorkArea& a, int field) {
  const auto& s = a.structure();
  if (field < 0 || field >= static_cast<int>(s.size())) return -1;
  const auto& f = s[static_cast<std::size_t>(field)];
  return f.type == 'N' ? f.decimals : -1;
}

}  // namespace

Money stored_amount(pd::WorkArea& a, int field) {
  // Amounts as the engine writes them are read straight to the cent.
  if (number_decimals(a, field) == 2)
    if (const auto cents = plain_number(a.raw(field), 2)) return Money::from_cents(*cents);
  const double euros = with_field(a, field, [](const Value& v) { return v.as_double(); });
  // A stored amount is nearly always a whole number of cents, which
  // Money::from_double gives back unchanged: those are taken as they are,
  // without its rounding.
  const double hundredths = euros * 100;
  if (std::fabs(hundredths) < 1e15) {
    const auto cents = static_cast<std::int64_t>(hundredths + (hundredths < 0 ? -0.5 : 0.5));
    if (std::fabs(hundredths - static_cast<double>(cents)) < 1e-6) return Money::from_cents(cents);
  }
  return db::money(a, a.structure()[static_cast<std::size_t>(field)].name);
}

long stored_code(pd::WorkArea& a, int field) {
  if (number_decimals(a, field) == 0)
    if (const auto code = plain_number(a.raw(field), 0)) return static_cast<long>(*code);
  return static_cast<long>(with_field(a, field, [](const Value& v) { return v.as_double(); }));
}

Money signed_by(Money amount, int factor) {
  return factor > 0 ? amount : factor < 0 ? -amount : Money{};
}

void ReportPage::before(bool new_page) {
  met_ = true;
  if (count_ > 0 && (count_ >= kPageLines || new_page)) {
    count_ = PRTSKIPPG(footer_.lines());
    if (on_page_end) on_page_end();
    ++page_;
  }
  if (count_ == 0) count_ = PRTHEADER(header_.lines(), page_);
}

const std::vector<std::string>& PageLines::lines() {
  if (kept_) return kept_();
  last_ = made_();
  return last_;
}

void ReportPage::print(const std::string& line) {
  print::line(line);
  ++count_;
  progress_.push(line);
}

void ReportPage::skip(const Date& date) {
  if (!skipped_any_ || date != skipped_) {
    skipped_any_ = true;
    skipped_ = date;
    skipped_text_ = date.format("dd-mm-yyyy");
  }
  progress_.push("Skip:", skipped_text_);
}

void ReportPage::finish(bool interrupted) {
  if (count_ == 0) return;
  PRTSKIPPG(footer_.lines(), interrupted);
}

void run_cash_report(const std::string& title,
                     const std::function<void(const ReportFilter&)>& after_filter,
                     const std::function<bool(win::Progress&, ReportPage&)>& walk,
                     const PageLines& header, const PageLines& footer,
                     const std::function<void()>& on_page_end) {
  TableScope scope("MOVI");
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  const Position was = position(a);
  const std::string previous_order = SETORDER();
  const int area = db::workspace().current_number();

  WinRecord w = WINOPEN(10, 10, 20, 70,
                        {.title = title,
                         .footer = "Esc=interruzione",
                         .frame_colour = "GR+/W,W/GR+",
                         .body_colour = "N/W,N/BG",
                         .shadow = true});
  if (print::open_job(w, std::nullopt)) {
    const std::string undo = tariffs::printer_setup("RESET,BEGINCOMPR");
    const ReportFilter f = FLT();
    after_filter(f);
    db::workspace().select(area);
    win::Progress progress(w);
    ReportPage page(progress, header, footer);
    page.on_page_end = on_page_end;
    start_long_job();
    const bool interrupted = walk(progress, page);
    progress.flush();
    if (!page.met()) {
      print::discard(&w);
    } else {
      page.finish(interrupted);
      SETPRINT(undo);
      PRDEV("OFF", std::nullopt, &w);
    }
  }
  db::workspace().select(area);
  SETORDER(previous_order);
  restore(a, was);
}

}  // namespace cashbook

using namespace cashbook;

void MOVI_PRT() {
  ROUTINE("MOVI_PRT");
  if (!cash_book_active()) return;
  const int kind = ALERT("Stampo i movimenti di:", {"Entrata", "Uscita", "Tutti", "Giriconto"});
  const ReportSettings settings = report_settings();
  std::string title = platform::core::trim(settings.heading);

  const char* date_field = "DATA_EST";
  int order = 6;
  std::vector<std::string> head(6, kRule);
  Sums page_sums, carried;
  std::string month;
  ReportFilter filter;

  const auto after = [&](const ReportFilter& f) {
    filter = f;
    const int answer =
        ALERT("Stampo in ordine di DATA", {"DOCUMENTO", "PAGAMENTO", "ESTRATTO_CONTO"});
    std::string date_name = "DATA EST", order_title = "ORDINE DI DATA ESTRATTO CONTO";
    if (answer == 1) {
      date_field = "DATA";
      order = 1;
      date_name = "DATA DOC";
      order_title = "ORDINE DI DATA DOCUMENTO";
    } else if (answer == 2) {
      date_field = "DATA_PAG";
      order = 5;
      date_name = "DATA PAG";
      order_title = "ORDINE DI DATA PAGAMENTO";
    }
    std::string l2 = blank();
    place(l2, 1, title);
    place(l2, 79, "-- movi_prt --");
    place(l2, 95, "stampato il:@@-@@-@@@@");
    place(l2, 119, "pagina ##");
    std::string l3 = blank();
    place(l3, 1, "ELENCO MOVIMENTI ");
    static const char* kKinds[] = {"DI ENTRATA ", "DI USCITA ", " ENTRATA, USCITA e GIRICONTO",
                                   "GIRICONTO "};
    if (kind >= 1 && kind <= 4) {
      place(l3, 18, std::string(kKinds[kind - 1]) + f.descr + " " + order_title);
    }
    std::string l5 =
        "[......    DESCRIZIONE                              ESTREMI                              "
        "% NON DETR.     IVA ESENT.IVA    TOTALE";
    l5.resize(kWidth, ' ');
    l5.replace(0, 8, date_name);
    head[1] = l2;
    head[2] = l3;
    head[4] = l5;
  };

  const auto footer = [&] {
    std::string l2 = blank();
    place(l2, 1, "(*) la G nella colonna indica un GIROCONTO non totalizzato");
    place(l2, 77, fixed(month, 12));
    const auto sums = [](std::string& l, const Sums& s) {
      place_amount(l, 98, s.ra, 9, false);
      place_amount(l, 108, s.iva, 9, false);
      place_amount(l, 118, s.noniva, 9, false);
      place_amount(l, 128, s.importo, 9, false);
    };
    sums(l2, page_sums);
    std::string l3 = blank();
    place(l3, 90, std::string(39, '\xC4'));
    std::string l4 = blank();
    place(l4, 77, "Riporto:");
    sums(l4, carried);
    return std::vector<std::string>{kRule, l2, l3, l4, l3};
  };

  const auto walk = [&](win::Progress& progress, ReportPage& page) {
    // The month of the last printed movement; none before the first (an
    // empty date has month 0 and still counts as printed).
    std::optional<int> last_month;
    const auto decide = [&](const Movement& m, const CategoryFacts&, bool passes) {
      return Verdict{passes,
                     passes && filter.flg_skippg == "S" && last_month && m.month != *last_month};
    };
    // Movements come many to a day; the line's buffer serves them all.
    Date day;
    std::string day_text, l;
    const auto print_line = [&](const Movement& m, const CategoryFacts& c) {
      if (day_text.empty() || m.date != day) {
        day = m.date;
        day_text = m.date.format("dd-mm-yyyy");
      }
      l.assign(kWidth, ' ');
      place(l, 1, day_text);
      place(l, 12, std::string_view(m.descrizion).substr(0, 40));
      place(l, 53, std::string_view(m.estremi).substr(0, 40));
      place(l, 92, share(m.perc));
      place_amount(l, 108, m.iva, 9, false);
      place_amount(l, 118, m.noniva, 9, false);
      const int factor = c.segno == "E" ? 1 : c.segno == "U" ? -1 : 0;
      if (factor != 0) place_amount(l, 128, signed_by(m.importo, factor), 9, false);
      if (c.flg_cb == "1" || c.flg_cb == "2") {
        place_amount(l, 128, m.importo, 9, false);
        place(l, 119, "G");
      } else if (c.flg_cb == "C" || c.flg_cb == "B") {
        const Sums s{signed_by(m.iva, factor), signed_by(m.noniva, factor),
                     signed_by(m.importo, factor), signed_by(m.ra, factor)};
        page_sums.add(s);
        carried.add(s);
      }
      page.print(l);
      if (m.month != last_month) month = IMONTH(Value(m.date));
      last_month = m.month;
    };
    return walk_movements(progress, page, {filter, kind, date_field, order}, decide, print_line);
  };

  run_cash_report("STAMPA RIEPILOGO MOVIMENTI", after, walk,
                  PageLines::kept([&]() -> const std::vector<std::string>& { return head; }),
                  footer, [&] { page_sums = Sums{}; });
}

void MOVI_LIS() {
  ROUTINE("MOVI_LIS");
  if (!cash_book_active()) return;
  const int kind = ALERT("Stampo i movimenti di:", {"Entrata", "Uscita", "Tutti", "Giriconto"});
  const int taxable = ALERT("Includo i movimenti:", {"Tutti", "Solo_impon.", "Solo_non_impon."});
  const ReportSettings settings = report_settings();
  std::vector<std::string> head(6, kRule);
  Money total;
  ReportFilter filter;

  const auto after = [&](const ReportFilter& f) {
    filter = f;
    std::string l2 = blank();
    place(l2, 1, fixed(settings.heading, 40));
    place(l2, 81, "-- MOVI_LIS --");
    place(l2, 97, "stampato il:@@-@@-@@");
    place(l2, 119, "pagina ##");
    std::string l3 = blank();
    place(l3, 1, "ELENCO");
    static const char* kKinds[] = {"MOVIMENTI DI ENTRATA ", "MOVIMENTI DI USCITA ",
                                   "TUTTI I MOVIMENTI ", "GIRICONTO "};
    if (kind >= 1 && kind <= 4) place(l3, 11, std::string(kKinds[kind - 1]) + f.descr);
    place(l3, 100,
          taxable == 1   ? "Imponibili e NON"
          : taxable == 2 ? "Solo Imponibili"
                         : "Solo NON Imponibili");
    std::string l5 =
        "DATA     DESCRIZIONE                              ESTREMI                                 "
        " "
        "% NON DETR.                   IMPORTO";
    l5.resize(kWidth, ' ');
    head[1] = l2;
    head[2] = l3;
    head[4] = l5;
  };

  const auto footer = [&] {
    std::string l2 = blank();
    place(l2, 100, "Riporto:");
    place_amount(l2, 128, total, 14, true);
    std::string l3 = blank();
    place(l3, 100, std::string(29, '\xC4'));
    return std::vector<std::string>{kRule, l2, l3};
  };

  const auto walk = [&](win::Progress& progress, ReportPage& page) {
    static const char* kTaxable[] = {"", "S", "N"};
    const auto decide = [&](const Movement&, const CategoryFacts& c, bool passes) {
      // Esc at the taxable question admits nothing.
      if (taxable < 1 || taxable > 3)
        passes = false;
      else if (taxable > 1)
        passes = passes && c.flgimpo == kTaxable[taxable - 1];
      return Verdict{passes};
    };
    Date day;
    std::string day_text, l;
    const auto print_line = [&](const Movement& m, const CategoryFacts& c) {
      if (day_text.empty() || m.date != day) {
        day = m.date;
        day_text = DTOC8(m.date);
      }
      l.assign(kWidth, ' ');
      place(l, 1, day_text);
      place(l, 10, std::string_view(m.descrizion).substr(0, 40));
      place(l, 52, std::string_view(m.estremi).substr(0, 40));
      place(l, 94, share(m.perc));
      const int factor = c.segno == "U" ? -1 : 1;
      if (c.segno == "E" || c.segno == "U")
        place_amount(l, 128, signed_by(m.importo, factor), 14, true);
      if (c.flg_cb == "1" || c.flg_cb == "2") {
        place(l, 105, "\xF1        ");
        place_amount(l, 128, m.importo, 14, true);
      } else {
        place(l, 105, c.flg_cb == "C" ? "Cassa    " : c.flg_cb == "B" ? "Banca    " : "*ERRORE* ");
      }
      if (c.flg_cb == "C" || c.flg_cb == "B" || kind == 4) total += signed_by(m.importo, factor);
      page.print(l);
    };
    return walk_movements(progress, page, {filter, kind, "DATA", 1}, decide, print_line);
  };

  run_cash_report("STAMPA LISTA MOVIMENTI", after, walk,
                  PageLines::kept([&]() -> const std::vector<std::string>& { return head; }),
                  footer, [] {});
}

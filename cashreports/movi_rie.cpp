#include "cashreports/movi_rie.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/flt.h"
#include "cashbook/movi_prt.h"
#include "datamodel/primano.h"
#include "datamodel/setup_m.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/str/dates.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "stats/report.h"

using stats::place;

namespace {

constexpr int kWidth = 129;
const std::string kRule(kWidth, '\xC4');
// The four money columns: bank in, bank out, cash in, cash out.
constexpr int kBankIn = 83, kBankOut = 95, kCashIn = 107, kCashOut = 119;
constexpr int kAmountWidth = 11;
// The rules under the sums and above the balance.
const std::string kSumRule(47, '\xC4'), kBalanceRule(47, '\xCD');

std::string blank() {
  return std::string(kWidth, ' ');
}

std::string fixed(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// "@EZ 9999,999.99" placed in the column that starts at `col`: blank for
// zero, one point before the last three whole digits as the picture has one
// separator; a wider figure in full, ending at the picture's last column.
// Written from the right without building strings: a line may carry two.
void put_amount(std::string& line, int col, Money m) {
  char buf[32];
  int at = sizeof buf;
  const std::int64_t c = m.cents();
  if (c != 0) {
    std::uint64_t a = static_cast<std::uint64_t>(c < 0 ? -c : c);
    buf[--at] = static_cast<char>('0' + a % 10);
    a /= 10;
    buf[--at] = static_cast<char>('0' + a % 10);
    a /= 10;
    buf[--at] = ',';
    int digits = 0;
    do {
      if (digits == 3) buf[--at] = '.';
      buf[--at] = static_cast<char>('0' + a % 10);
      a /= 10;
      ++digits;
    } while (a != 0);
    if (c < 0) buf[--at] = '-';
  }
  while (static_cast<int>(sizeof buf) - at < kAmountWidth) buf[--at] = ' ';
  const std::size_t len = sizeof buf - static_cast<std::size_t>(at);
  const std::size_t end = static_cast<std::size_t>(col - 1 + kAmountWidth);
  if (line.size() < end) line.resize(end, ' ');
  // A figure wider than the line runs on to its left only as far as the
  // line goes.
  if (len > end) {
    line.replace(0, end, buf + at + (len - end), end);
    return;
  }
  std::memcpy(line.data() + (end - len), buf + at, len);
}

// A text field of 40 characters on a blank stretch of a line, without its
// control bytes (cleaned where it lands: the walk places two on each of
// years of movements).
void put_text(std::string& line, int col, std::string_view value) {
  place(line, col, value.substr(0, 40));
}

// A field's value worked out from its stored bytes again only when they
// differ from the last record's.
template <class T>
class SameBytes {
 public:
  template <class Read>
  const T& get(std::string_view bytes, Read&& read) {
    if (!known_ || bytes != bytes_) {
      value_ = read();
      bytes_.assign(bytes);
      known_ = true;
    }
    return value_;
  }

 private:
  std::string bytes_;
  T value_{};
  bool known_ = false;
};

void put_sums(std::string& line, const BalanceColumns& s) {
  put_amount(line, kBankIn, s.bank_in);
  put_amount(line, kBankOut, s.bank_out);
  put_amount(line, kCashIn, s.cash_in);
  put_amount(line, kCashOut, s.cash_out);
}

// A balance on the income side when positive, else its absolute value on the
// expense side; both blank at zero.
void put_balance(std::string& line, int in_col, int out_col, Money balance) {
  const bool positive = balance > Money{};
  put_amount(line, in_col, positive ? balance : Money{});
  put_amount(line, out_col, positive ? Money{} : -balance);
}

}  // namespace

void MOVI_RIE() {
  ROUTINE("MOVI_RIE");
  if (!cash_book_active()) return;
  const ReportSettings settings = report_settings();
  const char* date_field = "DATA_EST";
  int order = 6;
  std::string date_name = "EST";
  ReportFilter filter;
  BalanceColumns page_sums, carried;
  std::string month;

  const auto after = [&](const ReportFilter& f) {
    filter = f;
    const int answer =
        ALERT("Stampa in ordine di data", {"Movimento", "Pagamento", "Estratto_conto"});
    if (answer == 1) {
      date_field = "DATA";
      order = 1;
      date_name = "RIF";
    } else if (answer == 2) {
      date_field = "DATA_PAG";
      order = 5;
      date_name = "PAG";
    }
  };

  // The header's lines stand from the filter on but for the carried sums:
  // made once, as the report has thousands of pages.
  std::vector<std::string> head;
  const auto header = [&]() -> const std::vector<std::string>& {
    if (head.empty()) {
      std::string l2 = blank();
      place(l2, 1, fixed(settings.heading, 40));
      place(l2, 80, "-- MOVI_RIE --");
      place(l2, 96, "stampato il:@@-@@-@@@@");
      place(l2, 120, "pagina ##");
      std::string l3 = blank();
      place(l3, 1, "TUTTI I MOVIMENTI " + filter.descr);
      std::string l5 = blank();
      place(l5, kBankIn, "-----  B A N C A  ----- -----  C A S S A  -----");
      std::string l6 =
          "DATA     DESCRIZIONE                              ESTREMI                             "
          "ENTRATE      USCITE     ENTRATE      USCITE";
      place(l6, 6, date_name);
      std::string l9 = blank();
      place(l9, kBankIn, std::string(47, '\xC4'));
      head = {kRule, l2, l3, kRule, l5, l6, kRule, blank(), l9};
    }
    std::string& l8 = head[7];
    l8.assign(kWidth, ' ');
    place(l8, 74, "Riporto:");
    put_sums(l8, carried);
    return head;
  };

  // The footer's lines are made again in place for every page.
  std::vector<std::string> foot;
  const auto footer = [&]() -> const std::vector<std::string>& {
    foot.resize(6);
    foot[0] = kRule;
    std::string& l2 = foot[1];
    l2.assign(kWidth, ' ');
    place(l2, 1, " (**) prima della colonna degli importi indica MOVIMENTO NON detraibile al 100%");
    place(l2, 72, fixed(month, 12));
    put_sums(l2, page_sums);
    std::string& l3 = foot[2];
    l3.assign(kWidth, ' ');
    place(l3, kBankIn, kSumRule);
    std::string& l4 = foot[3];
    l4.assign(kWidth, ' ');
    place(l4, 74, "Riporto:");
    put_sums(l4, carried);
    std::string& l5 = foot[4];
    l5.assign(kWidth, ' ');
    place(l5, kBankIn, kBalanceRule);
    std::string& l6 = foot[5];
    l6.assign(kWidth, ' ');
    put_balance(l6, kBankIn, kBankOut, carried.bank());
    put_balance(l6, kCashIn, kCashOut, carried.cash());
    return foot;
  };

  const auto walk = [&](win::Progress& progress, cashbook::ReportPage& page) {
    const int area = db::workspace().current_number();
    pd::WorkArea& a = db::area();
    // The order stays set for the walk (the frame puts the caller's back)
    // and the fields are found once: the walk meets years of movements.
    SETORDER(order);
    const int f_date = a.field_index(date_field), f_crif = a.field_index("CRIF"),
              f_descr = a.field_index("DESCRIZION"), f_estremi = a.field_index("ESTREMI"),
              f_perc = a.field_index("PERC_NOND"), f_importo = a.field_index("IMPORTO");
    // A damaged field is the damaged-field error, never a blank or 0.
    const auto get = [&](int f) { return db::field(a, f); };
    const auto number = [&](int f) {
      return cashbook::with_field(a, f, [](const Value& v) { return v.as_double(); });
    };
    // Movements come many to a day and nearly all without a non-deductible
    // share: those fields are read again only when their bytes change.
    SameBytes<Date> dates;
    SameBytes<double> shares;
    const auto date = [&] {
      return dates.get(a.raw(f_date), [&] {
        return cashbook::with_field(a, f_date, [](const Value& v) { return v.as_date(); });
      });
    };
    cashbook::Categories categories(area);
    // Adds the current movement by its operation code; a code that names no
    // account adds nothing and says so, and the print goes on.
    const auto add = [&](int operation, Money importo, bool to_page) {
      if (operation == 0) {
        ALERT("Errore movi->importo:" + get(f_importo).as_number().str());
        db::workspace().select(area);
        return;
      }
      carried.add(operation, importo);
      if (to_page) page_sums.add(operation, importo);
    };
    const auto crif_of = [&] { return cashbook::stored_code(a, f_crif); };

    // The opening balance since 1 January, whatever the filter says; it
    // opens the carried sums only, so each page sums its own movements.
    if (!filter.dalla_data.empty()) {
      (void)SEEKIN(Value(Date::from_ymd(filter.dalla_data.year(), 1, 1).key()), order, true);
      for (bool more = !a.eof(); more; more = a.skip(1).ok() && !a.eof()) {
        const Date d = date();
        if (!(d < filter.dalla_data)) break;
        add(categories.of(crif_of()).operation, cashbook::stored_amount(a, f_importo), false);
        page.skip(d);
      }
    } else {
      GOTOP(order);
    }

    // The month of the last printed movement; none before the first (an
    // empty date has month 0 and still counts as printed).
    std::optional<int> last_month;
    bool interrupted = false;
    // Movements come many to a day; the line's buffer serves them all.
    Date day;
    int day_month = day.month();
    std::string day_text = DTOC8(day), l;
    // A skip that fails short of the end ends the walk.
    for (bool more = !a.eof(); more && !interrupted; more = a.skip(1).ok() && !a.eof()) {
      db::workspace().select(area);
      const Date d = date();
      if (!filter.alla_data.empty() && d > filter.alla_data) break;
      if (d != day) {
        day = d;
        day_month = d.month();
        day_text = DTOC8(d);
      }
      interrupted = progress.interrupted();
      db::workspace().select(area);
      const long crif = crif_of();
      const bool passes = cashbook::filter_admits(filter, d, crif);
      db::workspace().select(area);
      const int month_of = day_month;
      page.before(passes && last_month && month_of != *last_month);
      if (!passes) {
        page.skip(d);
        continue;
      }
      const cashbook::CategoryFacts& acc = categories.of(crif);
      const Money importo = cashbook::stored_amount(a, f_importo);
      l.assign(kWidth, ' ');
      l.replace(0, day_text.size(), day_text);
      // Character fields: their stored bytes are their text.
      put_text(l, 10, a.raw(f_descr));
      put_text(l, 51, a.raw(f_estremi));
      if (shares.get(a.raw(f_perc), [&] { return number(f_perc); }) != 0) l.replace(80, 2, "**");
      const bool income = acc.operation == 3 || acc.operation == 4;
      if (acc.flg_cb == "B") {
        put_amount(l, income ? kBankIn : kBankOut, importo);
      } else if (acc.flg_cb == "C") {
        put_amount(l, income ? kCashIn : kCashOut, importo);
      } else if (acc.flg_cb == "1") {
        put_amount(l, kBankOut, importo);
        put_amount(l, kCashIn, importo);
      } else if (acc.flg_cb == "2") {
        put_amount(l, kBankIn, importo);
        put_amount(l, kCashOut, importo);
      }
      page.print(l);
      add(acc.operation, importo, true);
      if (month_of != last_month) month = d.empty() ? "" : IMONTH(Value(d));
      last_month = month_of;
      db::workspace().select(area);
    }
    return interrupted;
  };

  cashbook::run_cash_report("STAMPA RIEPILOGO MOVIMENTI", after, walk,
                            cashbook::PageLines::kept(header), cashbook::PageLines::kept(footer),
                            [&] { page_sums = BalanceColumns{}; });
}

#include "cashreports/movi_rie.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/flt.h"
#include "cashbook/movi_prt.h"
#include "cashbook/screens.h"
#include "datamodel/primano.h"
#include "datamodel/setup_m.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/str/dates.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "stats/report.h"

namespace pd = platform::dbf;
using cashbook::cash_amount;
using cashbook::field;
using cashbook::number;
using cashbook::place_ending;
using cashbook::text;
using platform::core::Date;
using platform::core::Money;
using platform::core::Value;
using stats::place;

namespace {

constexpr int kWidth = 129;
const std::string kRule(kWidth, '\xC4');
// The four money columns: bank in, bank out, cash in, cash out.
constexpr int kBankIn = 83, kBankOut = 95, kCashIn = 107, kCashOut = 119;
constexpr int kAmountWidth = 11;

std::string blank() {
  return std::string(kWidth, ' ');
}

std::string fixed(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// "@EZ 9999,999.99": blank for zero, one point before the last three whole
// digits as the picture has one separator; a wider figure in full.
std::string amount(Money m) {
  std::string s = cash_amount(m, kAmountWidth, false);
  const std::size_t comma = s.find(',');
  if (comma != std::string::npos && comma >= 4 &&
      std::isdigit(static_cast<unsigned char>(s[comma - 4]))) {
    s.insert(comma - 3, ".");
    if (s.size() > kAmountWidth && s.front() == ' ') s.erase(0, 1);
  }
  return s;
}

// An amount placed in the column that starts at `col`.
void put_amount(std::string& line, int col, Money m) {
  place_ending(line, col + kAmountWidth - 1, amount(m));
}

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

// The account flag and operation code of a category, looked up once per run.
struct Account {
  std::string flg_cb;
  int operation = 0;
};

}  // namespace

void MOVI_RIE() {
  ROUTINE("MOVI_RIE");
  if (!PRIMANO()) {
    ALERT("NON ATTIVA");
    return;
  }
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

  const auto header = [&] {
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
    std::string l8 = blank();
    place(l8, 74, "Riporto:");
    put_sums(l8, carried);
    std::string l9 = blank();
    place(l9, kBankIn, std::string(47, '\xC4'));
    return std::vector<std::string>{kRule, l2, l3, kRule, l5, l6, kRule, l8, l9};
  };

  const auto footer = [&] {
    std::string l2 = blank();
    place(l2, 1, " (**) prima della colonna degli importi indica MOVIMENTO NON detraibile al 100%");
    place(l2, 72, fixed(month, 12));
    put_sums(l2, page_sums);
    std::string l3 = blank();
    place(l3, kBankIn, std::string(47, '\xC4'));
    std::string l4 = blank();
    place(l4, 74, "Riporto:");
    put_sums(l4, carried);
    std::string l5 = blank();
    place(l5, kBankIn, std::string(47, '\xCD'));
    std::string l6 = blank();
    put_balance(l6, kBankIn, kBankOut, carried.bank());
    put_balance(l6, kCashIn, kCashOut, carried.cash());
    return std::vector<std::string>{kRule, l2, l3, l4, l5, l6};
  };

  const auto walk = [&](win::Progress& progress, cashbook::ReportPage& page) {
    const int area = db::workspace().current_number();
    pd::WorkArea& a = db::area();
    std::map<long, Account> accounts;
    const auto account = [&](long crif) -> const Account& {
      auto it = accounts.find(crif);
      if (it == accounts.end()) {
        const CategoryRecord c = DCATE(crif);
        std::string flg = platform::core::trim(c.flg_cb);
        for (char& ch : flg) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        it = accounts.emplace(crif, Account{flg, OPERAZIONE(c.flg_cb, DTIPI(c.trif).segno)}).first;
        db::workspace().select(area);
      }
      return it->second;
    };
    // Adds the current movement by its operation code; a code that names no
    // account adds nothing and says so, and the print goes on.
    const auto add = [&](int operation, bool to_page) {
      const Value importo = field("IMPORTO");
      if (operation == 0) {
        ALERT("Errore movi->importo:" + importo.as_number().str());
        db::workspace().select(area);
        return;
      }
      const Money m = Money::from_double(importo.as_double());
      carried.add(operation, m);
      if (to_page) page_sums.add(operation, m);
    };
    const auto date_of = [&] { return field(date_field).as_date(); };

    // The opening balance since 1 January, whatever the filter says; it
    // opens the carried sums only, so each page sums its own movements.
    if (!filter.dalla_data.empty()) {
      (void)SEEKIN(Value(Date::from_ymd(filter.dalla_data.year(), 1, 1).key()), order, true);
      for (; !a.eof(); (void)SKIPIN(1, order)) {
        const Date d = date_of();
        if (!(d < filter.dalla_data)) break;
        add(account(number("CRIF")).operation, false);
        page.skip(d);
      }
    } else {
      GOTOP(order);
    }

    int last_month = 0;
    bool interrupted = false;
    for (; !a.eof() && !interrupted; (void)SKIPIN(1, order)) {
      db::workspace().select(area);
      const Date d = date_of();
      if (!filter.alla_data.empty() && d > filter.alla_data) break;
      interrupted = progress.interrupted();
      db::workspace().select(area);
      const long crif = number("CRIF");
      const bool passes = FLT_TEST(filter, d, crif);
      db::workspace().select(area);
      page.before(passes && last_month != 0 && d.month() != last_month);
      if (!passes) {
        page.skip(d);
        continue;
      }
      const Account& acc = account(crif);
      const Money importo = Money::from_double(field("IMPORTO").as_double());
      std::string l = blank();
      place(l, 1, DTOC8(d));
      place(l, 10, fixed(text("DESCRIZION"), 40));
      place(l, 51, fixed(text("ESTREMI"), 40));
      if (field("PERC_NOND").as_double() != 0) place(l, 81, "**");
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
      add(acc.operation, true);
      last_month = d.month();
      month = d.empty() ? "" : IMONTH(Value(d));
      db::workspace().select(area);
    }
    return interrupted;
  };

  cashbook::run_cash_report("STAMPA RIEPILOGO MOVIMENTI", after, walk, header, footer,
                            [&] { page_sums = BalanceColumns{}; });
}

// The small shared functions of the cash book: the type and category of a
// movement by code, the account flag and operation code of a movement, the
// bank and cash sums, the per-day figures of the daily table and the number
// formats of the statistics screens. None of them shows anything; each
// leaves the tables it looks into on the record they were on.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/money.h"
#include "platform/core/value.h"

// A movement type (TIPI, order 1 on TRIF).
struct TypeRecord {
  std::string desc;       // 1 (20 characters)
  std::string segno;      // 2 sign: E income, U expense, G transfer, P production, S discount
  std::string flgimpo;    // 3 taxable: S or N
  std::string flgcosto1;  // 4
  std::string flgcosto2;  // 5

  static constexpr int kElements = 5;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

// A category (CATE, order 1 on CRIF).
struct CategoryRecord {
  std::string desc;    // 1 (40 characters)
  long trif = 0;       // 2 its type
  std::string flg_cb;  // 3 account: C cash, B bank, 1 bank to cash, 2 cash to bank

  static constexpr int kElements = 3;
  platform::core::Value element(int n) const;
  platform::core::Array array() const;
};

// A code not in the table gives blank text of the fields' widths and 0.
TypeRecord DTIPI(long trif);
platform::core::Value DTIPI(long trif, int n);
CategoryRecord DCATE(long crif);
platform::core::Value DCATE(long crif, int n);

// The account flag of the category of MOVI record `recno`; the current
// record when `recno` is it or lies past the table's end.
std::string DEFFLG_CB(std::uint32_t recno);

// The operation of an account flag with a type's sign (both upper-cased):
// 3 bank in, 5 bank out, 4 cash in, 6 cash out, 1 bank to cash, 2 cash to
// bank, 0 none of these.
int OPERAZIONE(std::string_view flg_cb, std::string_view segno);
// Its name in 16 characters.
std::string DOPERAZIONE(std::string_view flg_cb, std::string_view segno);

// The sums of the bank and cash reports.
struct BalanceColumns {
  platform::core::Money bank_in;   // 1
  platform::core::Money cash_in;   // 2
  platform::core::Money cash_out;  // 3
  platform::core::Money bank_out;  // 4

  // Adds a movement's amount by its operation code.
  void add(int operation, platform::core::Money importo);
  platform::core::Money bank() const { return bank_in - bank_out; }
  platform::core::Money cash() const { return cash_in - cash_out; }
};

// The number of movements of the day.
long CNTMOVI(const platform::core::Date& day);
// The sum of the day's amounts, as stored, over the movements whose type has
// exactly this sign and taxable flag.
platform::core::Money TOTALE(const platform::core::Date& day, std::string_view segno,
                             std::string_view flgimpo);

namespace cashbook {

// What the daily table shows of one day, from one scan of its movements:
// the four sums TOTALE gives for "E" and "U" with taxable flag "S" and "N",
// and the count CNTMOVI gives.
struct DayFigures {
  platform::core::Money income;         // E S
  platform::core::Money expense;        // U S
  platform::core::Money other_income;   // E N
  platform::core::Money other_expense;  // U N
  long count = 0;
};
DayFigures day_figures(const platform::core::Date& day);

// What a report needs of a movement's category: its type's sign and tax
// flag, its account flag (trimmed, upper case) and its operation code.
struct CategoryFacts {
  std::string segno, flg_cb, flgimpo;
  int operation = 0;
};
// The facts of each category, looked up once per walk; `area` is the
// movements' area, selected again after each lookup.
class Categories {
 public:
  explicit Categories(int area) : area_(area) {}
  const CategoryFacts& of(long crif);

 private:
  static std::string upper(std::string s);
  int area_;
  // Looked up at every movement of years of them: the usual small codes by
  // their number, every code in the map (whose entries stay where they are).
  std::unordered_map<long, CategoryFacts> known_;
  std::vector<const CategoryFacts*> by_code_;
};

}  // namespace cashbook

// Makes sure COSTI has a row for the day (DATA, DATA_INS today, RIF 0);
// false when it has none because the append was refused.
bool INSDATACOSTI(const platform::core::Date& day);

// "@EZ 999,999,999.99" (14 characters) and "@EZ 999.99" (6): blank for zero.
std::string DNUM(double n);
std::string DPER(double n);

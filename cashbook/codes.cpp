/*
 * Looks up cash-book types (TIPI) and categories (CATE) by code and reduces a day's movements
 * (MOVI) to counts and totals. Each day function goes through for_each_of_day, which seeks MOVI
 * order 1 by the day and puts the record position back afterwards. OPERAZIONE turns a category's
 * bank/cash flag and its type's sign into an operation number from 0 to 6. DOPERAZIONE names that
 * number, and BalanceColumns::add spreads it over bank and cash columns. Categories keeps each
 * code's facts in a map, with a pointer vector for codes below 65536.
 */
#include "cashbook/codes.h"

#include <array>
#include <map>

#include "cashbook/screens.h"
#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"

using datamodel::look_up;
using platform::core::Array;
using platform::core::upper;

namespace {

using db::number;
using db::text;

// Codes are passed to the TIPI and CATE seeks as six-wide whole numbers.
Value code(long n) {
  return Number{static_cast<double>(n), 6, 0};
}

// Runs `each` on every movement of the day (MOVI order 1), then puts MOVI
// back where it was.
template <class F>
void for_each_of_day(const Date& day, F&& each) {
  TableScope scope("MOVI");
  if (!scope.ok()) return;
  pd::WorkArea& a = db::area();
  // The position is saved before the seek and restored after the loop, even when the seek finds
  // nothing, so callers keep their MOVI record.
  const cashbook::Position was = cashbook::position(a);
  if (SEEKIN(Value(day.key()), 1)) {
    do {
      auto d = a.get("DATA");
      // The loop stops at the first record whose DATA is unreadable or differs from the day.
      if (!d.ok() || d.value().as_date() != day) break;
      each(a);
    } while (SKIPIN(1, 1) != 0);
  }
  cashbook::restore(a, was);
}

}  // namespace

// Numbers 1 to 5 are the positions used by array(); any other n gives an empty Value.
Value TypeRecord::element(int n) const {
  switch (n) {
    case 1:
      return desc;
    case 2:
      return segno;
    case 3:
      return flgimpo;
    case 4:
      return flgcosto1;
    case 5:
      return flgcosto2;
    default:
      return {};
  }
}

Array TypeRecord::array() const {
  return datamodel::elements(*this);
}

Value CategoryRecord::element(int n) const {
  switch (n) {
    case 1:
      return desc;
    case 2:
      return Number{static_cast<double>(trif), 3, 0};
    case 3:
      return flg_cb;
    default:
      return {};
  }
}

Array CategoryRecord::array() const {
  return datamodel::elements(*this);
}

TypeRecord DTIPI(long trif) {
  ROUTINE("DTIPI");
  // With no matching type, these blank defaults are returned, so segno " " matches neither "E" nor
  // "U".
  TypeRecord t{std::string(20, ' '), " ", " ", " ", " "};
  look_up("TIPI", 1, code(trif), [&](pd::WorkArea& a) {
    t.desc = text(a, "DESC");
    t.segno = text(a, "SEGNO");
    t.flgimpo = text(a, "FLGIMPO");
    t.flgcosto1 = text(a, "FLGCOSTO1");
    t.flgcosto2 = text(a, "FLGCOSTO2");
  });
  return t;
}

Value DTIPI(long trif, int n) {
  ROUTINE("DTIPI");
  return datamodel::element_or_all(DTIPI(trif), n);
}

CategoryRecord DCATE(long crif) {
  ROUTINE("DCATE");
  // An unknown category yields trif 0, which then goes on to DTIPI(0).
  CategoryRecord c{std::string(40, ' '), 0, " "};
  look_up("CATE", 1, code(crif), [&](pd::WorkArea& a) {
    c.desc = text(a, "DESC");
    c.trif = number(a, "TRIF");
    c.flg_cb = text(a, "FLG_CB");
  });
  return c;
}

Value DCATE(long crif, int n) {
  ROUTINE("DCATE");
  return datamodel::element_or_all(DCATE(crif), n);
}

std::string DEFFLG_CB(std::uint32_t recno) {
  ROUTINE("DEFFLG_CB");
  long crif = 0;
  {
    TableScope scope("MOVI");
    if (!scope.ok()) return DCATE(0).flg_cb;
    pd::WorkArea& a = db::area();
    auto count = a.reccount();
    // The area moves only when recno differs from the current record and lies within reccount.
    // Otherwise the current record's CRIF is read.
    const bool other = recno != a.recno() && count.ok() && recno <= count.value();
    const cashbook::Position was = cashbook::position(a);
    if (other) (void)a.go_to(recno);
    auto v = a.get("CRIF");
    crif = v.ok() ? static_cast<long>(v.value().as_double()) : 0;
    // The restore happens inside the block, so the scope on MOVI ends before DCATE does its own
    // lookup.
    if (other) cashbook::restore(a, was);
  }
  return DCATE(crif).flg_cb;
}

// Both flags are upper-cased first, so "b" and "e" give 3. "1" and "2" are transfers whatever the
// sign.
int OPERAZIONE(std::string_view flg_cb, std::string_view segno) {
  ROUTINE("OPERAZIONE");
  const std::string f = upper(flg_cb), s = upper(segno);
  if (f == "B" && s == "E") return 3;
  if (f == "B" && s == "U") return 5;
  if (f == "C" && s == "E") return 4;
  if (f == "C" && s == "U") return 6;
  if (f == "1") return 1;
  if (f == "2") return 2;
  return 0;
}

std::string DOPERAZIONE(std::string_view flg_cb, std::string_view segno) {
  ROUTINE("DOPERAZIONE");
  static const std::array<const char*, 7> kText = {
      "indefinita      ", "DA BANCA A CASSA", "DA CASSA A BANCA", "ENTRATE BANCA   ",
      "ENTRATE CASSA   ", "USCITE BANCA    ", "USCITE CASSA    "};
  // OPERAZIONE returns only 0 to 6, which fits the seven texts, each padded to 16 characters.
  return kText[static_cast<std::size_t>(OPERAZIONE(flg_cb, segno))];
}

// A transfer counts in two columns: operation 1 of 100 adds 100 to bank_out and 100 to cash_in.
void BalanceColumns::add(int operation, Money importo) {
  switch (operation) {
    case 3:
      bank_in += importo;
      break;
    case 4:
      cash_in += importo;
      break;
    case 5:
      bank_out += importo;
      break;
    case 6:
      cash_out += importo;
      break;
    case 1:
      bank_out += importo;
      cash_in += importo;
      break;
    case 2:
      cash_out += importo;
      bank_in += importo;
      break;
    default:
      break;
  }
}

long CNTMOVI(const Date& day) {
  ROUTINE("CNTMOVI");
  long n = 0;
  for_each_of_day(day, [&](pd::WorkArea&) { ++n; });
  return n;
}

Money TOTALE(const Date& day, std::string_view segno, std::string_view flgimpo) {
  ROUTINE("TOTALE");
  Money sum;
  for_each_of_day(day, [&](pd::WorkArea& a) {
    auto crif = a.get("CRIF");
    const TypeRecord t =
        DTIPI(DCATE(crif.ok() ? static_cast<long>(crif.value().as_double()) : 0).trif);
    // The type's flags are compared exactly as read, with no upper-casing or trimming.
    if (t.segno != segno || t.flgimpo != flgimpo) return;
    auto importo = a.get("IMPORTO");
    if (importo.ok()) sum += Money::from_double(importo.value().as_double());
  });
  return sum;
}

namespace cashbook {

DayFigures day_figures(const Date& day) {
  DayFigures f;
  // The day's movements share a few categories: each is looked up once.
  std::map<long, TypeRecord> types;
  for_each_of_day(day, [&](pd::WorkArea& a) {
    ++f.count;
    auto crif = a.get("CRIF");
    const long c = crif.ok() ? static_cast<long>(crif.value().as_double()) : 0;
    auto it = types.find(c);
    // Each distinct category code of the day runs DCATE and DTIPI once; later movements reuse the
    // cached type.
    if (it == types.end()) it = types.emplace(c, DTIPI(DCATE(c).trif)).first;
    const TypeRecord& t = it->second;
    const bool taxable = t.flgimpo == "S";
    // Movements whose taxable flag is neither "S" nor "N" are still counted in f.count but add to
    // no sum.
    if (!taxable && t.flgimpo != "N") return;
    Money* sum = t.segno == "E"   ? (taxable ? &f.income : &f.other_income)
                 : t.segno == "U" ? (taxable ? &f.expense : &f.other_expense)
                                  : nullptr;
    if (sum == nullptr) return;
    auto importo = a.get("IMPORTO");
    if (importo.ok()) *sum += Money::from_double(importo.value().as_double());
  });
  return f;
}

const CategoryFacts& Categories::of(long crif) {
  // Codes from 0 to 65535 get a vector slot for direct access; others are found only through the
  // map.
  constexpr long kIndexed = 1 << 16;
  const bool small = crif >= 0 && crif < kIndexed;
  const auto code = static_cast<std::size_t>(crif);
  if (small && code < by_code_.size() && by_code_[code] != nullptr) return *by_code_[code];
  auto it = known_.find(crif);
  if (it == known_.end()) {
    const CategoryRecord c = DCATE(crif);
    const TypeRecord t = DTIPI(c.trif);
    CategoryFacts f{upper(t.segno), upper(c.flg_cb), upper(t.flgimpo), 0};
    f.operation = OPERAZIONE(f.flg_cb, f.segno);
    it = known_.emplace(crif, std::move(f)).first;
    // The lookups change the selected area, so area_ is selected again for the caller.
    db::workspace().select(area_);
  }
  if (small) {
    if (code >= by_code_.size()) by_code_.resize(code + 1, nullptr);
    // A std::map does not move its elements when others are added, so stored pointers stay valid.
    by_code_[code] = &it->second;
  }
  return it->second;
}

std::string Categories::upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Only ASCII letters are raised before the trim, so " e " becomes "E".
  return platform::core::trim(s);
}

}  // namespace cashbook

bool INSDATACOSTI(const Date& day) {
  ROUTINE("INSDATACOSTI");
  TableScope scope("COSTI");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const cashbook::Position was = cashbook::position(a);
  bool present = SEEKIN(Value(day), 1);
  // A row is added only when the day is absent and ADD_REC succeeds. The result is false only when
  // that add fails.
  if (!present && ADD_REC(1)) {
    cashbook::store(a, "DATA", Value(day));
    cashbook::store(a, "RIF", Value(Number{0, 6, 0}));
    cashbook::store(a, "DATA_INS", Value(Date::today()));
    cashbook::commit(a);
    (void)db::unlock_record(a, a.recno());
    present = true;
  }
  cashbook::restore(a, was);
  return present;
}

std::string DNUM(double n) {
  ROUTINE("DNUM");
  // The Number's width of 14 with two decimals matches the 14 characters of the picture.
  return platform::console::transform(Value(Number{n, 14, 2}), "@EZ 999,999,999.99");
}

std::string DPER(double n) {
  ROUTINE("DPER");
  return platform::console::transform(Value(Number{n, 6, 2}), "@EZ 999.99");
}

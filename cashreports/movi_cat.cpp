#include "cashreports/movi_cat.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cashbook/codes.h"
#include "cashbook/flt.h"
#include "cashbook/movi_prt.h"
#include "cashbook/screens.h"
#include "datamodel/primano.h"
#include "datamodel/setup_m.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "print/job.h"
#include "stats/report.h"

using cashbook::cash_amount;
using cashbook::place_ending;
using stats::place;

namespace {

constexpr int kWidth = 128;
const std::string kRule(kWidth, '\xC4');
// Where the five amounts end: IVA, RA, CNPAIA, NONIVA, IMPORTO.
constexpr int kAmountEnds[] = {73, 87, 101, 115, 129};

// A count, a wider one in full.
std::string count_text(long n) {
  std::string s = std::to_string(n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), ' ');
  return s;
}

std::string cased(std::string s, bool upper) {
  for (char& ch : s) {
    if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return s;
}

// The count and five sums of a type, a category or the whole report.
struct Sums {
  long count = 0;
  Money amounts[5];  // IVA, RA, CNPAIA, NONIVA, IMPORTO

  void add(const Money (&m)[5], int factor) {
    ++count;
    for (int i = 0; i < 5; ++i) amounts[i] += m[i] * factor;
  }
  // The count at col 1 and the sums at their columns, each whole: laid from
  // the right, a sum that needs more room than its column moves the ones
  // before it on, a blank always between two, and the text before the
  // first gives way to it (a blank kept before it).
  void place_on(std::string& line) const {
    place(line, 1, count_text(count));
    int next = kWidth + 3;  // where the sum after this one starts (none: past col 129)
    for (int i = 4; i >= 0; --i) {
      const std::string text = cash_amount(amounts[i], 13, true);
      const int last = std::min(kAmountEnds[i], next - 2);
      place_ending(line, last, text);
      next = last - static_cast<int>(text.size()) + 1;
      if (i < 4) line[static_cast<std::size_t>(last)] = ' ';
    }
    if (amounts[0].is_zero()) return;
    const std::size_t figure = line.find_first_not_of(' ', static_cast<std::size_t>(next - 1));
    if (figure != std::string::npos && figure > 0) line[figure - 1] = ' ';
  }
};

double amount_of(pd::WorkArea& a, const char* name) {
  return db::field(a, name).as_double();
}

}  // namespace

void MOVI_CAT() {
  ROUTINE("MOVI_CAT");
  if (!cash_book_active()) return;
  KeptPlace cate_kept("CATE");
  const ReportSettings settings = report_settings();
  std::vector<std::string> head(6, kRule);
  ReportFilter filter;
  Sums grand;

  const auto after = [&](const ReportFilter& f) {
    filter = f;
    std::string l2 = std::string(kWidth, ' ');
    place(l2, 1, print::printable(settings.heading).substr(0, 40));
    place(l2, 77, "-- MOVI_CAT --");
    place(l2, 93, "stampato il:@@-@@-@@@@");
    place(l2, 117, "pagina ##");
    std::string l3 = std::string(kWidth, ' ');
    place(l3, 1, "RIEPILOGO PER CATEGORIA ?.");
    if (!f.descr.empty()) place(l3, 25, print::printable(f.descr));
    std::string l5 = std::string(kWidth, ' ');
    place(l5, 1, "NR. CATEGORIA");
    place(l5, 51, "OPERAZIONE");
    place(l5, 117, "IMPORTO EURO");
    const char* names[] = {"FLD_IVA", "FLD_RA", "FLD_CNPAIA", "FLD_NONIVA"};
    for (int i = 0; i < 4; ++i) {
      std::string n = platform::core::trim(print::printable(cashbook::setting(names[i]).as_text()));
      n.resize(std::min<std::size_t>(n.size(), 14));
      n.insert(0, 14 - n.size(), ' ');
      place(l5, 61 + 14 * i, n);
    }
    head[1] = l2;
    head[2] = l3;
    head[4] = l5;
  };

  const auto footer = [&] {
    std::string l2(kWidth, ' ');
    // The note leaves the grand count its first blanks; a count wider than
    // they are moves it on, so the two never touch (up to col 59, a blank
    // before the first sum).
    static const std::string kNote = "    NB. I movimenti di giroconto non vengono conteggiati    ";
    const std::size_t shift = std::max<std::size_t>(count_text(grand.count).size(), 3) - 3;
    place(l2, 1 + static_cast<int>(shift), kNote.substr(0, shift < 59 ? 59 - shift : 0));
    // Each placeholder lies exactly under its sum, so none is left beside it.
    for (int end : kAmountEnds) place_ending(l2, end, std::string(13, '\xB0'));
    grand.place_on(l2);
    return std::vector<std::string>{kRule, l2, kRule};
  };

  const auto walk = [&](win::Progress& progress, cashbook::ReportPage& page) {
    const int movi_area = db::workspace().current_number();
    pd::WorkArea& movi = db::area();
    pd::WorkArea* cate = db::workspace().find("CATE");
    // An empty table keeps the job: the printer commands still reach the device.
    page.keep();
    if (cate == nullptr || !cate->is_open()) return false;
    (void)cate->set_order(2);
    (void)cate->go_top();
    const std::string separator = std::string(60, ' ') + std::string(12, '\xCD') + " " +
                                  std::string(13, '\xCD') + " " + std::string(13, '\xCD') + " " +
                                  std::string(13, '\xCD') + " " + std::string(13, '\xCD');
    Sums type_sums;
    bool interrupted = false;
    while (!cate->eof() && !interrupted) {
      const long crif = static_cast<long>(amount_of(*cate, "CRIF"));
      const long trif = static_cast<long>(amount_of(*cate, "TRIF"));
      const std::uint32_t cate_recno = cate->recno();
      const std::string desc = db::field(*cate, "DESC").as_text();
      const std::string flg_cb = db::field(*cate, "FLG_CB").as_text();
      const TypeRecord type = DTIPI(trif);
      std::string segno = cased(platform::core::trim(type.segno), true);
      const int type_factor = segno == "U" ? -1 : 1;
      const int grand_factor = segno == "E" ? 1 : segno == "U" ? -1 : 0;

      // The page is closed before the category's movements are added, so a
      // footer's grand sums cover the categories printed above it.
      db::workspace().select(movi_area);
      page.before(false);
      Sums cat_sums;
      // A category or type the filter refuses has no movement to walk.
      if ((filter.crif == 0 || filter.crif == crif) && (filter.trif == 0 || filter.trif == trif)) {
        std::string key = std::to_string(crif);
        if (key.size() < 6) key.insert(0, 6 - key.size(), ' ');
        key += filter.dalla_data.key();
        (void)SEEKIN(Value(key), 2, true);
        // A skip that fails short of the end ends the walk.
        for (bool more = !movi.eof(); more && !interrupted; more = SKIPIN(1, 2) != 0) {
          if (static_cast<long>(amount_of(movi, "CRIF")) != crif) break;
          interrupted = progress.interrupted();
          db::workspace().select(movi_area);
          progress.push(std::to_string(movi.recno()));
          const platform::core::Date date = db::field(movi, "DATA").as_date();
          // Within a category the order runs by date: past the to-date
          // nothing more passes.
          if (!filter.alla_data.empty() && date > filter.alla_data) break;
          if (!FLT_TEST(filter, date, crif, false)) continue;
          const Money m[5] = {Money::from_double(amount_of(movi, "IVA")),
                              Money::from_double(amount_of(movi, "RA")),
                              Money::from_double(amount_of(movi, "CNPAIA")),
                              Money::from_double(amount_of(movi, "NONIVA")),
                              Money::from_double(amount_of(movi, "IMPORTO"))};
          type_sums.add(m, type_factor);
          cat_sums.add(m, type_factor);
          grand.add(m, grand_factor);
        }
      }

      std::string line(kWidth + 1, ' ');
      place(line, 10, print::printable(desc));
      place(line, 51, DOPERAZIONE(flg_cb, segno));
      line = cased(line, false);
      cat_sums.place_on(line);
      page.print(line);
      db::workspace().select(movi_area);

      const bool moved = cate->go_to(cate_recno).ok() && cate->skip(1).ok();
      const bool type_ends =
          !moved || cate->eof() || static_cast<long>(amount_of(*cate, "TRIF")) != trif;
      if (type_ends) {
        page.print(separator);
        std::string tl(kWidth + 1, ' ');
        place(tl, 10, print::printable(type.desc));
        tl = cased(tl, true);
        type_sums.place_on(tl);
        page.print(tl);
        page.print("");
        type_sums = Sums{};
      }
      // A category that cannot be left ends the walk.
      if (!moved) break;
    }
    return interrupted;
  };

  cashbook::run_cash_report(
      "STAMPA RIEPILOGO MOVIMENTI", after, walk, [&] { return head; }, footer, [] {});
}

/*
 * Runs the daily table, the COSTI browse with one row per day. Its hours columns are editable, and
 * its computed columns show that day's movement sums and count. All computed columns of a row
 * share one RowFigures. The row-override hook clears it before each row is drawn, so the first
 * computed column scans the day and the others reuse that scan. The keys add today's row, remove a
 * row, find a day, edit notes and open the day's movements, plus year screens when daily_screens
 * has them set. check_day guards the add against a second row for the same day and warns about
 * duplicates it finds.
 */
#include "cashbook/cost_tab.h"

#include <memory>
#include <optional>
#include <string>

#include "cashbook/codes.h"
#include "cashbook/movi_tab.h"
#include "cashbook/screens.h"
#include "datamodel/primano.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/winget.h"
#include "lib/me/editmemo.h"
#include "lib/station/station.h"
#include "lib/tb/tbrowse.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/names.h"

using lib::tb::ColourPairs;
using namespace cashbook;

namespace {

constexpr const char* kCannotAddRow = "Impossibile aggiungere un record a COSTI.DBF";
// Red marks a zero hours field, a zero count, or a day that week_colour gives as red.
constexpr ColourPairs kBlack{1, 2};
constexpr ColourPairs kBlue{3, 4};
constexpr ColourPairs kRed{7, 8};

// The day of the current row; empty on the empty row of an empty table.
Date row_day() {
  return db::area().eof() ? Date() : field("DATA").as_date();
}

ColourPairs day_colour(const Value& v) {
  // Only week_colour's red is kept, and every other result shows as blue.
  return week_colour(v) == kRed ? kRed : kBlue;
}

ColourPairs hours_colour(const Value& v) {
  return v.as_double() == 0 ? kRed : kBlue;
}

// The figures of the row being drawn: its computed columns share one scan
// of the day, taken afresh for every row drawn so changes made in the
// movements screen show.
struct RowFigures {
  Date day;
  std::optional<DayFigures> figures;
  const DayFigures& of(const Date& d) {
    // The scan is redone when there is none yet or the row's day differs, so the five computed
    // columns of one row cost one day_figures call.
    if (!figures || day != d) {
      figures = day_figures(d);
      day = d;
    }
    return *figures;
  }
};

TbColumn total(std::string heading, const std::shared_ptr<RowFigures>& row,
               Money DayFigures::*sum) {
  return TbColumn{.heading = std::move(heading),
                  .footing = "Calc",
                  .data = [row, sum](const std::optional<Value>&) -> Value {
                    // The empty row of an empty table shows blanks and never scans.
                    if (db::area().eof()) return Value(std::string(12, ' '));
                    // The member pointer picks which of the four sums this column shows, 12 wide
                    // with 2 decimals.
                    return Number{(row->of(row_day()).*sum).to_double(), 12, 2};
                  },
                  .picture = "@9"};
}

TbColumns columns(const std::shared_ptr<RowFigures>& row) {
  return {
      TbColumn{.heading = "DATA", .field = "DATA", .editable = true, .colour = day_colour},
      TbColumn{.heading = "ORE;LAV",
               .field = "ORE_1",
               .editable = true,
               .picture = "@9",
               .colour = hours_colour},
      TbColumn{.heading = "ORE;APE",
               .field = "ORE_2",
               .editable = true,
               .picture = "@9",
               .colour = hours_colour},
      total("TOTALE;ENTRATE", row, &DayFigures::income),
      total("TOTALE;USCITE", row, &DayFigures::expense),
      total("TOTALE;ENTRATE;ESCLUSE", row, &DayFigures::other_income),
      total("TOTALE;USCITE;ESCLUSE", row, &DayFigures::other_expense),
      TbColumn{.heading = "CONTA;MOVIMENTI",
               .footing = "Ctrl+F10",
               .data = [row](const std::optional<Value>&) -> Value {
                 if (db::area().eof()) return Value(std::string(10, ' '));
                 return Number{static_cast<double>(row->of(row_day()).count), 10, 0};
               },
               .colour = [](const Value& v) { return v.as_double() == 0 ? kRed : kBlack; }},
      TbColumn{.heading = "NOTE",
               .footing = "Auto",
               .data = [](const std::optional<Value>&) -> Value {
                 // "SI" appears when NOTE holds any character other than a space, carriage return
                 // or newline.
                 const bool notes = !db::area().eof() && field("NOTE").as_text().find_first_not_of(
                                                             " \r\n") != std::string::npos;
                 return std::string(notes ? "SI" : "  ");
               }},
      TbColumn{.heading = "DATA;INSERIMENTO",
               .footing = "Auto",
               .field = "DATA_INS",
               .colour = week_colour},
      TbColumn{.heading = "RIF", .field = "RIF"},
  };
}

// The movements of the highlighted row's day.
void open_movements(TBrowse& b) {
  Date day;
  {
    // The day is read inside the scope, where the browse's area is selected, and the scope ends
    // before the movements screen opens.
    TbAreaScope scope(b);
    day = row_day();
  }
  MOVI_TAB(Value(day), 1);
}

std::optional<bool> MYAPPEND(TBrowse& b) {
  ROUTINE("MYAPPEND");
  if (!may_edit(b)) return false;
  const Date today = Date::today();
  {
    TbAreaScope scope(b);
    pd::WorkArea& a = db::area();
    // Position is saved so the hunt for the last RIF leaves the cursor where it was.
    const Position was = position(a);
    GOBOTTOM(3);
    // Worked example: a last row with RIF 41 gives 42, and an empty table gives 1.
    const long rif = (a.eof() ? 0 : number("RIF")) + 1;
    restore(a, was);
    // Rows are appended without a semaphore: a day added twice at once is
    // reported by the duplicate check at the next F2.
    if (!check_day(today)) {
      db::workspace().select(b.area_number());
      // RIF has 6 digits, so 999999 is the largest code written.
      if (rif < 1000000 && ADD_REC(1)) {
        store(a, "RIF", Number{static_cast<double>(rif), 6, 0});
        store(a, "DATA", today);
        store(a, "DATA_INS", today);
        commit(a);
        (void)db::unlock_record(a, a.recno());
      } else {
        ALERT(kCannotAddRow);
      }
    }
  }
  // Whether or not a row was added, the highlighted row's day opens in the movements screen.
  if (current_record(b)) open_movements(b);
  b.object().set_col_pos(1);
  return true;
}

std::optional<bool> MYDELETE(TBrowse& b) {
  ROUTINE("MYDELETE");
  if (!may_edit(b)) return false;
  return on_locked_row(b, "Impossibile cancellare il record", [&] {
    // Any answer other than 2 leaves the row as it is.
    if (ask("Confermi Cancellazione") != 2) return;
    db::workspace().select(b.area_number());
    BLKREC(1, 1);
    ALERT("Non cancella entrate e uscite");
  });
}

std::optional<bool> MYFIND(TBrowse& b) {
  ROUTINE("MYFIND");
  // Asks for a date, defaulting to today, and returns to the old position when no row has that
  // day.
  const Date day = WINCAMPO(Value(Date::today()), "DATA", "DATA").as_date();
  TbAreaScope scope(b);
  pd::WorkArea& a = db::area();
  const Position was = position(a);
  if (!SEEKIN(Value(day), 1)) restore(a, was);
  return true;
}

std::optional<bool> MYNOTE(TBrowse& b) {
  ROUTINE("MYNOTE");
  (void)act_on_row(b, RowHold::kIfFree, [] {
    EDITMEMO(13, 9, 22, 74, "NOTE", std::string("NOTE"), EDITABLE(),
             {.frame_colour = "W/R,R/W", .body_colour = kBodyColour});
  });
  return true;
}

std::optional<bool> MYMOVI(TBrowse& b) {
  ROUTINE("MYMOVI");
  (void)act_on_row(b, RowHold::kLook, [&b] { open_movements(b); });
  return true;
}

TbKeyMethods key_methods() {
  const DailyScreens& s = daily_screens();
  // The five fixed keys always appear, and each year key is added only when daily_screens holds
  // its screen.
  TbKeyMethods m = {
      {key::F2, MYAPPEND, "F2=Ins"}, {key::F3, MYDELETE, "F3=Can"}, {key::F4, MYFIND, "F4=Cer"}};
  if (s.control) m.push_back(year_key(key::F6, s.control, "F6=CG"));
  m.push_back({key::F7, MYNOTE, "F7=nb"});
  if (s.irpef) m.push_back(year_key(key::F8, s.irpef, "F8=Irpef"));
  if (s.percent) m.push_back(year_key(key::F9, s.percent, "F9=%"));
  if (s.subpercent) m.push_back(year_key(key::AltF9, s.subpercent, "AltF9=s%"));
  m.push_back({key::CtrlF1, MYMOVI, "CtrlF1=Movi"});
  return m;
}

}  // namespace

DailyScreens& daily_screens() {
  // One shared instance, read by key_methods each time the table opens.
  static DailyScreens screens;
  return screens;
}

namespace cashbook {

bool check_day(const Date& day) {
  TableScope scope("COSTI");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const Position was = position(a);
  const std::string order = SETORDER(1);
  // Counts the consecutive rows with this day, starting from the seek in order 1.
  int rows = 0;
  if (SEEKIN(Value(day), 1)) {
    do {
      if (field("DATA").as_date() != day) break;
      ++rows;
    } while (SKIPIN(1, 1) != 0 && !a.eof());
  }
  // One warning is shown per extra row: three rows of a day give two warnings.
  for (int i = 1; i < rows; ++i) {
    WinRecord w = WINOPEN(10, 10, 14, 50,
                          {.title = "CONTROLLO DATA DUPLICATA",
                           .footer = "Premi un tasto",
                           .frame_colour = "W/R,R/W",
                           .body_colour = kBodyColour,
                           .shadow = true});
    WINSAY(w, 2, 10, day.format("dd-mm-yyyy") + " DATA DUPLICATA", kBodyColour);
    BEEP();
    con::console().read_key();
    WINCLOSE(w);
  }
  SETORDER(order);
  restore(a, was);
  // Order and position are restored before returning, and the result is true when the day has at
  // least one row.
  return rows > 0;
}

}  // namespace cashbook

// Returns false when the cash book is inactive or COSTI cannot be opened. Otherwise it returns
// true unless the browse was left with Esc.
bool COST_TAB() {
  ROUTINE("COST_TAB");
  if (!cash_book_active()) return false;
  TableScope scope("COSTI");
  if (!scope.ok()) return false;
  pd::WorkArea& a = db::area();
  const std::string previous_order = SETORDER(1);
  // Today, else the first later day, else the last day but one.
  (void)SEEKIN(Value(Date::today()), 1, true);
  if (a.eof()) {
    GOBOTTOM(1);
    (void)SKIPIN(-1, 1);
  }
  const TbKeyMethods methods = key_methods();
  WinRecord w = WINOPEN(4, 0, MYMAXROW(), MYMAXCOL() - 1,
                        {.title = "TABELLA GIORNI",
                         .frame_colour = "W/GR+,GR+/W,,,B/W",
                         .body_colour = kBodyColour,
                         .two_line_footer = footer_needs_two_lines(methods, 0, MYMAXCOL() - 1)});
  const auto figures = std::make_shared<RowFigures>();
  auto b = TBMAKE(columns(figures), w, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  kTbColours);
  // Called before each row is drawn: the row scans its day anew.
  b->object().row_override = [figures, tagged = b->object().row_override] {
    figures->figures.reset();
    return tagged ? tagged() : std::optional<ColourPairs>();
  };
  TBORDER(*b, 1);
  TBEDITABLE(*b, EDITABLE());
  b->object().set_row_pos(1);
  TBACTIVATE(*b, methods);
  // The key is read before WINCLOSE, which may read further keys.
  const bool kept = con::console().last_key() != key::Esc;
  WINCLOSE(w);
  // The browse's area is reselected so the old order is restored on COSTI itself.
  db::workspace().select(b->area_number());
  SETORDER(previous_order);
  return kept;
}

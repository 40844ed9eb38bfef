// The dental-chart editor: drawing the chart, the column bar and the cells
// of one column, deletion and the read-only view of a quote held elsewhere.
#include "quotes/prev.h"

#include <cstdint>
#include <optional>
#include <string>

#include "datamodel/lockrec.h"
#include "datamodel/lookups.h"
#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/records.h"
#include "lib/get/read.h"
#include "lib/me/editmemo.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/guards.h"
#include "platform/console/picture.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/core/names.h"
#include "quotes/figures.h"
#include "quotes/quote_rows.h"
#include "quotes/video.h"
#include "utilities/crono.h"

using namespace quotes;

namespace {

// This colour pair serves empty cells, the column bar and the chart background.
constexpr const char* kPlain = "W/N,  N/W";
// A slot with no item shows this text; SEEKDATI returns it for such slots.
constexpr const char* kShades = "\xB0\xB0\xB0";
// There are 16 tooth columns plus EXTRAD, each 16 rows deep, so slots run from 1 to 17 * 16 = 272.
constexpr int kColumns = 17;
constexpr int kRows = 16;
constexpr int kBarRow = 13;

// Column i takes label i - 1.
const char* const kColumnLabels[kColumns] = {" 8 ", " 7 ", " 6 ", " 5 ", " 4 ",     " 3 ",
                                             " 2 ", " 1 ", " 1 ", " 2 ", " 3 ",     " 4 ",
                                             " 5 ", " 6 ", " 7 ", " 8 ", " EXTRAD "};

// Case and surrounding spaces are ignored, so " s " picks the S colour. Any state other than N, S
// or F gets kPlain.
std::string state_colour(const std::string& state) {
  const std::string s = platform::core::upper(platform::core::trim(state));
  if (s == "N") return "BG+/N,N/BG+";
  if (s == "S") return "GR+/N,N/GR+";
  if (s == "F") return "R+/N, N/R+";
  return kPlain;
}

// The key concatenates the rif formatted in width 6 with the slot formatted in width 3.
std::string key_of(long rif, long slot) {
  return Number{static_cast<double>(rif), 6, 0}.str() +
         Number{static_cast<double>(slot), 3, 0}.str();
}

// CDAT selected: stands on the item of the slot when there is one.
bool seek_item(long rif, long slot) {
  return SEEKIN(Value(key_of(rif, slot)), 1);
}

// Returns 0 when CINT cannot be selected or is not on a record.
long current_rif() {
  TableScope cint("CINT");
  if (!cint.ok() || !on_record(db::area())) return 0;
  return number(db::area(), "RIF");
}

// What a cell shows.
struct Cell {
  bool item = false;
  std::string code = kShades;
  std::string state;
  long quantity = 0;
};

// CDAT selected and on an item.
Cell cell_of_current(pd::WorkArea& a) {
  return {.item = true,
          .code = shown(field(a, "COD_TAR").as_text()),
          .state = field(a, "STATO").as_text(),
          .quantity = number(a, "NUMERO")};
}

// Each call selects CDAT anew and seeks the slot, so drawing one column costs 16 seeks.
Cell cell_at(long rif, long slot) {
  TableScope cdat("CDAT");
  if (!cdat.ok() || !seek_item(rif, slot)) return {};
  return cell_of_current(db::area());
}

// Column c, row r maps to 16(c - 1) + r. Column 2, row 3 gives 19; column 17, row 16 gives 272.
long slot_of(int column, int row) {
  return 16L * (column - 1) + row;
}

// A cell in its state colour (highlighted when chosen) and, in EXTRAD, its
// quantity.
void draw_cell(int column, int row, const Cell& cell, bool lit) {
  auto& c = con::console();
  // The guard puts back the colour that STATCOL and set_color change below.
  con::ColourGuard keep;
  STATCOL(cell.item ? cell.state : std::string());
  if (!cell.item) c.set_color(kPlain);
  // A chosen cell is written with the enhanced half of the colour pair.
  c.write(cell_row(row), cell_col(column), cell.code, lit ? c.enhanced() : c.standard());
  // Only EXTRAD also shows a two-digit quantity, at screen column 76. An empty slot there shows
  // two shade bytes instead.
  if (column == kColumns) {
    const std::string quantity =
        cell.item ? con::transform(Value(Number{static_cast<double>(cell.quantity), 2, 0}), "99")
                  : std::string("\xB0\xB0");
    c.write(cell_row(row), 76, quantity, c.standard());
  }
}

void draw_bar(int chosen) {
  auto& c = con::console();
  const con::Attr normal = con::color_element(kPlain, 1, c.standard());
  const con::Attr lit = con::color_element(kPlain, 2, c.enhanced());
  for (int i = 1; i <= kColumns; ++i) {
    c.write(kBarRow, cell_col(i), kColumnLabels[i - 1], i == chosen ? lit : normal);
  }
  c.set_cursor(kBarRow, cell_col(chosen));
}

void draw_column(long rif, int column, int chosen) {
  for (int r = 1; r <= kRows; ++r)
    draw_cell(column, r, cell_at(rif, slot_of(column, r)), r == chosen);
  con::console().set_cursor(cell_row(chosen), cell_col(column));
}

// Rows wrap around: 0 becomes 16 and 17 becomes 1.
int wrapped_row(int row) {
  return row < 1 ? kRows : row > kRows ? 1 : row;
}

// Columns wrap around: 0 becomes 17 and 18 becomes 1.
int wrapped_column(int column) {
  return column < 1 ? kColumns : column > kColumns ? 1 : column;
}

// The notes or the therapy plan of the quote, edited under the lock the
// editor holds.
void quote_memo(int k) {
  TableScope cint("CINT");
  if (!cint.ok()) return;
  // AltF7 edits the notes in MEMO; any other key, here AltF8, edits the plan in PIANIFICAZ.
  // Editing is allowed only when EDITABLE is true.
  const bool notes = k == key::AltF7;
  EDITMEMO(13, 9, 22, 74, notes ? "NOTE" : "PIANIFICAZIONE TERAPEUTICA",
           std::string(notes ? "MEMO" : "PIANIFICAZ"), EDITABLE(),
           {.frame_colour = "GR+/W,W/GR+", .body_colour = "N/W,N/BG"});
}

// The column bar and the cells of one column, until Esc.
void edit_chart() {
  auto& c = con::console();
  // in_cells switches between two modes. In bar mode the keys pick a column; in cell mode they
  // pick a row in that column.
  const long rif = chart_session().rif;
  int column = 1;
  int row = 1;
  int last_row = 0;  // no row used yet
  bool in_cells = false;
  const auto open_column = [&](int r) {
    row = r;
    last_row = r;
    in_cells = true;
  };
  const auto back_to_bar = [&] {
    // The current cell is redrawn unlit before leaving, so no highlight stays behind on the chart.
    draw_cell(column, row, cell_at(rif, slot_of(column, row)), false);
    last_row = row;
    in_cells = false;
  };
  for (;;) {
    if (!in_cells) {
      draw_bar(column);
      const int k = c.read_key();
      switch (k) {
        case key::Left:
          column = wrapped_column(column - 1);
          break;
        case key::Right:
          column = wrapped_column(column + 1);
          break;
        case key::Home:
          column = 1;
          break;
        case key::End:
          column = kColumns;
          break;
        case key::Enter:
        case key::PgUp:
        case key::PgDn:
          // With no remembered row, Enter, PgUp and PgDn start at row 1.
          open_column(last_row != 0 ? last_row : 1);
          break;
        case key::Up:
          // Row 8 is the last one above the bar: cell_row gives screen row 11, and the bar is row
          // 13. Row 9 is the first below it, at screen row 15.
          open_column(last_row != 0 ? wrapped_row(last_row - 1) : 8);
          break;
        case key::Down:
          open_column(last_row != 0 ? wrapped_row(last_row + 1) : 9);
          break;
        case key::Esc:
          return;
        case key::AltF7:
        case key::AltF8:
          quote_memo(k);
          open_column(last_row != 0 ? last_row : 1);
          break;
        case key::AltF9:
          CRONO();
          break;
        default:
          break;
      }
      continue;
    }
    // All 16 cells are redrawn on each key, so changes made by EDITDATI or DELDATI show at once.
    draw_column(rif, column, row);
    const int k = c.read_key();
    switch (k) {
      case key::Up:
      case key::Down:
        back_to_bar();
        draw_bar(column);
        // The row steps by one and wraps, and the editor stays in cell mode. For example, Down on
        // row 16 goes to row 1.
        open_column(wrapped_row(row + (k == key::Up ? -1 : 1)));
        break;
      case key::Left:
      case key::Right:
        back_to_bar();
        // The row is kept and the neighbouring column opens; Right on column 17 goes to column 1.
        column = wrapped_column(column + (k == key::Left ? -1 : 1));
        draw_bar(column);
        open_column(row);
        break;
      // Home and End only move the row. The next draw_column then redraws the old cell unlit.
      case key::Home:
        row = 1;
        break;
      case key::End:
        row = kRows;
        break;
      case key::Enter:
        // Without EDITABLE, Enter and Del only call refuse.
        if (!EDITABLE()) {
          refuse();
          break;
        }
        EDITDATI(column, row);
        break;
      case key::Del:
        if (!EDITABLE()) {
          refuse();
          break;
        }
        // The editor returns to the bar only when DELDATI returns true. It does so for any item in
        // state N, whatever LOCKBLKREC gives.
        if (DELDATI(column, row)) back_to_bar();
        break;
      case key::Esc:
        return;
      case key::PgUp:
      case key::PgDn:
        back_to_bar();
        break;
      case key::AltF7:
      case key::AltF8:
        quote_memo(k);
        back_to_bar();
        break;
      case key::AltF9:
        CRONO();
        break;
      default:
        // The first letter of a code chooses its cell and ends the choice.
        if (k > 32 && k < 256) {
          const char wanted = platform::core::upper(static_cast<char>(k));
          for (int r = 1; r <= kRows; ++r) {
            const Cell cell = cell_at(rif, slot_of(column, r));
            if (cell.item && !cell.code.empty() && platform::core::upper(cell.code[0]) == wanted) {
              // The old cell is unlit here, because back_to_bar redraws only the new row.
              draw_cell(column, row, cell_at(rif, slot_of(column, row)), false);
              row = r;
              back_to_bar();
              break;
            }
          }
        }
        break;
    }
  }
}

// A quote held by another workstation: the chart is drawn again after each
// key and every 30 seconds, so its changes show.
void view_chart() {
  auto& c = con::console();
  for (;;) {
    // read_key returns 0 when 30 seconds pass without a key. That case redraws without a beep,
    // while any other key beeps and then redraws.
    const int k = c.read_key(30);
    if (k == key::Esc || k == key::F10) return;
    if (k != 0) BEEP();
    DISPALLDATI();
  }
}

// Draws the items of the quote in their cells; false when the walk must
// start again (a duplicate was moved).
bool draw_items(long rif, bool move_duplicates, bool& stopped) {
  pd::WorkArea& a = db::area();
  SEEKIN(Value(Number{static_cast<double>(rif), 6, 0}.str()), {}, true);
  long previous = -1;
  // The walk covers only the items whose RIF equals rif. A record whose IDX equals the previous
  // record's IDX is a duplicate of that slot, and only the first one is drawn.
  while (on_record(a) && number(a, "RIF") == rif) {
    if (INTERRUZIONE()) {
      stopped = true;
      // An interruption returns true, so DISPALLDATI stops drawing.
      return true;
    }
    const long idx = number(a, "IDX");
    if (idx == previous) {
      if (move_duplicates) {
        ALERT("Attenzione: Trovata operazione DOPPIA;" + shown(field(a, "COD_TAR").as_text()) +
              " IDX:" + Number{static_cast<double>(idx), 3, 0}.str() +
              ";visualizzata solo la prima!");
        // After a move the order has changed, so false makes DISPALLDATI start the walk again.
        if (RIMPIAZZA(idx)) return false;
      }
    } else if (idx >= 1 && idx <= kColumns * kRows) {
      // IDX 19 gives column 18 / 16 + 1 = 2 and row 19 - 16 = 3; IDX 272 gives column 17, row 16.
      // IDX values outside 1 to 272 are skipped.
      const int column = static_cast<int>((idx - 1) / kRows) + 1;
      draw_cell(column, static_cast<int>(idx - kRows * (column - 1)), cell_of_current(a), false);
    }
    previous = idx;
    if (!a.skip(1).ok()) break;
  }
  return true;
}

// Puts back what the last drawing covered.
void close_drawing() {
  std::vector<WinRecord>& drawn = chart_session().drawn;
  // Windows are closed newest first, because later ones were opened over earlier ones.
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) WINCLOSE(*it);
  drawn.clear();
}

}  // namespace

namespace quotes {

ChartSession& chart_session() {
  // One session is shared by all the chart routines, and PREV resets it on entry.
  static ChartSession session;
  return session;
}

int cell_row(int row) {
  // Rows 1 to 8 map to screen rows 4 to 11 and rows 9 to 16 to screen rows 15 to 22. That leaves
  // rows 12 to 14 around the bar.
  return row <= 8 ? row + 3 : row + 6;
}

int cell_col(int column) {
  // Each column is 4 characters wide: column 1 maps to screen column 6, column 17 to screen column
  // 70.
  return 4 * column + 2;
}

}  // namespace quotes

// When row, col and text are all given, it writes the text in the state colour and restores the
// previous colour. Otherwise it only sets the state colour and leaves it in place. Either way it
// returns the console colour as it stands on return.
std::string STATCOL(const std::string& state, std::optional<int> row, std::optional<int> col,
                    std::optional<std::string> text) {
  ROUTINE("STATCOL");
  auto& c = con::console();
  const std::string colour = state_colour(state);
  if (row && col && text) {
    // A text that starts with the shade byte is an empty cell and is drawn in kPlain, whatever its
    // state.
    const bool empty_cell = !text->empty() && static_cast<unsigned char>((*text)[0]) == 0xB0;
    const std::string previous = c.set_color(empty_cell ? kPlain : colour);
    c.write(*row, *col, *text, c.standard());
    c.set_color(previous);
    return c.color();
  }
  c.set_color(colour);
  return c.color();
}

// Returns the COD_TAR of the item in one slot of the current CINT quote, or kShades when the slot
// is empty.
std::string SEEKDATI(long slot) {
  ROUTINE("SEEKDATI");
  const long rif = current_rif();
  TableScope cdat("CDAT");
  if (!cdat.ok() || !seek_item(rif, slot)) return kShades;
  return field(db::area(), "COD_TAR").as_text();
}

void DISPALLDATI() {
  ROUTINE("DISPALLDATI");
  auto& c = con::console();
  ChartSession& s = chart_session();
  con::ColourGuard keep_colour;
  c.set_color(kPlain);
  close_drawing();
  // The windows opened here go into session.drawn, so the next drawing or close_drawing can close
  // them.
  s.drawn.push_back(VIDEO(1));
  // Rows 1 and 2 are the editor's: nothing of the screen underneath stays.
  c.fill({1, 0, 2, c.max_col()}, ' ', c.standard());
  s.drawn.push_back(TITOLO(s.holds_quote
                               ? "GESTIONE PREVENTIVO/CARTELLA"
                               : "VISUALIZZAZIONE PREVENTIVO/CARTELLA - IN USO DA ALTRO UTENTE"));
  // The legend shows each state in its own colour on row 24.
  STATCOL("N", 24, 4, "Nuovo");
  STATCOL("S", 24, 11, "Sospeso");
  STATCOL("F", 24, 20, "Finito");
  c.say(24, 27, "Alt+F9 Crono");
  c.say(24, 42, "Alt+F7 Note");
  c.say(24, 55, "Alt+F8 Pianificazione");

  const PatientRecord p = DCCLI(s.crif);
  const QuoteRecord q = DCINT(s.rif);
  std::string line = trimmed(p.cognome) + " " + trimmed(p.nome) + " " + q.dpreve.text() +
                     "  OPERATORE:" + trimmed(DCOPE(q.cod_ope).descr);
  line = shown(line.substr(0, 78));
  // The line is cut to 78 characters and then to the console width less the 5 columns before it.
  c.say(2, 5, line.substr(0, static_cast<std::size_t>(std::max(0, c.cols() - 5))), "R+/N, N/R");

  TableScope cdat("CDAT");
  if (!cdat.ok()) return;
  // The walk uses the same order as seek_item.
  db::OrderScope order(db::area(), 1);
  start_long_job();
  // Duplicates are moved only while this workstation holds the quote and editing is allowed;
  // otherwise only the first one shows.
  const bool moves = s.holds_quote && EDITABLE();
  bool stopped = false;
  // Each move restarts the walk from the quote's first item. The loop ends once a walk finishes or
  // is interrupted.
  while (!draw_items(s.rif, moves, stopped)) {
  }
}

// Moves the current CDAT record from slot to slot + 1 and marks its note. On success it returns
// true and the record's lock state is as it was before the call.
bool RIMPIAZZA(long slot) {
  ROUTINE("RIMPIAZZA");
  const long target = slot + 1;
  // Never out of the chart, nor from the last line of a jaw to the next
  // tooth.
  if (target >= kColumns * kRows || (slot <= 256 && slot % 8 == 0)) return false;
  TableScope cdat("CDAT");
  if (!cdat.ok()) return false;
  pd::WorkArea& a = db::area();
  const std::optional<std::uint32_t> recno = on_record(a);
  if (!recno) return false;
  const bool held = a.is_locked(*recno);
  // The record is locked here only when it is not held already, and release undoes only that lock.
  if (!held && !REC_LOCK(1)) {
    ALERT("Non possibile rimpiazzare il record");
    return false;
  }
  const auto release = [&] {
    if (!held) (void)db::unlock_record(a, *recno);
  };
  (void)a.go_to(*recno);
  // After going back to the record it is checked again. It must not be deleted, must still belong
  // to the chart's quote and must still sit in slot.
  if (a.deleted() || number(a, "RIF") != chart_session().rif || number(a, "IDX") != slot) {
    release();
    ALERT("Non possibile rimpiazzare il record");
    return false;
  }
  ALERT("Rimpiazzato: Vedi annotazioni!");
  std::string note = trimmed(field(a, "ANNOTAZIO").as_text());
  // The note is padded with '*' to 50 characters, or cut to 50: "ABC" becomes "ABC" followed by 47
  // stars.
  note.resize(50, '*');
  // The steps run in order, and the first failure skips the rest, the commit included.
  const bool written = a.put("IDX", Value(Number{static_cast<double>(target), 3, 0})).ok() &&
                       a.put("ANNOTAZIO", Value(note)).ok() && a.commit().ok();
  release();
  if (!written) {
    ALERT("Non possibile rimpiazzare il record");
    return false;
  }
  ALERT("RIMPIAZZATO");
  return true;
}

// Deletes only an item whose state is N. It returns false when the slot has no item or the state
// is anything else.
bool DELDATI(int column, int row) {
  ROUTINE("DELDATI");
  const long rif = chart_session().rif;
  TableScope cdat("CDAT");
  if (!cdat.ok() || !seek_item(rif, slot_of(column, row))) return false;
  const std::string state =
      platform::core::upper(platform::core::trim(field(db::area(), "STATO").as_text()));
  if (state != "N") {
    ALERT("ERRORE Cancellabile solo se stato=N");
    return false;
  }
  if (LOCKBLKREC(0)) ALERT("CANCELLATO");
  return true;
}

// Opens the chart of the current CINT quote, to edit it when the lock is held or can be taken, or
// to view it otherwise. On leaving it puts back the screen, the read setting, its own lock, the
// work area and the record. It always returns true.
bool PREV() {
  ROUTINE("PREV");
  auto& c = con::console();
  con::ColourGuard keep_colour;
  c.set_color(kPlain);
  const int entry_area = db::workspace().current_number();
  pd::WorkArea& area = db::area();
  const std::uint32_t entry_record = area.recno();

  ChartSession& s = chart_session();
  // The session is cleared, so nothing from an earlier quote remains.
  s = {};
  std::optional<std::uint32_t> quote;
  bool taken = false;
  {
    TableScope cint("CINT");
    if (!cint.ok()) return true;
    pd::WorkArea& q = db::area();
    quote = on_record(q);
    if (!quote) return true;
    s.rif = number(q, "RIF");
    s.crif = number(q, "CRIF");
    s.quote_ope = field(q, "COD_OPE").as_text();
    const bool held = q.is_locked(*quote);
    // taken is true only for a lock obtained in this call; it is the only lock this call releases.
    taken = !held && REC_LOCK(1);
    s.holds_quote = held || taken;
  }
  s.arif = DCCLI(s.crif).arif;
  if (!s.holds_quote) ALERT("Impossibile modificare il preventivo: in uso da altro utente");
  const QuoteInvoiceTotals invoices = CFATINFO(s.rif);
  if (invoices.settled) {
    BEEP();
    BEEP();
    ALERT("Per questa cartella di:" + shown(DCCLI(s.crif).nominativo) +
          ";GIA' EMESSA FATTURA A SALDO IN DATA: " + invoices.settlement_date.text());
  }
  // The whole screen is saved here and restored after the editor closes.
  const con::SavedRect screen = c.save({0, 0, c.max_row(), c.max_col()});
  // Up on a form's first field and Down on its last end it, while the
  // editor is open.
  const bool exit_on_arrows = lib::get::read_settings().exit_on_arrows;
  lib::get::read_settings().exit_on_arrows = true;
  {
    TableScope cint("CINT");
    DISPALLDATI();
    if (s.holds_quote) {
      edit_chart();
    } else {
      view_chart();
    }
  }
  // The saved setting is restored before the screen is.
  lib::get::read_settings().exit_on_arrows = exit_on_arrows;
  close_drawing();
  c.restore(screen);
  if (taken) {
    TableScope cint("CINT");
    (void)db::unlock_record(db::area(), *quote);
  }
  db::workspace().select(entry_area);
  // The entry record is restored only when the area is open and has moved away from it.
  if (area.is_open() && area.recno() != entry_record) (void)area.go_to(entry_record);
  s.holds_quote = false;
  return true;
}

/*
 * Draws one of two full-screen layouts, a treatment chart or a monthly statistics grid, into a
 * saved screen area. VIDEO saves the whole screen as a window, gives it one colour set and blanks
 * the border rows and columns. For n 1 it also clears the interior and draws the chart; for n 2 it
 * draws the statistics. It hands the window back for the caller to close. Box-drawing text is
 * written in UTF-8 and converted to CP437 before it reaches WINSAY.
 */
#include "quotes/video.h"

#include <array>
#include <string>
#include <utility>

#include "datamodel/tablescope.h"
#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"

namespace {

namespace con = platform::console;
using platform::core::utf8_to_cp437;

// One colour string, used for the frame, the body and the attribute of every border fill.
constexpr char kColours[] = "W/N,N/W,,,W+/N";

// The treatment-line labels of the settings record, three characters each,
// blank when there is no settings record.
std::array<std::string, 8> line_labels() {
  std::array<std::string, 8> labels;
  labels.fill("   ");
  const SettingsRecord csetup;
  if (!csetup.found()) return labels;
  auto& a = csetup.area();
  for (int i = 0; i < 8; ++i) {
    auto v = a.get("CC" + std::to_string(i + 1));
    std::string text = v.ok() ? v.take().as_text() : std::string();
    // Control bytes of the table never reach the screen.
    text = platform::core::blank_controls(std::move(text));
    // Pads or cuts each label to exactly three characters ("AB" becomes "AB ", "ABCD" becomes
    // "ABC"), so the cell run starts in the same column on every row. A field that cannot be read
    // yields three blanks.
    text.resize(3, ' ');
    labels[static_cast<std::size_t>(i)] = text;
  }
  return labels;
}

void say(const WinRecord& w, int row, int col, const char* utf8) {
  // Only literal text goes through here. Table labels are joined to already-converted cells and
  // passed to WINSAY as they are.
  WINSAY(w, row, col, platform::core::Value(utf8_to_cp437(utf8)));
}

void chart(const WinRecord& w) {
  const std::array<std::string, 8> labels = line_labels();
  const std::string cells =
      utf8_to_cp437(" │░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░│░░░│░░░│░░░│░░░│░░░│░░░│░░░║░░░ * ░░│");
  say(w, 3, 1, "    ┌───┬───┬───┬───┬───┬───┬───┬───╥───┬───┬───┬───┬───┬───┬───┬───╥────────┐");
  for (int i = 0; i < 8; ++i) {
    // Upper half CC1..CC8 downwards, lower half mirrored CC8..CC1.
    const std::string& label = labels[static_cast<std::size_t>(i)];
    // i = 0 writes rows 4 and 22 with the CC1 label, and i = 7 writes rows 11 and 15 with CC8.
    // Rows 12 to 14 are left for the tooth-number axis.
    WINSAY(w, 4 + i, 1, platform::core::Value(label + cells));
    WINSAY(w, 22 - i, 1, platform::core::Value(label + cells));
  }
  say(w, 12, 1, "    ├───┼───┼───┼───┼───┼───┼───┼───╫───┼───┼───┼───┼───┼───┼───┼───╫────────┤");
  say(w, 13, 1, "    │ 8 │ 7 │ 6 │ 5 │ 4 │ 3 │ 2 │ 1 ║ 1 │ 2 │ 3 │ 4 │ 5 │ 6 │ 7 │ 8 ║ EXTRAD │");
  say(w, 14, 1, "    ├───┼───┼───┼───┼───┼───┼───┼───╫───┼───┼───┼───┼───┼───┼───┼───╫────────┤");
  say(w, 23, 1, "    └───┴───┴───┴───┴───┴───┴───┴───╨───┴───┴───┴───┴───┴───┴───┴───╨────────┘");
  // Blanks row 24, 80 columns wide, under the bottom frame.
  WINSAY(w, 24, 1, platform::core::Value(std::string(80, ' ')));
}

void statistics(const WinRecord& w) {
  // Every name is nine characters wide, so each month row lines up with the header.
  static const char* const kMonths[] = {"GENNAIO  ", "FEBBRAIO ", "MARZO    ", "APRILE   ",
                                        "MAGGIO   ", "GIUGNO   ", "LUGLIO   ", "AGOSTO   ",
                                        "SETTEMBRE", "OTTOBRE  ", "NOVEMBRE ", "DICEMBRE "};
  say(w, 1, 0, "           ┌───────────────────────────────────────────────────────────╥──────┐");
  say(w, 2, 0, "  ANNO     │ PRESTAZIONI RELATIVE A PREVENTIVI FINITI e/o INIZIATI     ║  N°  │");
  say(w, 3, 0, "  ░░░░     ├───────────────────┬───────────────────╥───────────────────╢PREVEN│");
  say(w, 4, 0, "           │      SOSPESE   N. │       FINITE   N. ║ FATT.GLOBALE   N. ║EMESSI│");
  say(w, 5, 0, "┌──────────┼───────────────────┼───────────────────╫───────────────────╫──────┤");
  const std::string tail =
      utf8_to_cp437("│░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │");
  for (int m = 0; m < 12; ++m) {
    // Months fill rows 6 to 17; row 18 closes the grid.
    WINSAY(w, 6 + m, 0, platform::core::Value(utf8_to_cp437("│ ") + kMonths[m] + tail));
  }
  say(w, 18, 0, "└──────────┼───────────────────┼───────────────────╫───────────────────╫──────┤");
  say(w, 19, 0, "  TOTALE   │░,░░░,░░░,░░░ ░░░░ │░,░░░,░░░,░░░ ░░░░ ║░,░░░,░░░,░░░ ░░░░ ║ ░░░░ │");
  say(w, 20, 0, "           └───────────────────┴───────────────────╨───────────────────╨──────┘");
  say(w, 21, 0, "           ┌───────────────────────────────────────────────────────────┐       ");
  say(w, 22, 0, "           │░,░░░,░░░,░░░ ░░░░ voci    in ░░░ preventivi INIZIATI      │       ");
  say(w, 23, 0, "           │░,░░░,░░░,░░░ ░░░░ voci    in ░░░ preventivi NON INIZIATI  │       ");
  say(w, 24, 0, "           └───────────────────────────────────────────────────────────┘       ");
}

}  // namespace

WinRecord VIDEO(int n) {
  ROUTINE("VIDEO");
  const int bottom = MYMAXROW();
  const int right = MYMAXCOL() - 1;
  // A saved area rather than WINOPEN: the interior is drawn over, not cleared.
  WinRecord w = WINSAVE(0, 0, bottom, right);
  // Frame and body take the same colours as the border fills below, so the saved area looks
  // uniform.
  w.frame_colour = kColours;
  w.body_colour = kColours;
  const con::Attr a = con::console().attr_of(kColours);
  // The top row, bottom row, left column and right column are blanked in that order, leaving the
  // interior as the screen had it.
  con::console().fill({0, 0, 0, right}, ' ', a);
  con::console().fill({bottom, 0, bottom, right}, ' ', a);
  con::console().fill({0, 0, bottom, 0}, ' ', a);
  con::console().fill({0, right, bottom, right}, ' ', a);
  // Any n other than 1 or 2 returns the window with only its border blanked.
  if (n == 1) {
    // The chart is drawn for 80 columns and 25 rows: on a larger screen
    // nothing of the screen underneath stays beside or below it. Rows 1-2
    // are the chart editor's title.
    if (bottom > 3 && right > 1) con::console().fill({3, 1, bottom - 1, right - 1}, ' ', a);
    chart(w);
  }
  if (n == 2) statistics(w);
  return w;
}

/*
 * Tests queue keys, clicks, resizes and screen checks on the ConsoleTest script, then call modal,
 * which reads them and returns the chosen id or 0. Fixture actions record their ids in `ran`, so
 * each test checks both the return value and which action ran. Colour checks map each screen cell
 * to a legend letter.
 */
#include "lib/omenu/omenu.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"
#include "platform/core/cp437.h"

namespace {

using platform::console::ConsoleTest;
using platform::console::ScreenExpect;
namespace key = platform::console::key;

class Menu : public ConsoleTest {
 protected:
  Menu() {
    // Each action appends its own id to `ran`, which keeps the order of the calls.
    const auto run = [this](int id) { return [this, id] { ran.push_back(id); }; };
    // Apri's separator flag yields six entries: Apri, a line, Chiudi, the disabled Disabilitata,
    // and two Stampa entries that share the hot key S.
    NEWPOPUP(bar, "&File", TopBar::kDefaultColours,
             {{.caption = "&Apri",
               .action = run(11),
               .message = "Apri un file",
               .id = 11,
               .separator = true},
              {.caption = "&Chiudi", .action = run(12), .message = "Chiudi il file", .id = 12},
              {.caption = "&Disabilitata", .action = run(13), .id = 13, .enabled = false},
              {.caption = "&Stampa uno", .action = run(14), .id = 14},
              {.caption = "&Stampa due", .action = run(15), .id = 15}});
    NEWPOPUP(bar, "&Utilità"_cp, TopBar::kDefaultColours, {});
    NEWPOPUP(bar, "&Exit", TopBar::kDefaultColours,
             {{.caption = "e&Xit",
               .action = run(1),
               .shortcut = key::AltX,
               .message = "Fine lavoro",
               .id = 1}});
  }
  TopBar bar;
  std::vector<int> ran;
};

TEST(MenuBuild, SeparatorFlagAddsALineEntry) {
  TopBar bar;
  NEWPOPUP(bar, "&A", TopBar::kDefaultColours,
           {{.caption = "&Uno", .id = 1, .separator = true}, {.caption = "&Due", .id = 2}});
  ASSERT_EQ(bar.popups().size(), 1u);
  const auto& entries = bar.popups()[0].entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_FALSE(entries[0].is_separator);
  EXPECT_TRUE(entries[1].is_separator);
  EXPECT_EQ(entries[2].id, 2);
  EXPECT_EQ(menu_hot_key("statistica ~Annuale"), 0);
  EXPECT_EQ(menu_hot_key("e&Xit"), 'X');
  EXPECT_EQ(menu_caption_text("pa&Zienti"), "paZienti");
}

// The selected caption's hot key uses element 4, which equals element 2 in the default colours, so
// " File " is six 'r' cells; Disabilitata is drawn without a hot key.
TEST_F(Menu, AltLetterOpensAPullDownAndALetterChoosesAnEntry) {
  // Text under the coming frame must reappear once the pull-down closes.
  con().write(3, 5, "sfondo", con().standard());
  script()
      .key(key::AltF)
      .expect(ScreenExpect{.text = R"(
 File  Utilità  Exit
┌──────────────┐
│ Apri         │
├──────────────┤
│ Chiudi       │
│ Disabilitata │
│ Stampa uno   │
│ Stampa due   │
└──────────────┘)",
                           .colors = R"(
rrrrrrnhnnnnnnnnhnnnnn
nnnnnnnnnnnnnnnn
nrrrrrrrrrrrrrrn
nnnnnnnnnnnnnnnn
nnhnnnnnnnnnnnnn
nddddddddddddddn)",
                           .legend = {{'n', "N/BG"}, {'r', "W/R"}, {'h', "R/BG"}, {'d', "N+/BG"}}})
      .expect(ScreenExpect{
          .text = "Apri un file", .colors = "mmmmmmmmmmmm", .legend = {{'m', "R/N"}}, .top = 24})
      .key('c');
  // Only one enabled entry matches 'c', so Chiudi is chosen at once rather than highlighted.
  EXPECT_EQ(bar.modal(), 12);
  EXPECT_EQ(ran, std::vector<int>{12});
  // The pull-down and the message are gone, the bar stays.
  expect_screen(ScreenExpect{.text = " File  Utilità  Exit\n\n\n     sfondo"});
  expect_screen(ScreenExpect{.text = "", .top = 24});
}

TEST_F(Menu, ArrowsSkipLinesAndDisabledEntriesAndSharedLettersMoveAmongThem) {
  script().keys({key::AltF, key::Down, key::Down, key::Enter});
  EXPECT_EQ(bar.modal(), 14);  // Apri -> Chiudi -> (line, disabled skipped) Stampa uno
  script().keys({key::AltF, key::Up, key::Enter});
  EXPECT_EQ(bar.modal(), 15);  // wraps to the last
  // Each 's' moves to the next match after the highlight: from Apri (0) to Stampa uno (4), then to
  // Stampa due (5).
  script().keys({key::AltF, 's', 's', key::Enter});
  EXPECT_EQ(bar.modal(), 15);
  // Disabilitata is not selectable, so 'd' matches nothing and Enter takes Apri.
  script().keys({key::AltF, 'd', key::Enter});
  EXPECT_EQ(bar.modal(), 11);  // a disabled entry is not chosen by its letter
  EXPECT_EQ(ran, (std::vector<int>{14, 15, 15, 11}));
}

// Utilità's empty frame is its caption plus two wide inside, and only two rows tall.
TEST_F(Menu, LeftAndRightMoveAcrossPullDownsAndAnEmptyOneOpensEmpty) {
  script()
      .keys({key::AltF, key::Right})
      .expect(ScreenExpect{.text = R"(
 File  Utilità  Exit
      ┌─────────┐
      └─────────┘)"})
      .keys({key::Right, key::Enter});
  EXPECT_EQ(bar.modal(), 1);
}

TEST_F(Menu, ShortcutChoosesFromTheBarAndEscClosesThenLeaves) {
  script().key(key::AltX);
  EXPECT_EQ(bar.modal(), 1);
  // The first Esc closes Utilità; the second, with nothing open, leaves the menu.
  script().keys({key::AltU, key::Esc}).expect(" File  Utilità  Exit\n").key(key::Esc);
  EXPECT_EQ(bar.modal(), 0);
  script().keys({key::AltF, key::Down}).key(key::AltX);
  EXPECT_EQ(bar.modal(), 1);  // a shortcut works with a pull-down open
  EXPECT_EQ(ran, (std::vector<int>{1, 1}));
}

TEST_F(Menu, MouseOpensPullDownsAndChoosesEntries) {
  // The captions span columns 0-5, 6-14 and 15-20; with File's frame top at row 1, row 4 is entry
  // 2, Chiudi.
  script().click(0, 2).click(4, 3);
  EXPECT_EQ(bar.modal(), 12);
  // Row 10 lies outside any frame, so that click closes Utilità; row 2 inside Exit's frame is
  // eXit.
  script().click(0, 8).click(10, 40).click(0, 17).click(2, 17);
  EXPECT_EQ(bar.modal(), 1);
}

TEST_F(Menu, AfterAResizeTheMessageLineIsTheNewLastRow) {
  struct Case {
    int rows, cols;
  } cases[] = {{30, 100}, {25, 80}};
  con().write(24, 0, "piede", con().standard());
  for (const Case& c : cases) {
    const int last = c.rows - 1;
    // The wait outlasts the 0.1-second size check, so modal reopens the pull-down with Chiudi
    // still highlighted.
    script()
        .keys({key::AltF, key::Down})
        .resize(c.rows, c.cols)
        .wait_ms(500)
        .expect(ScreenExpect{.text = "Chiudi il file",
                             .colors = std::string(static_cast<std::size_t>(c.cols), 'm'),
                             .legend = {{'m', "R/N"}},
                             .top = last})
        // The bar stretches to the new last column.
        .expect(ScreenExpect{
            .text = " ", .colors = "n", .legend = {{'n', "N/BG"}}, .left = c.cols - 1, .width = 1})
        .keys({key::Esc, key::Esc});
    EXPECT_EQ(bar.modal(), 0) << c.rows;
    // What lay under the message line is back, and the new last row is clear.
    expect_screen(ScreenExpect{.text = "piede", .top = 24, .width = 5});
    if (last != 24) expect_screen(ScreenExpect{.text = "", .top = last});
  }
}

TEST_F(Menu, TheBarTakesNewColours) {
  bar.set_colours("r/bg,w/r,n/bg,w/r,n+/bg,n/bg");
  bar.display();
  // Element 1 (R/BG) now colours the bar, and element 3 (N/BG) the hot key F.
  expect_screen(ScreenExpect{
      .text = " File ", .colors = "rbrrrr", .legend = {{'r', "R/BG"}, {'b', "N/BG"}}, .width = 6});
}

}  // namespace

namespace {

// On a 25-row screen the frame spans rows 1 to 23 and shows 21 entries, so voce 21 sits on row 22.
TEST_F(ConsoleTest, APullDownTallerThanTheScreenScrollsWithTheHighlight) {
  TopBar tall;
  std::vector<PopupItem> items;
  for (int i = 1; i <= 30; ++i)
    items.push_back(
        {.caption = "voce " + std::to_string(i), .message = "voce " + std::to_string(i), .id = i});
  // Up wraps to voce 30 and sets the window's first entry to 29-21+1 = 9, so voce 10 heads the
  // window.
  NEWPOPUP(tall, "&Lunga", TopBar::kDefaultColours, items);
  // The frame stops above the message line; the last entry is reached by
  // going up from the first, and the window follows it.
  script()
      .key(key::AltL)
      .expect(ScreenExpect{.text = "│ voce 21 │\n└────────↓┘", .top = 22, .width = 11})
      .key(key::Up)
      .expect(ScreenExpect{.text = "┌────────↑┐\n│ voce 10 │", .top = 1, .width = 11})
      .expect(ScreenExpect{.text = "│ voce 30 │\n└─────────┘\nvoce 30", .top = 22, .width = 11})
      .key(key::Enter);
  EXPECT_EQ(tall.modal(), 30);
  // A click on the window's first row chooses the entry shown there.
  script().key(key::AltL).key(key::Up).click(2, 3);
  // A new modal starts the window at the top again; after Up, row 2 is entry 2-1-1+9 = 9, which is
  // id 10.
  EXPECT_EQ(tall.modal(), 10);
}

}  // namespace

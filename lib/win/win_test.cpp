/*
 * Tests of the window library on a headless console. Each test opens windows, checks the cells,
 * attributes or text on screen, and closes them, usually expecting the earlier screen back.
 * Interactive calls (pause, wait, paged push, break test, warning, flash) run against a script of
 * keys and expected screens. A manual clock measures their waits without real time passing. The
 * fixture can paint a screen where every cell differs and snapshot it, so a restore can be
 * compared cell by cell.
 */
#include "lib/win/win.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"
#include "platform/core/cp437.h"
#include "platform/core/program_exit.h"

namespace {

using platform::console::Attr;
using platform::console::Cell;
using platform::console::ConsoleTest;
using platform::console::ScreenExpect;
namespace key = platform::console::key;

// Fixture over ConsoleTest whose helpers read the console's screen through con().
class Win : public ConsoleTest {
 protected:
  // Every cell different in character or colour, so a wrong restore shows.
  void paint_distinct_cells() {
    auto& s = con().screen();
    for (int r = 0; r < s.rows(); ++r) {
      for (int c = 0; c < s.cols(); ++c) {
        // For example, cell (1,0) gets '!' + 7, which is '(', with Attr(1, 3). Characters cycle
        // through 90 values starting at '!'.
        s.set(r, c,
              Cell{static_cast<unsigned char>('!' + (r * 7 + c) % 90),
                   Attr((r + c) % 16, (r * 3 + c) % 8)});
      }
    }
  }
  // Snapshot in row-major order, so cell (r,c) sits at r * cols + c. The tests index it as r * 80
  // + c, relying on the default 80 columns.
  std::vector<Cell> cells() const {
    std::vector<Cell> out;
    // The cast lets this const helper reach con().
    const auto& s = const_cast<Win*>(this)->con().screen();
    for (int r = 0; r < s.rows(); ++r) {
      for (int c = 0; c < s.cols(); ++c) out.push_back(s.at(r, c));
    }
    return out;
  }
  Attr attr(int row, int col) { return con().screen().at(row, col).attr; }
  // Text of row r from column 0 to 79. The expectations below compare it without trailing blanks,
  // for example an empty row 24 reads as "".
  std::string row(int r) { return platform::console::screen_text(con().screen(), {r, 0, r, 79}); }
};

// The window spans rows 5-10 and columns 10-30. Its shadow takes the row below (11) from left+2 to
// right+2, and the two columns past the right border from top+1. Only attributes change there, to
// byte 8.
TEST_F(Win, ShadowedWindowGivesBackTheExactScreenOnClose) {
  paint_distinct_cells();
  const std::vector<Cell> before = cells();
  // Taken before opening, so the shadowed character can be compared with the one that was there.
  const Cell below_strip_end = con().screen().at(11, 32);
  WinRecord w = WINOPEN(5, 10, 10, 30, {.title = "Prova", .shadow = true});
  // Shadow: bottom strip row 11 from column 12 to 32, right strip columns 31-32.
  EXPECT_EQ(attr(11, 12), Attr::from_byte(8));
  EXPECT_EQ(attr(11, 32), Attr::from_byte(8));
  EXPECT_EQ(attr(6, 31), Attr::from_byte(8));
  EXPECT_EQ(attr(5, 31), before[5 * 80 + 31].attr);  // the strip starts one row down
  EXPECT_EQ(attr(11, 11), before[11 * 80 + 11].attr);
  EXPECT_EQ(con().screen().at(11, 32).ch, below_strip_end.ch);  // characters stay
  WINCLOSE(w);
  EXPECT_EQ(cells(), before);
}

// Closing goes through the record. A copy of an already closed record, or the closed record
// itself, must restore nothing, or it would wipe text written afterwards.
TEST_F(Win, NestedWindowsCloseInReverseOrderAndASecondCloseRestoresNothing) {
  paint_distinct_cells();
  const std::vector<Cell> before = cells();
  WinRecord outer = WINOPEN(2, 2, 20, 60, {.shadow = true});
  const std::vector<Cell> with_outer = cells();
  WinRecord inner = WINOPEN(5, 30, 15, 76, {.title = "Interna", .shadow = true});
  // Copied before closing, so it still holds the saved screen.
  const WinRecord copy = inner;
  WINCLOSE(inner);
  EXPECT_EQ(cells(), with_outer);
  WINSAY(outer, 1, 1, "scritto dopo");
  const std::vector<Cell> after_write = cells();
  WINCLOSE(copy);  // already closed: must not paint the old screen back
  WINCLOSE(inner);
  EXPECT_EQ(cells(), after_write);
  WINCLOSE(outer);
  EXPECT_EQ(cells(), before);
}

// In debug builds closing out of order must abort with a message containing "reverse order".
// Without debug checks the block just runs.
TEST_F(Win, ClosingAnOlderWindowFirstIsCaughtInDebugBuilds) {
  EXPECT_DEBUG_DEATH(
      {
        WinRecord older = WINOPEN(2, 2, 10, 40);
        WinRecord newer = WINOPEN(4, 4, 8, 30);
        WINCLOSE(older);
        WINCLOSE(newer);
      },
      "reverse order");
}

// The shadow is kept at bottom 23 or right 78 and dropped at bottom 24 or right 79. The bottom and
// right strips are present or absent together.
TEST_F(Win, NoShadowWhereItWouldLeaveTheScreen) {
  struct Case {
    int bottom, right;
    bool shadow;
  } cases[] = {{23, 50, true}, {24, 50, false}, {10, 78, true}, {10, 79, false}};
  for (const Case& c : cases) {
    WinRecord w = WINOPEN(5, 10, c.bottom, c.right, {.shadow = true});
    EXPECT_EQ(!w.shadow_bottom.empty(), c.shadow) << c.bottom << "," << c.right;
    EXPECT_EQ(!w.shadow_right.empty(), c.shadow) << c.bottom << "," << c.right;
    WINCLOSE(w);
  }
}

// With no colours given, the frame takes the inverse of the current colour and the body the
// current one. A frame colour alone gives a body with each half's pair swapped: "GR+/W,W/GR+"
// becomes "W/GR+,GR+/W".
TEST_F(Win, ColoursDefaultFromTheCurrentColourOrTheFrameColour) {
  con().set_color("W/B,N/W");
  WinRecord plain = WINOPEN(2, 2, 6, 20);
  EXPECT_EQ(attr(2, 2),
            Attr(platform::console::kBlue, platform::console::kWhite));  // frame: inverse
  EXPECT_EQ(attr(3, 3),
            Attr(platform::console::kWhite, platform::console::kBlue));  // body: current
  WINCLOSE(plain);

  WinRecord framed = WINOPEN(2, 2, 6, 20, {.frame_colour = "GR+/W,W/GR+"});
  EXPECT_EQ(framed.body_colour, "W/GR+,GR+/W");
  EXPECT_EQ(attr(2, 2), con().attr_of("GR+/W"));
  EXPECT_EQ(attr(3, 3), con().attr_of("W/GR+"));
  WINCLOSE(framed);

  WinRecord body_only = WINOPEN(2, 2, 6, 20, {.body_colour = "N/G"});
  EXPECT_EQ(body_only.frame_colour, "");
  EXPECT_EQ(attr(2, 2), con().attr_of("N/G"));  // frame drawn in the colour current at opening
  WINCLOSE(body_only);
  // Only the first two pairs are compared.
  EXPECT_EQ(con().color().substr(0, 7), "W/B,N/W");  // the colour in force is given back
}

// The box string may carry a ninth fill character. A blank or "\xDB" leaves the body blank, while
// "\xB0" fills it. Either way w.box keeps just the border set.
TEST_F(Win, NinthBoxCharacterFillsUnlessBlankOrFullBlock) {
  const std::string single(platform::console::kBoxSingle);
  struct Case {
    std::string fill;
    char want;
  } cases[] = {{" ", ' '}, {"\xDB", ' '}, {"\xB0", '\xB0'}};
  for (const Case& c : cases) {
    WinRecord w = WINOPEN(3, 3, 6, 12, {.box = single + c.fill});
    // Cell (4,5) is inside the body.
    EXPECT_EQ(con().screen().at(4, 5).ch, static_cast<unsigned char>(c.want));
    EXPECT_EQ(w.box, single);
    WINCLOSE(w);
  }
}

// The window covers rows 2-12. Its three footer lines take rows 10, 11 and 12, so the last free
// body row, WINFBOTTOM, is 9. The long title keeps only its first wrapped line.
TEST_F(Win, TitleAndFooterWrapIntoTheBorder) {
  WinRecord w = WINOPEN(2, 0, 12, 20,
                        {.title = "ANAGRAFICA PAZIENTI E ALTRO",
                         .footer = "F10=Exit F2=Ins F3=Can F4=Trova F5=Stampa"});
  // width 18: the footer breaks into three lines above and on the bottom border
  EXPECT_EQ(w.footer_lines, 3);
  // Set even with three footer lines.
  EXPECT_TRUE(w.two_line_footer);
  EXPECT_EQ(WINFBOTTOM(w), 9);
  expect_screen(ScreenExpect{.text = R"(
┌─ANAGRAFICA ───────┐
│                   │
│                   │
│                   │
│                   │
│                   │
│                   │
│                   │
│─F10=Exit F2=Ins ──│
│─F3=Can F4=Trova ──│
└─F5=Stampa─────────┘)",
                             .top = 2,
                             .width = 21});
  WINCLOSE(w);
}

// The reservation comes from the opening options. Two lines leave WINFBOTTOM at 12 - 2 = 10, and
// one short footer leaves it at 12 - 1 = 11.
TEST_F(Win, FooterLinesAreReservedAtOpening) {
  WinRecord two = WINOPEN(2, 0, 12, 30, {.two_line_footer = true});
  EXPECT_EQ(WINLENIST(two), 2);
  EXPECT_EQ(WINFBOTTOM(two), 10);
  WINTIT(two, 1, "");  // a later footer does not change the reservation
  EXPECT_EQ(WINLENIST(two), 2);
  WINCLOSE(two);
  WinRecord one = WINOPEN(2, 0, 12, 30, {.footer = "breve"});
  EXPECT_EQ(WINLENIST(one), 1);
  EXPECT_EQ(WINFBOTTOM(one), 11);
  WINCLOSE(one);
}

// WINTITAR returns lines of width + 1 characters: a leading pad, the text, then pad to the end, as
// in "ABC", 5 becomes "-ABC--". Text wider than that splits at spaces.
TEST_F(Win, TitlesPadWithTheBorderCharacterAndAnEmptyTitleRedrawsIt) {
  EXPECT_EQ(WINTITAR("ABC", 5, '-'), std::vector<std::string>{"-ABC--"});
  EXPECT_EQ(WINTITAR("", 3, '='), std::vector<std::string>{"===="});
  EXPECT_EQ(WINTITAR("uno due tre", 4, ' '), (std::vector<std::string>{" uno ", " due ", " tre "}));
  WinRecord w = WINOPEN(0, 0, 4, 79, {.title = "ANAGRAFICA PAZIENTI"});
  EXPECT_EQ(
      row(0), "┌─ANAGRAFICA PAZIENTI" + std::string() + [] {
        std::string s;
        for (int i = 0; i < 58; ++i) s += "─";
        return s;
      }() + "┐");
  // An empty title returns the old one and redraws the plain border.
  EXPECT_EQ(WINTIT(w, 0, ""), std::optional<std::string>("ANAGRAFICA PAZIENTI"));
  EXPECT_EQ(row(0).substr(0, 12), "┌───");
  WinRecord bare = WINOPEN(10, 10, 12, 20, {.box = ""});
  // A window without a box has no title: nullopt.
  EXPECT_EQ(WINTIT(bare, 0, "x"), std::nullopt);
  WINCLOSE(bare);
  WINCLOSE(w);
}

// The body spans columns 1-11, so only "0123456789A" fits.
TEST_F(Win, SayCutsAtTheRightBorderAndANegativeColumnBlanksFirst) {
  WinRecord w = WINOPEN(0, 0, 4, 12, {.body_colour = "W/N"});
  WINSAY(w, 1, 1, "0123456789ABCDEF");
  WINSAY(w, 2, 1, "xxxxxxxxxxx");
  // A column of -5 writes at column 5 after blanking the rest of the row, which leaves "xxxx"
  // before "ab".
  WINSAY(w, 2, -5, "ab");
  // The integer appears right-aligned, ending at column 11.
  WINSAY(w, 3, 2, 42);
  expect_screen(R"(
┌───────────┐
│0123456789A│
│xxxxab     │
│         42│
└───────────┘)");
  WINCLOSE(w);
}

// Four body rows: after six pushes only the last four lines show, and the long line is cut at nine
// characters. Pushing with 0 clears the body and starts again at the top.
TEST_F(Win, PushScrollsLikeALogAndLinesZeroStartsOver) {
  WinRecord w = WINOPEN(0, 0, 5, 10, {.body_colour = "W/N"});
  for (const char* s : {"uno", "due", "tre", "quattro", "cinque"}) WINPUSH(w, s);
  WINPUSH(w, "troppo lungo per la finestra");
  expect_screen(R"(
┌─────────┐
│tre      │
│quattro  │
│cinque   │
│troppo lu│
└─────────┘)");
  WINCLOSE(w);
  WinRecord v = WINOPEN(0, 0, 5, 10, {.body_colour = "W/N"});
  for (const char* s : {"uno", "due", "tre"}) WINPUSH(v, s);
  WINPUSH(v, "capo", 0);
  expect_screen(R"(
┌─────────┐
│capo     │
│         │
│         │
│         │
└─────────┘)");
  WINCLOSE(v);
}

TEST_F(Win, PushWithPausePagesEveryUsableRowsLessTwo) {
  // 10 usable rows: the pause comes after every 8 lines.
  WinRecord w = WINOPEN(0, 0, 11, 30, {.footer = "log"});
  script()
      .expect(ScreenExpect{.text = "└─Premi un Tasto", .top = 11, .width = 16})
      .key('x')
      .expect(ScreenExpect{.text = "│riga 7", .top = 1, .width = 7})
      .expect(ScreenExpect{.text = "└─Premi un Tasto", .top = 11, .width = 16})
      .key('y');
  for (int i = 1; i <= 16; ++i) WINPUSH(w, "riga " + std::to_string(i), 1, true);
  EXPECT_TRUE(row(11).starts_with("└─log─"));
  EXPECT_EQ(w.page_count, 0);
  WINPUSH(w, "17", 1, true);  // no wait: the script has no key left
  WINCLOSE(w);
}

// With no arguments the window spans rows 2-23 and columns 2-79 in green. With these arguments and
// colour "B" it has no box and the pair "N/B,B/N".
TEST_F(Win, MonitorWindowFitsTheConsole) {
  WinRecord w = WINMONITOR();
  EXPECT_EQ(std::vector<int>({w.top, w.left, w.bottom, w.right}), std::vector<int>({2, 2, 23, 79}));
  EXPECT_EQ(w.frame_colour, "N/G,G/N");
  EXPECT_EQ(w.body_colour, "G/N,N/G");
  EXPECT_FALSE(w.box.empty());
  WINCLOSE(w);
  WinRecord full = WINMONITOR("", "", 10, MYMAXCOL(), "B");
  EXPECT_TRUE(full.box.empty());
  EXPECT_EQ(full.frame_colour, "N/B,B/N");
  WINCLOSE(full);
}

// MYMAXROW gives the last row's index (24 of 25 rows). MYMAXCOL gives the column count. A
// HeadlessSession changes both while it lives.
TEST_F(Win, SizeAnswersLastRowAndColumnCount) {
  EXPECT_EQ(MYMAXROW(), 24);
  EXPECT_EQ(MYMAXCOL(), 80);
  platform::console::HeadlessSession wide(30, 100);
  EXPECT_EQ(MYMAXROW(), 29);
  EXPECT_EQ(MYMAXCOL(), 100);
}

// WINPAUSA looks at the last key read. After F10 it returns at once. After Esc it shows
// INTERRUZIONE, sounds one tone and waits one second. Otherwise it waits for Enter, ignoring other
// keys. The footer is restored in each case.
TEST_F(Win, PauseAfterEscWaitsOneSecondAndAfterF10NotAtAll) {
  WinRecord w = WINOPEN(0, 0, 5, 40, {.footer = "prima"});
  script().key(key::F10);
  con().read_key();
  const auto t0 = manual_clock().ticks_ms();
  WINPAUSA(w);
  EXPECT_EQ(manual_clock().ticks_ms(), t0);

  script().key(key::Esc).expect(
      ScreenExpect{.text = "└─■■ INTERRUZIONE ■■─", .top = 5, .width = 21});
  con().read_key();
  const auto t1 = manual_clock().ticks_ms();
  WINPAUSA(w);  // the script ends: the one-second wait times out
  EXPECT_GE(manual_clock().ticks_ms() - t1, 1000);
  EXPECT_EQ(tones().size(), 1u);
  EXPECT_TRUE(row(5).starts_with("└─prima─"));

  script()
      .key('a')
      .expect(ScreenExpect{.text = "└─■■ Premi RETURN/INVIO ■■─", .top = 5, .width = 27})
      .key('b')
      .key(key::Enter);
  con().read_key();
  WINPAUSA(w);
  EXPECT_TRUE(row(5).starts_with("└─prima─"));
  WINCLOSE(w);
}

// The countdown shows whole seconds remaining: 2.5 s into a 5 s wait it reads 00:00:03. Enter ends
// the wait at 2500 ms. The second wait, with no keys, adds its full 3000 ms, for 5500 in all.
TEST_F(Win, WaitCountsDownOnTheKeyboardAndEnterEndsIt) {
  WinRecord w = WINOPEN(0, 0, 5, 60, {.footer = "prima"});
  script()
      .expect(ScreenExpect{
          .text = "└─Attendi:00:00:05  ■■ Premi RETURN/INVIO ■■─", .top = 5, .width = 45})
      .wait_ms(2500)
      .expect(ScreenExpect{
          .text = "└─Attendi:00:00:03  ■■ Premi RETURN/INVIO ■■─", .top = 5, .width = 45})
      .key('x')
      .key(key::Enter);
  const auto t0 = manual_clock().ticks_ms();
  WINWAIT(w, 5);
  EXPECT_EQ(manual_clock().ticks_ms() - t0, 2500);
  EXPECT_TRUE(row(5).starts_with("└─prima─"));
  // Without keys the full time passes.
  WINWAIT(w, 3);
  EXPECT_EQ(manual_clock().ticks_ms() - t0, 5500);
  WINCLOSE(w);
}

// An Esc read before start_long_job does not count, and a waiting non-Esc key is consumed without
// effect. A fresh Esc shows the message box and returns true after Enter.
TEST_F(Win, BreakTestCountsOnlyAnEscPressedAfterTheJobBegan) {
  script().key(key::Esc);
  con().read_key();  // the user left the previous screen with Esc
  start_long_job();
  EXPECT_FALSE(INTERRUZIONE());
  // The key stays the last one read: the watch after the menu action needs it.
  EXPECT_EQ(con().last_key(), key::Esc);
  con().put_key('x');
  EXPECT_FALSE(INTERRUZIONE());
  EXPECT_FALSE(con().keys_waiting());  // the x was consumed

  con().put_key(key::Esc);
  script()
      .expect(ScreenExpect{.text = "│  STOP  │", .top = 11, .left = 35, .width = 10})
      .key(key::Enter);
  EXPECT_TRUE(INTERRUZIONE("STOP"));
}

// The title is centred on row 0, (80 - 6) / 2 = 37 blanks before it, in the inverse of the current
// colour. Closing the bar restores row 0. WARNING uses row 24 and leaves it blank.
TEST_F(Win, TitleBarAndWarningBarPutTheirRowBack) {
  con().set_color("W/B");
  con().write(0, 0, "riga zero", con().attr_of("W/B"));
  WinRecord bar = TITOLO("TITOLO");
  EXPECT_EQ(row(0), std::string(37, ' ') + "TITOLO");
  EXPECT_EQ(attr(0, 0), con().attr_of("B/W"));
  WINCLOSE(bar);
  EXPECT_EQ(row(0), "riga zero");

  script()
      .expect(ScreenExpect{.text = " Attenzione" + std::string(64, ' ') + "◄═╝", .top = 24})
      .key('a')
      .key(key::Enter);
  EXPECT_TRUE(WARNING("Attenzione"));
  EXPECT_EQ(row(24), "");
}

// Three lines and two borders fill rows 10-14. The longest line, 8 characters, with one blank each
// side gives a 10-column body. Shorter lines are centred in it.
TEST_F(Win, MessageWindowsCentreTheirLines) {
  WinRecord w = WINDISP(std::vector<std::string>{"uno", "centrale", "tre"});
  EXPECT_EQ(std::vector<int>({w.top, w.left, w.bottom, w.right}),
            std::vector<int>({10, 36, 14, 47}));
  expect_screen(ScreenExpect{.text = R"(
┌──────────┐
│   uno    │
│ centrale │
│   tre    │
└──────────┘)",
                             .top = 10,
                             .left = 36,
                             .width = 12});
  WINCLOSE(w);
  // FLASH sounds one tone and waits for a key, then clears its rows.
  script().expect(ScreenExpect{.text = "└─■■ Premi un tasto ■■─┘", .top = 13, .left = 30}).key('x');
  FLASH("Lavoro terminato, ok");
  EXPECT_EQ(tones().size(), 1u);
  EXPECT_EQ(row(12), "");
}

// BY does not return. It throws ProgramExit with code 0 after writing its three lines, leaving the
// cursor on row 3.
TEST_F(Win, ByShowsTheClosingLinesAndEndsTheProgram) {
  try {
    BY();
    FAIL() << "BY returned";
  } catch (const platform::core::ProgramExit& e) {
    EXPECT_EQ(e.code(), 0);
  }
  expect_screen(R"(
Elaborazione terminata
Ricordarsi di effettuare le copie di sicurezza
──────────────────────────────────────────────)");
  EXPECT_EQ(con().cursor_row(), 3);
}

// The result is the text between the first opening delimiter and the next closing one, "" when
// there are none. Without delimiters it is the whole text.
TEST(WinText, EncloseTakesTheTextBetweenDelimiters) {
  EXPECT_EQ(ENCLOSE("CLI_TAB(true)", "()"), "true");
  EXPECT_EQ(ENCLOSE("[a]b]", "[]"), "a");
  EXPECT_EQ(ENCLOSE("senza", "()"), "");
  EXPECT_EQ(ENCLOSE("testo"), "testo");
}

// The switch starts true. A call with an argument sets it and returns the new value, and later
// calls without one return it.
TEST(WinText, EditSwitchIsTrueUntilSet) {
  EXPECT_TRUE(EDITABLE());
  EXPECT_FALSE(EDITABLE(false));
  EXPECT_FALSE(EDITABLE());
  EXPECT_TRUE(EDITABLE(true));
}

}  // namespace

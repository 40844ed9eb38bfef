/*
 * Tests the settings list, the browse, the font menu and the placeholders on a headless console.
 * Keys are queued with script(), and the screen is checked at the points the script marks. Each
 * fixture saves the read settings at construction and restores them in its destructor.
 */
#include "utilities/font.h"

#include <gtest/gtest.h>

#include "lib/get/read.h"
#include "lib/str/str.h"
#include "platform/console/testing.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Array;
using platform::core::Value;

class FontTest : public platform::console::ConsoleTest {
 protected:
  // Restored by the destructor so a test that changes read settings does not affect the next one.
  lib::get::ReadSettings saved_ = lib::get::read_settings();
  ~FontTest() override { lib::get::read_settings() = saved_; }

  // Finds a row by its name (element 1) and returns its value as text, or "<missing>" when no row
  // has that name.
  static std::string value_of(const Array& rows, const char* name) {
    for (const Value& r : rows)
      if (r.as_array()[1].as_text() == name) return VAR2STR(r.as_array()[0]);
    return "<missing>";
  }
};

TEST_F(FontTest, TheListHasFortyOneRowsOfWhatTheTerminalReports) {
  platform::console::HeadlessSession big(50, 132);
  big.con().set_clipboard("abc");
  const Array rows = console_settings();
  ASSERT_EQ(rows.size(), 41u);
  for (const Value& r : rows) ASSERT_EQ(r.as_array().size(), 4u);
  EXPECT_EQ(value_of(rows, "Driver"), "headless");
  // These index checks depend on the fixed row order of console_settings.
  EXPECT_EQ(NTRIM(rows[16].as_array()[0]), "132");  // maximum width
  EXPECT_EQ(NTRIM(rows[17].as_array()[0]), "50");   // rows in use
  EXPECT_EQ(NTRIM(rows[18].as_array()[0]), "132");  // columns in use
  EXPECT_EQ(value_of(rows, "Clipboard"), "abc");
  EXPECT_EQ(value_of(rows, "PasteBuffer"), "abc");
  EXPECT_EQ(NTRIM(rows[40].as_array()[0]), "437");
  // Reading the clipboard typed nothing.
  EXPECT_FALSE(big.con().keys_waiting());
}

// The first Enter dismisses the alert and CtrlPgDn jumps to the last row. Its description is cut
// to the 30-column width, so it ends at "Read only; all text inside is ".
TEST_F(FontTest, TheListScrollsToItsLastRowAndCutsTheDescriptions) {
  script()
      .key(key::Enter)  // the alert "gt_debug"
      .key(key::CtrlPgDn)
      .expect(ScreenExpect{.text = "│CodePage                  N           437 Read only; all text inside is  ",
                           .top = 22,
                           .left = 1,
                           .width = 73})
      .key(key::Esc);
  EXPECT_TRUE(GT_DEBUG());
  expect_screen("");
}

TEST_F(FontTest, AbbBrowseAnswersTheRowOfEnterAndZeroOnEsc) {
  const Array list{Array{"uno", 1}, Array{"due", 2}, Array{"tre", 3}};
  const std::vector<RowAction> actions{[](const Value& r) { return r.as_array()[0]; },
                                       [](const Value& r) { return r.as_array()[1]; }};
  // Worked cases on three rows: four Downs clamp at row 3; CtrlPgDn reaches 3, Up gives 2, and
  // Right and Left leave the row unchanged, so 2; Esc answers 0 whatever came before.
  struct Case {
    std::vector<int> keys;
    int answer;
  } cases[] = {{{key::Enter}, 1},
               {{key::Down, key::Down, key::Enter}, 3},
               {{key::Down, key::Down, key::Down, key::Down, key::Enter}, 3},
               {{key::CtrlPgDn, key::Up, key::Right, key::Left, key::Enter}, 2},
               {{'x', key::F10, key::Down, key::Esc}, 0}};
  for (const Case& c : cases) {
    for (int k : c.keys) script().key(k);
    EXPECT_EQ(ABB_BROWSE(5, 10, 15, 40, list, {"nome", "n"}, actions), c.answer);
  }
  expect_screen("");
}

TEST_F(FontTest, FontRecordsTheChoiceAndAClipboardOfKeysChangesNothing) {
  // If the clipboard's carriage returns were typed as keys, they would take the place of scripted
  // keys; the script only passes because reading the clipboard queues nothing.
  con().set_clipboard("\r\rAA");
  script()
      .key(key::Enter)  // the alert "gt_debug"
      .key(key::Esc)    // the list
      .expect(ScreenExpect{.text = "SELEZIONE FONT", .top = 7, .left = 34, .width = 14})
      .keys({key::Down, key::Down, key::Down, key::Down, key::Enter})
      .expect(ScreenExpect{.text = "Selezionato:Arial", .top = 11, .left = 31, .width = 17})
      .key(key::Enter);
  FONT();
  EXPECT_EQ(con().font_selection(), "Arial");
}

TEST_F(FontTest, EscInTheFontMenuStoresZero) {
  // The keys dismiss the alert, close the list, leave the font menu with Esc and dismiss the
  // confirmation.
  script().key(key::Enter).key(key::Esc).key(key::Esc).key(key::Enter);
  FONT();
  EXPECT_EQ(con().font_selection(), VAR2STR(Value(0)));
}

TEST_F(FontTest, ThePlaceholdersOnlyAnnounceThemselves) {
  script()
      .expect(ScreenExpect{.text = "utoa: da scrivere!", .top = 11, .left = 31, .width = 18})
      .key(key::Enter)
      .expect(ScreenExpect{.text = "ufroma: da scrivere!", .top = 11, .left = 30, .width = 20})
      .key(key::Enter);
  EXPECT_TRUE(UTOA());
  EXPECT_TRUE(UFROMA());
}

}  // namespace

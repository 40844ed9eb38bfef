/*
 * Tests for the input boxes, WINGET/WINREAD and both menus, run on the test console. Each test
 * queues scripted keys and screen expectations before the call it exercises. The call then reads
 * those keys as the user's, and the screen is checked at the point where each expectation stands
 * in the script. Results are checked through returned values, edited variables and what remains on
 * screen after the windows close.
 */
#include "lib/get/winget.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Value;

class WinGetTest : public platform::console::ConsoleTest {
 protected:
  // read_settings() is shared, mutable state. It is saved when the fixture is built and put back
  // by the destructor, so a test that changes it does not affect the next test.
  lib::get::ReadSettings saved_ = lib::get::read_settings();
  ~WinGetTest() override { lib::get::read_settings() = saved_; }
};

TEST_F(WinGetTest, WincampoPlacesThePromptAndTheFieldTwoBlanksAfterIt) {
  // The screen is checked before any key is read: the prompt at relative column 2, then "60" two
  // blanks after it. Home, then "45" over it, then Enter.
  script()
      .expect(ScreenExpect{.text = "┌─Durata──\n"
                                   "│\n"
                                   "│ Tempo  60\n"
                                   "│\n"
                                   "└─Esc=Inte",
                           .top = 10,
                           .left = 5,
                           .width = 10})
      .key(key::Home)
      .type("45")
      .key(key::Enter);
  EXPECT_EQ(WINCAMPO(60, "Durata", "Tempo", "99").as_double(), 45);
  // An empty expectation means nothing is left on screen.
  expect_screen("");  // the window is closed again
}

TEST_F(WinGetTest, EscGivesBackTheValueAndTheCallerCanTellIt) {
  // The "12" typed before Esc is dropped; the box answers the given 60 with `escaped` set.
  script().type("12").key(key::Esc);
  const lib::get::BoxAnswer a = lib::get::input_box(60, "Tempo", std::nullopt, "99");
  EXPECT_TRUE(a.escaped);
  EXPECT_EQ(a.value.as_double(), 60);

  script().key(key::Enter);
  // With no prompt and no picture given, Enter alone confirms.
  EXPECT_FALSE(lib::get::input_box(60, "Tempo").escaped);
}

TEST_F(WinGetTest, WinacampoLinesUpTheFieldsAfterTheLongestPrompt) {
  std::vector<Value> v{std::string("aaaa"), std::string("bbbb")};
  // A window for two values runs from row 10 to row 16 (14+2), which is seven rows, with both
  // fields at relative column 14 after "Dalla data". The second expectation checks the right
  // border at column 75.
  script()
      .expect(ScreenExpect{.text = "┌──────────────────\n"
                                   "│\n"
                                   "│ Dalla data  aaaa\n"
                                   "│ Alla data   bbbb\n"
                                   "│\n"
                                   "│\n"
                                   "└─Esc=Interrompe──",
                           .top = 10,
                           .left = 5,
                           .width = 18})
      .expect(ScreenExpect{.text = "┐\n│\n│\n│\n│\n│\n┘", .top = 10, .left = 75, .width = 1})
      .type("x")
      .key(key::Enter)
      .type("y")
      .key(key::Esc);
  WINACAMPO(v, "", {"Dalla data", "Alla data"});
  // The first field was left before Esc; the second drops its typing.
  EXPECT_EQ(v[0].as_text(), "xaaa");
  EXPECT_EQ(v[1].as_text(), "bbbb");
}

TEST_F(WinGetTest, WinacampoWritesToTheCallersVariablesAndRefusesTenValues) {
  Value from = std::string("ab"), to = std::string("cd");
  // F10 ends the read keeping both edits, so the answer is false (confirmed).
  script().type("1").key(key::Enter).type("2").key(key::F10);
  EXPECT_FALSE(lib::get::input_values({&from, &to}));
  EXPECT_EQ(from.as_text(), "1b");
  EXPECT_EQ(to.as_text(), "2d");

  // Ten values exceed the limit of nine: only the alert is shown, Enter dismisses it, and every
  // value stays "z".
  std::vector<Value> ten(10, Value(std::string("z")));
  script()
      .expect(ScreenExpect{.text = "max 9 elementi", .top = 11, .left = 33, .width = 14})
      .key(key::Enter);
  WINACAMPO(ten);
  EXPECT_EQ(ten, std::vector<Value>(10, Value(std::string("z"))));
}

// A text longer than the room after its prompt scrolls inside the window:
// the frame and what lies beside the window stay as they were, and the
// whole value is still edited.
TEST_F(WinGetTest, ALongTextScrollsInsideTheWindowAndLeavesTheScreenBesideIt) {
  // A full-width rule on row 13 that must still be there, unchanged, after the window closes.
  con().write(13, 0, std::string(80, '\xC4'), con().standard());
  // The 14-character prompt puts both fields at relative column 18, which is absolute 23. The room
  // up to the right border at 75 is 52 columns, so 52 of the 60 'p' are shown, followed by the
  // border and the rule beyond it.
  Value code = std::string(7, ' ');
  Value pec = std::string(60, 'p');
  script()
      .expect(ScreenExpect{.text = "PEC" + std::string(13, ' ') + std::string(52, 'p') + "│────",
                           .top = 13,
                           .left = 7,
                           .width = 73})
      .key(key::Enter)
      .key(key::End)
      .type("q")
      .key(key::F10);
  EXPECT_FALSE(lib::get::input_values({&code, &pec}, "", {"CODICE UFFICIO", "PEC"}, {"@!", ""}));
  EXPECT_EQ(pec.as_text(), std::string(59, 'p') + "q");
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "─";
  expect_screen(ScreenExpect{.text = rule, .top = 13});
}

TEST_F(WinGetTest, WinreadEndsWithF10KeepingTheEditsAndPutsF10Back) {
  bool bound_called = false;
  // An F10 action set before the read: WINREAD must neither call it nor lose it.
  lib::get::ScopedKey outer(key::F10, [&] { bound_called = true; });
  Value a = std::string("old");
  WinRecord w = WINOPEN(5, 5, 10, 40);
  lib::get::GetList list;
  WINGET(w, 1, 1, list, lib::get::var_access(a), "a");
  script().type("n").key(key::F10);
  EXPECT_FALSE(WINREAD(list));
  // "n" replaced the first character, and F10 kept the edit.
  EXPECT_EQ(a.as_text(), "nld");
  EXPECT_FALSE(bound_called);
  // Calling the bound F10 action after the read reaches the outer one again.
  lib::get::key_action(key::F10)();
  EXPECT_TRUE(bound_called);
  WINCLOSE(w);
}

std::vector<MenuChoice> choices(int n) {
  std::vector<MenuChoice> c;
  // Entry i has the value i*10, so an answer shows which entry was chosen.
  for (int i = 1; i <= n; ++i) c.push_back({"Voce " + std::to_string(i), i * 10});
  return c;
}

TEST_F(WinGetTest, WinMenuIsCentredWithTheInitialChoiceHighlighted) {
  // w = 6: top 8, left 36, bottom 18, right 46.
  script()
      .expect(ScreenExpect{.text = "┌─Scelta──┐\n"
                                   "│         │\n"
                                   "│ Voce 1  │\n"
                                   "│         │\n"
                                   "│ Voce 2  │\n"
                                   "│         │\n"
                                   "│ Voce 3  │\n"
                                   "│         │\n"
                                   "│ Voce 4  │\n"
                                   "│─Selezion│\n"
                                   "└─are─────┘",
                           .colors = "..........\n"
                                     "..........\n"
                                     "..wwwwww..\n"
                                     "..........\n"
                                     "..wwwwww..\n"
                                     "..........\n"
                                     "..wwwwww..\n"
                                     "..........\n"
                                     "..cccccc..\n",
                           .legend = {{'w', "N/W"}, {'c', "N/BG"}},
                           .top = 8,
                           .left = 36})
      .key(key::Up)
      .key(key::Enter);
  EXPECT_EQ(WIN_MENU(choices(4), "Scelta", 4).as_double(), 30);
  expect_screen("");
}

// Initial 9 is beyond the 4 entries, so the menu starts on the first, and Enter gives 10. Esc
// gives 0.
TEST_F(WinGetTest, WinMenuStartsOnTheFirstPastTheEndAndEscGivesZero) {
  script().key(key::Enter);
  EXPECT_EQ(WIN_MENU(choices(4), "", 9).as_double(), 10);
  script().key(key::Esc);
  EXPECT_EQ(WIN_MENU(choices(4)).as_double(), 0);
}

TEST_F(WinGetTest, TwelveEntriesStandOneRowApart) {
  // spacing 1: top 6, prompts from row 8, left (78 - 7) / 2 = 35.
  script()
      .expect(ScreenExpect{.text = "Voce 1 \nVoce 2 \nVoce 3 ", .top = 8, .left = 37, .width = 7})
      .key(key::End)
      .key(key::Enter);
  EXPECT_EQ(WIN_MENU(choices(12)).as_double(), 120);
}

// Enter on the valueless "Titolo" shows the menu again; Down and Enter then choose 7.
TEST_F(WinGetTest, AnEntryWithoutValueShowsTheMenuAgain) {
  std::vector<MenuChoice> c{{"Titolo", Value()}, {"Scelta", 7}};
  script().key(key::Enter).key(key::Down).key(key::Enter);
  EXPECT_EQ(WIN_MENU(c).as_double(), 7);
}

TEST_F(WinGetTest, AutomenuCommitsFirstAndAnswersTheNumber) {
  int commits = 0;
  lib::get::commit_all_hook() = [&] { ++commits; };
  con().set_color("W/B,B/W");
  // right = 10 + 20 + 4 = 34; bottom = 3 + 3 + 3 + 0 = 9 with spacing 1.
  script()
      .expect(ScreenExpect{.text = "┌─Menu────────┐\n"
                                   "│             │\n"
                                   "│ Pazienti    │\n"
                                   "│ Preventivi  │\n"
                                   "│ Fatture     │\n"
                                   "│             │\n"
                                   "└─────────────┘",
                           .colors = "...............\n"
                                     "...............\n"
                                     "..hhhhhhhhhh...\n"
                                     "..bbbbbbbbbb...\n",
                           .legend = {{'h', "B/W"}, {'b', "W/B"}},
                           .top = 3,
                           .left = 20})
      .type("f");
  // Typing "f" chooses "Fatture", the third prompt, which is drawn highlighted in the inverse B/W.
  EXPECT_EQ(
      AUTOMENU(1, {"Pazienti", "Preventivi", "Fatture"}, 3, 20, {.spacing = 1, .title = "Menu"}),
      3);
  EXPECT_EQ(commits, 1);
  // The console colour set before the call is back afterwards.
  EXPECT_EQ(con().color().substr(0, 7), "W/B,B/W");
  lib::get::commit_all_hook() = nullptr;
  // With the default spacing of 2, the prompts stand on rows 5, 7 and 9, so a double click on row
  // 7 chooses the second prompt.
  script().double_click(7, 22);  // spacing 2: the second prompt
  EXPECT_EQ(AUTOMENU(0, {"Pazienti", "Preventivi", "Fatture"}, 3, 20), 2);
}

}  // namespace

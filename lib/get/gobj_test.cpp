/*
 * Runs GACTIVATE in a real window through the console test harness. The fixture defines a window
 * at rows 5 to 12, columns 10 to 50, with two SAYs, two GETs and an idle counter, and opens it.
 * The destructor closes the window and restores the read settings, which the Ins key can change.
 */
#include "lib/get/gobj.h"

#include <gtest/gtest.h>

#include "platform/console/testing.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Value;

class GobjTest : public platform::console::ConsoleTest {
 protected:
  // Copied before each test so the destructor can put it back.
  lib::get::ReadSettings saved_ = lib::get::read_settings();
  Value name = std::string("Rossi     "), city = std::string("Roma      ");
  int idles = 0;
  GOBJ g = GNEW();

  GobjTest() {
    GWIND(
        g,
        {5, 10, 12, 50, {.title = "PAZIENTE", .frame_colour = "GR+/B", .body_colour = "W/B,N/W"}});
    GSAY(g, {1, 2, "Cognome"});
    GSAY(g, {3, 2, "Citta"});
    // Relative to the window's top-left, row 1 col 12 becomes screen row 6, column 22, and the
    // city field becomes row 8, column 22.
    GGET(g, {.row = 1, .col = 12, .access = lib::get::var_access(name), .name = "cognome"});
    GGET(g, {.row = 3, .col = 12, .access = lib::get::var_access(city), .name = "citta"});
    GIDLE(g, [this](GOBJ&) { return ++idles > 0; });
    GWINOPEN(g);
  }
  ~GobjTest() override {
    GWINCLOSE(g);
    lib::get::read_settings() = saved_;
  }
};

// Only the focused name field is drawn in the pair N/W (marked n); the unfocused city field uses
// W/B like the body. The footer joins "F10=Exit " and the method label on the bottom frame, and
// "Verdi" overwrites "Rossi".
TEST_F(GobjTest, TheFormShowsItsTextsFieldsAndFooterAndF10Saves) {
  script()
      .expect(ScreenExpect{.text = "┌─PAZIENTE──────────────────────────────┐\n"
                                   "│ Cognome   Rossi                       │\n"
                                   "│                                       │\n"
                                   "│ Citta     Roma                        │\n"
                                   "│                                       │\n"
                                   "│                                       │\n"
                                   "│                                       │\n"
                                   "└─F10=Exit F2=Nuovo─────────────────────┘",
                           .colors = "fffffffffffffffffffffffffffffffffffffffff\n"
                                     "fwwwwwwwwwwwnnnnnnnnnnwwwwwwwwwwwwwwwwwwf\n"
                                     "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf\n"
                                     "fwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwf\n",
                           .legend = {{'f', "GR+/B"}, {'w', "W/B"}, {'n', "N/W"}},
                           .top = 5,
                           .left = 10,
                           .width = 41})
      .type("Verdi")
      .key(key::F10);
  std::vector<GMethod> methods{{key::F2, "F2=Nuovo", [](GOBJ&, int) { return false; }}};
  EXPECT_EQ(GISTRUZIONI(g, methods), "F2=Nuovo");
  EXPECT_TRUE(GACTIVATE(g, methods));
  EXPECT_EQ(name.as_text(), "Verdi     ");
  EXPECT_GE(idles, 1);
}

// "n" answers No, so "X" is stored and the form goes on. After Down and "Y", "s" answers Si, which
// abandons Y and leaves city unchanged.
TEST_F(GobjTest, EscAfterAChangeAsksAndSiAbandons) {
  script()
      .type("X")
      .key(key::Esc)
      .expect(
          ScreenExpect{.text = "Confermi abbandono modifiche", .top = 11, .left = 26, .width = 28})
      .type("n")  // "No": the typed text is stored, the form goes on
      .key(key::Down)
      .type("Y")
      .key(key::Esc)
      .type("s");
  EXPECT_FALSE(GACTIVATE(g, {}));
  EXPECT_EQ(name.as_text(), "Xossi     ");
  EXPECT_EQ(city.as_text(), "Roma      ");
}

TEST_F(GobjTest, EscWithoutChangesLeavesAtOnce) {
  script().key(key::Esc);
  EXPECT_FALSE(GACTIVATE(g, {}));
}

// From the second field F3 receives number 2. The name the action set is redrawn at row 6, column
// 22. Returning false keeps the focus on city, where "Z" overwrites "R".
TEST_F(GobjTest, AKeyMethodGetsTheFormAndTheFieldNumberAndTheFieldsAreReloaded) {
  int seen = 0;
  std::vector<GMethod> methods{{key::F3, "F3=Copia", [&](GOBJ& form, int n) {
                                  seen = n;
                                  EXPECT_EQ(&form, &g);
                                  name = std::string("Bianchi   ");
                                  return false;
                                }}};
  script()
      .key(key::Down)
      .key(key::F3)
      .expect(ScreenExpect{.text = "Bianchi", .top = 6, .left = 22, .width = 7})
      .type("Z")
      .key(key::PgDn);
  EXPECT_TRUE(GACTIVATE(g, methods));
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(city.as_text(), "Zoma      ");
}

// Screen cell (8,22) is city's first cell, so focus moves there without touching the name.
TEST_F(GobjTest, AClickOnAFieldSelectsIt) {
  script().click(8, 22).type("Pisa").key(key::F10);
  EXPECT_TRUE(GACTIVATE(g, {}));
  EXPECT_EQ(city.as_text(), "Pisa      ");
  EXPECT_EQ(name.as_text(), "Rossi     ");
}

// With the edit right off, GNEW gives a read-only form that cannot be widened. g is then narrowed
// by hand, so typing stores nothing though F10 still returns true.
TEST_F(GobjTest, FormsAreReadOnlyWithoutTheEditRight) {
  EDITABLE(false);
  GOBJ ro = GNEW();
  EXPECT_FALSE(GEDITABLE(ro));
  EXPECT_FALSE(GEDITABLE(ro, true));  // cannot be widened
  EDITABLE(true);
  EXPECT_FALSE(GEDITABLE(g, false));
  script().type("Q").key(key::Down).key(key::F10);
  EXPECT_TRUE(GACTIVATE(g, {}));
  EXPECT_EQ(name.as_text(), "Rossi     ");
}

}  // namespace

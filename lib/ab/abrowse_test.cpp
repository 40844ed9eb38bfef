/*
 * Drives the array browse with scripted keys on a test console and checks both the screen and the
 * caller's list. Each test builds three rows with ABMAKE, queues keys and screen expectations
 * through script(), then runs ABACTIVATE and checks its answer and the list afterwards. The
 * fixture saves the read settings on construction and restores them on destruction, because one
 * test turns insert mode off.
 */
#include "lib/ab/abrowse.h"

#include <gtest/gtest.h>

#include "lib/get/read.h"
#include "platform/console/testing.h"
#include "platform/core/date.h"

namespace {

namespace key = platform::console::key;
using platform::console::ScreenExpect;
using platform::core::Array;
using platform::core::Date;
using platform::core::Value;

class AbTest : public platform::console::ConsoleTest {
 protected:
  lib::get::ReadSettings saved_ = lib::get::read_settings();
  // Restoring here keeps the insert setting changed by one test from reaching later tests.
  ~AbTest() override { lib::get::read_settings() = saved_; }

  // Three files of a folder listing.
  Array files() {
    // The third row has an empty Date and an empty attribute, which show as "  -  -    " and a
    // blank cell.
    return Array{
        Array{"leggimi.txt", Value(1234), Date::from_ymd(2023, 5, 2), "10:15", "A"},
        Array{"fatture.dbf", Value(56), Date::from_ymd(2024, 1, 31), "09:00", "R"},
        Array{"x", Value(7), Date(), "23:59", ""},
    };
  }
};

TEST_F(AbTest, ColumnsAreAsWideAsTheirWidestValueOrHeading) {
  Array list = files();
  // Each column is as wide as its widest text: "leggimi.txt" gives 11, the heading "Dimensione"
  // gives 10 against 1234, and " Ora" keeps its leading blank while "10:15" makes that column 5
  // wide.
  auto ab = ABMAKE(list, {"Nome", "Dimensione", "Data", " Ora", "Attr"}, "Backup", 5, 10, 12, 70);
  // The date format is set after ABMAKE and still applies, so dates are formatted when painted.
  platform::core::ScopedDateSettings dates("dd-mm-yyyy", 1940);
  script()
      .expect(ScreenExpect{.text = R"(
┌─Backup──────────────────────────────────────────────────────┐
│                                                             │
│Nome        Dimensione Data        Ora  Attr                 │
│───────────┬──────────┬──────────┬─────┬────                 │
│leggimi.txt│      1234│02-05-2023│10:15│A                    │
│fatture.dbf│        56│31-01-2024│09:00│R                    │
│x          │         7│  -  -    │23:59│                     │
)",
                           .top = 3,
                           .left = 9})
      .key(key::Esc);
  EXPECT_EQ(ABACTIVATE(*ab, {}), 0);
}

TEST_F(AbTest, F10AnswersTheRowAndPgDnStaysOnTheLastRow) {
  Array list = files();
  auto ab = ABMAKE(list, {"Nome", "Dimensione", "Data", " Ora", "Attr"});
  // Down moves from row 1 to row 2, so F10 answers 2, and ABELEMENTO gives that row's first
  // element.
  script().keys({key::Down, key::F10});
  EXPECT_EQ(ABACTIVATE(*ab, {}), 2);
  EXPECT_EQ(ABELEMENTO(*ab, 1), Value("fatture.dbf"));

  auto again = ABMAKE(list, {"Nome"});
  // CtrlPgDn reaches row 3, and the PgDn that follows stays on row 3, so F10 answers 3.
  script().keys({key::CtrlPgDn, key::PgDn, key::F10});
  EXPECT_EQ(ABACTIVATE(*again, {}), 3);
}

TEST_F(AbTest, EditsStayInTheListEvenAfterEsc) {
  Array list = files();
  auto ab = ABMAKE(list, {"Nome"});
  // With insert off, typing replaces the character under the cursor.
  lib::get::read_settings().insert = false;
  // "x" starts the edit typed over the first character; Del deletes it.
  script().type("Y").key(key::Enter).key(key::Down).key(key::Del).key(key::Enter).key(key::Esc);
  EXPECT_EQ(ABACTIVATE(*ab, {}), 0);
  // Both ABARRAY and the local list show the edit, because the browse changes the caller's list in
  // place.
  EXPECT_EQ(ABARRAY(*ab)[0].as_array()[0], Value("Yeggimi.txt"));
  // The edited text keeps the field's width of 11, so the deleted character leaves a trailing
  // blank.
  EXPECT_EQ(list[1].as_array()[0], Value("atture.dbf "));
}

TEST_F(AbTest, ReadOnlyModeEditsNothing) {
  Array list = files();
  auto ab = ABMAKE(list, {"Nome"});
  ABREADONLY(*ab, true);
  script().type("Y").keys({key::Enter, key::Del, key::Esc});
  EXPECT_EQ(ABACTIVATE(*ab, {}), 0);
  EXPECT_EQ(list[0].as_array()[0], Value("leggimi.txt"));
}

TEST_F(AbTest, KeyMethodsRepaintOrLeave) {
  Array list = files();
  auto ab = ABMAKE(list, {"Nome"});
  int calls = 0;
  AbKeyMethods methods{
      {key::F2,
       [&](ABrowse& b) -> std::optional<bool> {
         ++calls;
         // Answering true repaints every row, so the new name appears on screen before F3 is
         // pressed.
         ABARRAY(b)[0].as_array()[0] = "nuovo";
         return true;
       },
       "F2=Rinomina"},
      {key::F3, [&](ABrowse&) -> std::optional<bool> { return std::nullopt; }, "F3=Esci"}};
  script()
      .key(key::F2)
      .expect(ScreenExpect{.text = "│nuovo", .top = 7, .left = 9, .width = 6})
      .expect(
          ScreenExpect{.text = "F10=Exit F2=Rinomina F3=Esci", .top = 21, .left = 11, .width = 28})
      .key(key::F3);
  EXPECT_EQ(ABACTIVATE(*ab, methods), 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace

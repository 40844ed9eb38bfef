// The patient registry in a real terminal: opened from the menu, a patient
// added and named in place, found by surname, given notes, and the program
// ended; the table read back by an independent reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;
using platform::console::ScreenExpect;

std::string read_back(const std::string& folder) {
  return dbf_print(folder + "/ccli.dbf", "r['CRIF'], r['COGNOME'], repr(r['MEMO'])");
}

TEST(PatientRegistry, AddNameFindAnnotateAndLeave) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  auto shows = [&](const std::string& text) { return pane_shows(t, text); };
  ASSERT_TRUE(registry_opened(t)) << pane_text(t);

  // Two patients, each named in its surname cell.
  t.send_keys({"F2"});
  ASSERT_TRUE(shows("Confermi aggiunta nuovo PAZIENTE"));
  t.send_keys({"Right", "Enter"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "crif     1", .top = 4, .left = 68, .width = 10}),
            std::nullopt);
  t.send_keys({"Right", "Right"});
  t.send_text("Verdi");
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "│ COGNOME      Verdi", .top = 4, .width = 20}),
            std::nullopt);
  t.send_keys({"F2"});
  ASSERT_TRUE(shows("Confermi aggiunta nuovo PAZIENTE"));
  t.send_keys({"Right", "Enter"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "crif     2", .top = 4, .left = 68, .width = 10}),
            std::nullopt);
  t.send_keys({"Left"});  // Enter went on to the first name
  t.send_text("Rossi");
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "│ COGNOME      Rossi", .top = 4, .width = 20}),
            std::nullopt);

  // F4 by surname: "ve" finds Verdi.
  t.send_keys({"F4"});
  ASSERT_TRUE(shows("SELEZIONE ORDINE"));
  t.send_keys({"Enter"});
  ASSERT_TRUE(shows("COGNOME PAZIENTE"));
  t.send_text("ve");
  t.send_keys({"Enter"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "│ COGNOME      Verdi", .top = 4, .width = 20}),
            std::nullopt);

  // Notes on Alt+F7, kept with F10.
  t.send_keys({"M-F7"});
  ASSERT_TRUE(shows("MODIFICA NOTE"));
  t.send_text("allergico");
  t.send_keys({"F10"});
  EXPECT_EQ(t.wait_for(ScreenExpect{.text = "│SI  │               │Verdi", .top = 13, .width = 27}),
            std::nullopt);

  // F10 leaves the registry; the key watch that follows an action takes the
  // first Alt+X, so ask until the program ends.
  t.send_keys({"F10"});
  ASSERT_TRUE(shows(" Exit  paZienti  Primanota"));
  EXPECT_EQ(end_with_alt_x(t), 0);
  EXPECT_EQ(read_back(work.path()), "1 Verdi 'allergico'\n2 Rossi None\n");
}

}  // namespace
}  // namespace planzoti_test

// A patient's anamnesis questionnaires in a real terminal: from the registry
// with Alt+F9, a questionnaire added with F2, answers typed in its form and
// kept with F10, then printed to the file device with F6.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(Anamnesis, AddedAnsweredAndPrintedFromTheRegistry) {
  WorkingFolder work;
  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  auto shows = [&](const std::string& text) { return pane_shows(t, text); };
  ASSERT_TRUE(registry_with_new_patient(t, "Verdi"));
  ASSERT_TRUE(shows("AF9=Anamesi"));

  t.send_keys({"M-F9"});
  ASSERT_TRUE(shows("ANAMNESI PAZIENTE"));
  ASSERT_TRUE(shows("PAZIENTE: Verdi"));
  t.send_keys({"F2"});
  ASSERT_TRUE(shows("Confermi aggiunta anamensi"));
  t.send_keys({"Right", "Enter"});
  ASSERT_TRUE(shows("ZOOM DATI"));
  // Past the date to "BUONA SALUTE:", answered with a lower-case "s".
  t.send_keys({"Enter"});
  t.send_text("s");
  t.send_keys({"F10"});
  ASSERT_TRUE(pane_gone(t, "ZOOM DATI"));
  ASSERT_TRUE(shows("F6=Stampa"));

  t.send_keys({"F6"});
  ASSERT_TRUE(shows("SELEZIONE STAMPANTE"));
  t.send_keys({"o"});
  ASSERT_TRUE(shows("ANAMNESI PAZIENTE"));
  t.send_keys({"F10"});
  EXPECT_EQ(registry_left_and_ended(t), "");

  const std::string printed = print_files(work);
  EXPECT_NE(printed.find(" SCHEDA ANAMNESTICA PER INTERVENTI ODONTOIATRICI IN ANESTESIA LOCALE"),
            std::string::npos);
  // Title and first name empty: their blanks stay.
  EXPECT_NE(printed.find("\r\n  Verdi     anamnesi del:"), std::string::npos);
  const std::size_t health = printed.find(" E' in buona salute attualmente ?");
  ASSERT_NE(health, std::string::npos);
  EXPECT_EQ(printed.substr(health + 59, 2), "SI");
}

}  // namespace
}  // namespace planzoti_test

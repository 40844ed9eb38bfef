// The monthly pack of invoice XML files in a real terminal, as a new user
// would try it: the menu entry, a month, Enter; then the archive opened with
// unzip and the password.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/console/screen_text.h"
#include "tests/tty/tmux.h"

namespace planzoti_test {
namespace {

using namespace std::chrono_literals;

TEST(RemakeXmlTty, MonthPackedAndOpenedWithThePassword) {
  WorkingFolder work;
  ASSERT_EQ(tables_made_then(work, PLANZOTI_EXE,
                             std::string(PLANZOTI_PYTHON3) +
                                 " " PLANZOTI_SOURCE_DIR "/tests/tty/xmlpack_fixture.py '" +
                                 work.path() + "'"),
            "");

  TmuxSession t(PLANZOTI_EXE, 25, 80, work.path());
  // The indexes follow the records the fixture appended.
  ASSERT_TRUE(indexes_rebuilt(t)) << pane_text(t);

  t.send_keys({"M-u"});
  ASSERT_TRUE(pane_shows(t, "Ricostruzione indici"));
  t.send_keys({"Up", "Enter"});  // the last entry
  ASSERT_TRUE(pane_shows(t, "Seleziona Anno")) << pane_text(t);
  t.send_text("2020");
  t.send_keys({"Enter"});
  t.send_text("01");
  t.send_keys({"Enter"});
  ASSERT_TRUE(pane_shows(t, "Elaborato:    2")) << pane_text(t);
  EXPECT_TRUE(pane_shows(t, "2020-01.zip"));
  EXPECT_EQ(pane_text(t).find("QwTbn"), std::string::npos);
  t.send_keys({"Enter"});
  ASSERT_TRUE(
      t.wait_until([&] { return pane_text(t).find("Elaborato") == std::string::npos; }, 30s));
  t.send_keys({"M-x"});
  EXPECT_EQ(t.wait_exit(), 0);

  const std::string out = work.path() + "/unzipped";
  int status = -1;
  const std::string unzip = run_command(
      "unzip -q -P QwTbn '" + work.path() + "/xml/2020-01.zip' -d '" + out + "'", &status);
  ASSERT_EQ(status, 0) << unzip;
  EXPECT_EQ(run_command("ls '" + out + "'"), "20-0001.xml\nEST20-0003.xml\n");
}

}  // namespace
}  // namespace planzoti_test

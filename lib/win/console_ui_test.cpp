/*
 * Runs DEFERROR with ConsoleErrorUi on a scripted console and checks the boxes drawn, the answers
 * picked by keys, the tones, the log file and the exit on Quit. Each test gets a fresh log folder
 * under the temporary directory, named by process id and test name so runs stay apart, and removed
 * afterwards.
 */
#include "lib/win/console_ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "lib/errorhdl/dosappe.h"
#include "platform/console/testing.h"
#include "platform/core/date.h"
#include "platform/core/program_exit.h"

namespace errorhdl {
namespace {

namespace fs = std::filesystem;
namespace key = platform::console::key;
using platform::console::ConsoleTest;
using platform::console::CursorShape;
using platform::console::ScreenExpect;
using platform::console::Tone;
using ::testing::ElementsAre;

class ConsoleUi : public ConsoleTest {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("console-ui-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    env_.ui = &ui_;
    env_.log_folder = dir_;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The log is read in binary so its "\r\n" line ends reach the comparison unchanged.
  std::string log() const {
    std::ifstream in(error_log_path(dir_), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  platform::core::ScopedDateSettings dates_{"dd-mm-yyyy", 1940};
  fs::path dir_;
  ConsoleErrorUi ui_;
  HandlerEnv env_;
};

const ErrorInfo kOpenDenied{.kind = Kind::kOpen,
                            .subsystem = "DBFNTX",
                            .subcode = 1001,
                            .os_code = 5,
                            .description = "Open error",
                            .file = "ccli.dbf",
                            .can_retry = true,
                            .can_default = true};

// The first line is 39 characters, wider than the 28 columns of the three buttons, so the box is
// 43 wide at column 18. With two lines its top is row 9.
const char* const kOpenBox = R"(
┌─────────────────────────────────────────┐
│ Error DBFNTX/1001  Open error: ccli.dbf │
│              (DOS Error 5)              │
│                                         │
│        Quit    Retry    Default         │
└─────────────────────────────────────────┘)";

TEST_F(ConsoleUi, EscOnTheErrorBoxShowsItAgain) {
  const ScreenExpect box{.text = kOpenBox, .top = 9, .left = 18};
  // Esc returns 0 from the alert, and the handler shows the same box again until a button is
  // chosen; 'r' then picks Retry.
  script().expect(box).key(key::Esc).expect(box).key(key::Esc).expect(box).key('r');
  EXPECT_EQ(DEFERROR(kOpenDenied, {{"MAIN", 1}}, env_).answer, Answer::kRetry);
  EXPECT_FALSE(fs::exists(dir_ / "error"));
}

// Every combination of Retry and Default, answered with the box's keys.
TEST_F(ConsoleUi, TheBoxOffersWhatTheOperationAllows) {
  struct Case {
    bool retry, dflt;
    const char* buttons;
    std::vector<int> keys;
    Answer want;
  };
  // Left from Quit wraps to the last button, which is Default when both are offered. Right from
  // Quit reaches Retry.
  const Case cases[] = {
      {true, true, "│        Quit    Retry    Default         │", {'r'}, Answer::kRetry},
      {true,
       true,
       "│        Quit    Retry    Default         │",
       {key::Left, key::Enter},
       Answer::kDefault},
      {true,
       false,
       "│              Quit    Retry              │",
       {key::Right, key::Enter},
       Answer::kRetry},
      {false, true, "│             Quit    Default             │", {'d'}, Answer::kDefault},
  };
  for (const auto& c : cases) {
    ErrorInfo e = kOpenDenied;
    e.can_retry = c.retry;
    e.can_default = c.dflt;
    // The button row stays on row 13 whatever is offered; only its centring changes.
    script().expect(ScreenExpect{.text = c.buttons, .top = 13, .left = 18});
    for (int k : c.keys) script().key(k);
    EXPECT_EQ(DEFERROR(e, {{"MAIN", 1}}, env_).answer, c.want) << c.buttons;
  }
}

TEST_F(ConsoleUi, TheIndexErrorBeepsAndShowsItsOwnAlertBeforeTheErrorBox) {
  const ErrorInfo e{.kind = Kind::kIndex,
                    .subsystem = "DBFNTX",
                    .subcode = 1210,
                    .description = "Index stale",
                    .file = "ccli1.ntx",
                    .can_retry = true,
                    .can_default = true};
  // The index error's own alert comes first. The error box follows with one line and no DOS error,
  // so it is narrower and starts at row 10.
  script()
      .expect(ScreenExpect{.text = R"(
│          Errore negli indici           │
│ Ricostruirli e contattare l'assistenza │
│                                        │
│                   Ok                   │)",
                           .top = 10,
                           .left = 19})
      .key(key::Enter)
      .expect(ScreenExpect{.text = R"(
│ Error DBFNTX/1210  Index stale: ccli1.ntx │
│                                           │
│         Quit    Retry    Default          │)",
                           .top = 11,
                           .left = 17})
      .key('d');
  EXPECT_EQ(DEFERROR(e, {{"CLI_TAB", 120}, {"MAIN", 1}}, env_).answer, Answer::kDefault);
  // The first tone is the beep made for the index error.
  EXPECT_EQ(tones().front(), (Tone{6000, 1}));
  EXPECT_EQ(log(),
            "Probabile falso allarme DBFNTX/      121015-01-2024\r\n Called from CLI_TAB(120)\r\n");
}

TEST_F(ConsoleUi, QuitShowsTheRedWindowPagesTheStackAndEndsWithCodeOne) {
  std::vector<CallSite> stack;
  // Twenty frames are more than the window holds, so the stack is shown in pages: the first ends
  // at R14 under "Premi un Tasto", and Enter shows the rest.
  for (int i = 1; i <= 20; ++i) stack.push_back({"R" + std::to_string(i), 100 + i});
  ErrorInfo e = kOpenDenied;
  e.kind = Kind::kWrite;
  e.description = "Write error";
  e.os_code = 112;
  script()
      .key('q')
      .expect(ScreenExpect{.text = R"(
┌─DISASTRO - CONTATTARE L'ASSISTENZA──────────────────────────────────┐
│                                                                     │
│                                                                     │
│Error DBFNTX/1001  Write error: ccli.dbf (DOS Error 112)             │
│Called from R1(101)                                                  │)",
                           .colors = R"(
fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff
fbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbf)",
                           .legend = {{'f', "R/N"}, {'b', "R+/N"}},
                           .top = 5,
                           .left = 5})
      .expect(ScreenExpect{.text = R"(
│Called from R14(114)
└─Premi un Tasto─)",
                           .top = 22,
                           .left = 5,
                           .width = 17})
      .key(key::Enter)
      .expect(ScreenExpect{.text = R"(
│Called from R20(120)                                                 │
└─Esc=Fine────────────────────────────────────────────────────────────┘)",
                           .top = 22,
                           .left = 5})
      .key(key::Esc);
  // Quit leaves through a ProgramExit exception with code 1 instead of returning.
  try {
    DEFERROR(e, stack, env_);
    FAIL() << "Quit returned";
  } catch (const platform::core::ProgramExit& end) {
    EXPECT_EQ(end.code(), 1);
  }
  // The only tone is the one fatal_wait plays.
  EXPECT_THAT(tones(), ElementsAre(Tone{100, 1}));
  EXPECT_EQ(con().cursor_row(), 24);
  EXPECT_EQ(con().cursor_col(), 0);
  EXPECT_NE(con().cursor_shape(), CursorShape::kHidden);
  // The log holds a separator, the date line, the message and all twenty frames, not only the page
  // that was shown.
  std::string want =
      "----------\r\n15-01-2024\r\nError DBFNTX/1001  Write error: ccli.dbf (DOS Error 112) \r\n";
  for (int i = 1; i <= 20; ++i)
    want += "Called from R" + std::to_string(i) + "(" + std::to_string(100 + i) + ")\r\n";
  EXPECT_EQ(log(), want);
}

}  // namespace
}  // namespace errorhdl

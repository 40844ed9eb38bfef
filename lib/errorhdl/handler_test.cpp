/*
 * Tests the program-wide error handler through a scripted screen. ScriptedUi records every call
 * the handler makes to the screen as a string and answers each alert box from a queue. The fixture
 * gives each test its own log folder, a fixed clock and a dd-mm-yyyy date format, so the expected
 * log text can be compared byte for byte. Most tests call DEFERROR with the fixture's HandlerEnv.
 * The tests of raise, the nested error and escaped exceptions go through the handler in force or
 * program_env(), saving and restoring that shared environment around the call.
 */
#include "lib/errorhdl/handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "lib/errorhdl/dosappe.h"
#include "platform/core/clock.h"
#include "platform/core/date.h"
#include "platform/core/program_exit.h"

namespace errorhdl {
namespace {

namespace fs = std::filesystem;
using platform::core::ProgramExit;

// Records what the handler shows and answers the alerts from a script.
class ScriptedUi : public ErrorUi {
 public:
  // Alert answers, used in order; an alert the script did not expect throws logic_error, so an
  // extra box fails the test instead of blocking it.
  std::deque<int> answers;
  // One string per screen call, in call order; tests compare the whole list, so both the order and
  // the count matter.
  std::vector<std::string> events;

  // Records the box as "alert text [a,b]". A box with no buttons returns 1 without using the
  // script, which is how the buttonless index warning passes.
  int alert(const std::string& text, const std::vector<std::string>& choices) override {
    std::string e = "alert " + text + " [";
    for (std::size_t i = 0; i < choices.size(); ++i) e += (i ? "," : "") + choices[i];
    events.push_back(e + "]");
    if (choices.empty()) return 1;
    if (answers.empty()) throw std::logic_error("alert not in the script: " + text);
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  void beep() override { events.push_back("beep"); }
  void fatal_open() override { events.push_back("open"); }
  void fatal_push(const std::string& line) override { events.push_back("push " + line); }
  void fatal_wait() override { events.push_back("wait"); }
  void fatal_leave() override { events.push_back("leave"); }
};

class Handler : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so tests and parallel runs never share
  // a log; the network flag is cleared because tests read it afterwards.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("errorhdl-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    env_.ui = &ui_;
    env_.log_folder = dir_;
    set_network_error(false);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads whichever log file error_log_path finds in the folder, in binary so the "\r\n" endings
  // are compared as written; a missing file reads as an empty string.
  std::string log() const {
    std::ifstream in(error_log_path(dir_), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // An open failure of ccli.dbf that allows both Retry and Default. Per the tests, os 32 is
  // answered Default quietly and sets the network flag, while 0, 2 and 5 reach the screen.
  static ErrorInfo open_error(int os) {
    return {.kind = Kind::kOpen,
            .subsystem = "DBFNTX",
            .subcode = subcode::kOpen,
            .os_code = os,
            .description = "Open error",
            .file = "ccli.dbf",
            .can_retry = true,
            .can_default = true};
  }

  // A fixed clock, so every expected log line carries "07-03-2024".
  platform::core::ManualClock clock_{{2024, 3, 7, 10, 30, 0, 0}};
  platform::core::ScopedClock use_clock_{clock_};
  platform::core::ScopedDateSettings dates_{"dd-mm-yyyy", 1940};
  fs::path dir_;
  ScriptedUi ui_;
  HandlerEnv env_;
  // Innermost first: NET_USE is where the error arose. The short log lines name only NET_USE,
  // while the fatal window and block name all three routines.
  const std::vector<CallSite> stack_{{"NET_USE", 41}, {"OPENALL", 212}, {"MAIN", 30}};
};

// Each case clears the network flag first, so the flag checked afterwards comes from that case
// alone; none of these kinds may touch the screen or the log.
TEST_F(Handler, AnswersTheQuietKindsWithoutShowingOrLogging) {
  struct Case {
    ErrorInfo e;
    Resolution want;
    bool network_error;
  };
  const Case cases[] = {
      {{.kind = Kind::kDivisionByZero, .subsystem = "BASE"}, {Answer::kSubstitute, 0}, false},
      {open_error(32), {Answer::kDefault, 0}, true},
      {{.kind = Kind::kAppendLock,
        .subsystem = "DBFNTX",
        .subcode = subcode::kAppendLock,
        .os_code = os_code::kSharingViolation,
        .can_default = true},
       {Answer::kDefault, 0},
       true},
  };
  for (const auto& c : cases) {
    set_network_error(false);
    EXPECT_EQ(DEFERROR(c.e, stack_, env_), c.want);
    EXPECT_EQ(network_error(), c.network_error);
  }
  EXPECT_TRUE(ui_.events.empty());
  EXPECT_FALSE(fs::exists(dir_ / "error"));
  // A zero divisor gets the handler's substitute, which is 0 here; any other divisor gives the
  // true quotient, 7 / 2 = 3.5.
  EXPECT_EQ(quotient(7, 0), 0);
  EXPECT_EQ(quotient(7, 2), 3.5);
}

// Each combination of Retry and Default, each answer the user can give.
TEST_F(Handler, OffersTheChoicesTheOperationAllowsAndAnswersTheChosenOne) {
  struct Case {
    bool retry, dflt;
    Kind kind;
    const char* choices;
    int answer;
    Answer want;
  };
  // The answer is the 1-based button number, so with "Quit,Default" the answer 2 means Default,
  // and with three buttons 3 means Default.
  const Case cases[] = {
      {true, true, Kind::kOpen, "Quit,Retry,Default", 2, Answer::kRetry},
      {true, true, Kind::kOpen, "Quit,Retry,Default", 3, Answer::kDefault},
      {true, false, Kind::kOpen, "Quit,Retry", 2, Answer::kRetry},
      {false, true, Kind::kOpen, "Quit,Default", 2, Answer::kDefault},
      {false, true, Kind::kLock, "Quit,Default", 2, Answer::kDefault},
      // A failed write, commit or create never offers "Default".
      {true, true, Kind::kWrite, "Quit,Retry", 2, Answer::kRetry},
      {true, true, Kind::kCommit, "Quit,Retry", 2, Answer::kRetry},
      {true, true, Kind::kCreate, "Quit,Retry", 2, Answer::kRetry},
  };
  for (const auto& c : cases) {
    ui_.events.clear();
    ui_.answers = {c.answer};
    // Only the kind and the two permissions vary. The expected box text is the same for every
    // kind, and os_code 0 adds no "(DOS Error" line.
    ErrorInfo e = open_error(0);
    e.kind = c.kind;
    e.can_retry = c.retry;
    e.can_default = c.dflt;
    EXPECT_EQ(DEFERROR(e, stack_, env_).answer, c.want);
    ASSERT_EQ(ui_.events.size(), 1u);
    EXPECT_EQ(ui_.events[0],
              std::string("alert Error DBFNTX/1001  Open error: ccli.dbf [") + c.choices + "]");
  }
  EXPECT_FALSE(network_error());
  EXPECT_FALSE(fs::exists(dir_ / "error"));
}

// An append refused for any reason but another workstation's append says
// why and leaves its line in the log, whichever answer follows; so does a
// change the engine gave up for good (the table was replaced), whose box
// has Ok alone.
TEST_F(Handler, AnAppendRefusedForAReasonSaysWhyAndLogsIt) {
  const struct {
    Kind kind;
    int subcode;
    bool given_up;
    int answer;
    Answer want;
    const char* choices;
  } cases[] = {
      {Kind::kAppendLock, subcode::kAppendLock, false, 2, Answer::kRetry, "Quit,Retry,Default"},
      {Kind::kAppendLock, subcode::kAppendLock, false, 3, Answer::kDefault, "Quit,Retry,Default"},
      {Kind::kAppendLock, subcode::kAppendLock, true, 1, Answer::kDefault, "Ok"},
      {Kind::kCommit, subcode::kWrite, true, 1, Answer::kDefault, "Ok"},
  };
  for (const auto& c : cases) {
    ui_.events.clear();
    ui_.answers = {c.answer};
    // The log is removed before each case, so log() holds only the line of that case.
    fs::remove(error_log_path(dir_));
    const ErrorInfo e{.kind = c.kind,
                      .subsystem = "DBFNTX",
                      .subcode = c.subcode,
                      .description = "table replaced or removed by another process",
                      .file = "ccli.dbf",
                      .can_retry = !c.given_up,
                      .can_default = true,
                      .given_up = c.given_up};
    EXPECT_EQ(DEFERROR(e, stack_, env_).answer, c.want);
    const std::string message = "Error DBFNTX/" + std::to_string(c.subcode) +
                                "  table replaced or removed by another process: ccli.dbf";
    ASSERT_EQ(ui_.events.size(), 1u);
    EXPECT_EQ(ui_.events[0], "alert " + message + " [" + c.choices + "]");
    // The short log form: the date, one space, the message, then only the innermost routine,
    // indented by one space.
    EXPECT_EQ(log(), "07-03-2024 " + message + "\r\n Called from NET_USE(41)\r\n");
    EXPECT_FALSE(network_error());
  }
}

// Esc (0) shows the same box again, twice here, before 2 picks Retry. A nonzero OS code becomes
// its own ';'-separated line of the box.
TEST_F(Handler, EscAsksAgainAndTheOsCodeHasItsOwnLine) {
  ui_.answers = {0, 0, 2};
  EXPECT_EQ(DEFERROR(open_error(5), stack_, env_).answer, Answer::kRetry);
  const std::string box =
      "alert Error DBFNTX/1001  Open error: ccli.dbf;(DOS Error 5) [Quit,Retry,Default]";
  EXPECT_EQ(ui_.events, std::vector<std::string>(3, box));
}

TEST_F(Handler, QuitShowsTheStackLogsItAndEndsWithCodeOne) {
  bool register_open = true;
  std::vector<std::string> order;
  // The hooks record their calls in order, so the test can check the sequence of the fatal end.
  env_.hooks.register_open = [&] {
    order.push_back("register?");
    return register_open;
  };
  env_.hooks.close_tables = [&] { order.push_back("close"); };
  env_.hooks.logout = [&] { order.push_back("logout"); };
  ErrorInfo e{.kind = Kind::kWrite,
              .subsystem = "DBFNTX",
              .subcode = subcode::kWrite,
              .os_code = 5,
              .description = "Write error",
              .file = "cfat.dbf",
              .can_retry = true};
  // Answer 1 is Quit, so DEFERROR must not return and may only throw ProgramExit(1).
  ui_.answers = {1};
  try {
    DEFERROR(e, stack_, env_);
    FAIL() << "Quit returned";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.code(), 1);
  }
  // In the fatal window and the log, the OS code follows the message on the same line, with a
  // trailing space. In the alert it has its own line.
  const std::string msg = "Error DBFNTX/1011  Write error: cfat.dbf (DOS Error 5) ";
  EXPECT_EQ(ui_.events,
            (std::vector<std::string>{
                "alert Error DBFNTX/1011  Write error: cfat.dbf;(DOS Error 5) [Quit,Retry]", "open",
                "push " + msg, "push Called from NET_USE(41)", "push Called from OPENALL(212)",
                "push Called from MAIN(30)", "wait", "leave"}));
  // The fatal block starts with a dashed line and the date on a line of its own, lists every
  // routine, and ends with the logout line because the register was open.
  EXPECT_EQ(log(), "----------\r\n07-03-2024\r\n" + msg +
                       "\r\nCalled from NET_USE(41)\r\nCalled from OPENALL(212)\r\n"
                       "Called from MAIN(30)\r\nchiudo log attivita errorsys:outlog()\r\n");
  // The tables are closed before the workstation register is touched.
  EXPECT_EQ(order, (std::vector<std::string>{"register?", "close", "logout"}));

  // Without the register open there is no logout and no line for it.
  fs::remove(dir_ / "error");
  order.clear();
  register_open = false;
  ui_.answers = {1};
  // With os_code 0 the message has no "(DOS Error" suffix; the find below expects the routines to
  // follow the message directly.
  e.os_code = 0;
  EXPECT_THROW(DEFERROR(e, stack_, env_), ProgramExit);
  EXPECT_EQ(order, (std::vector<std::string>{"register?", "close"}));
  EXPECT_EQ(log().find("outlog"), std::string::npos);
  EXPECT_NE(log().find("\r\nError DBFNTX/1011  Write error: cfat.dbf\r\nCalled"),
            std::string::npos);
}

TEST_F(Handler, AppendsToAnErrorLogSpelledOtherwiseAndOverwritesItsCtrlZ) {
  // An existing log spelled "ERROR" that ends in a Ctrl-Z byte. The handler must append to this
  // file, never create "error", and write over the Ctrl-Z.
  std::ofstream(dir_ / "ERROR", std::ios::binary) << "old\r\n\x1a";
  ui_.answers = {1};
  // An ErrorInfo with only subsystem and subcode: the message is just "Error TERM/3", and answer 1
  // ends the program.
  EXPECT_THROW(DEFERROR({.subsystem = "TERM", .subcode = 3}, {{"MAIN", 9}}, env_), ProgramExit);
  EXPECT_FALSE(fs::exists(dir_ / "error"));
  EXPECT_EQ(log(), "old\r\n----------\r\n07-03-2024\r\nError TERM/3\r\nCalled from MAIN(9)\r\n");
}

TEST_F(Handler, TheIndexErrorLogsTwoLinesBeepsAndHasItsOwnAlert) {
  const ErrorInfo e{.kind = Kind::kIndex,
                    .subsystem = "DBFNTX",
                    .subcode = 1210,
                    .description = "Index corrupted",
                    .file = "ccli1.ntx",
                    .can_retry = true,
                    .can_default = true};
  // With Default allowed, the index error beeps and shows a warning box with no buttons before the
  // ordinary box. The log is compared exactly, including the padding of the subcode and the date
  // that follows it with no separator.
  ui_.answers = {3};
  EXPECT_EQ(DEFERROR(e, stack_, env_).answer, Answer::kDefault);
  EXPECT_EQ(ui_.events,
            (std::vector<std::string>{
                "beep", "alert Errore negli indici;Ricostruirli e contattare l'assistenza []",
                "alert Error DBFNTX/1210  Index corrupted: ccli1.ntx [Quit,Retry,Default]"}));
  EXPECT_EQ(log(),
            "Probabile falso allarme DBFNTX/      121007-03-2024\r\n Called from NET_USE(41)\r\n");

  // Without "Default" it is an ordinary error.
  ui_.events.clear();
  ui_.answers = {2};
  ErrorInfo no_default = e;
  // Without Default there is no beep, no warning box and no log line, only the ordinary alert.
  no_default.can_default = false;
  EXPECT_EQ(DEFERROR(no_default, stack_, env_).answer, Answer::kRetry);
  EXPECT_EQ(ui_.events.size(), 1u);
}

TEST_F(Handler, RaiseUsesTheHandlerInForceAndALocalOneForAWhile) {
  ErrorInfo seen;
  {
    // The local handler replaces the program-wide one for this scope. raise passes it the active
    // routines, so the ROUTINE declared below is the innermost entry.
    ScopedHandler local([&](const ErrorInfo& e, const std::vector<CallSite>& stack) {
      seen = e;
      EXPECT_EQ(stack.front().routine, "LOCAL");
      return Resolution{Answer::kRetry, 0};
    });
    ROUTINE("LOCAL");
    EXPECT_EQ(raise(open_error(5)).answer, Answer::kRetry);
  }
  EXPECT_EQ(seen.os_code, 5);
  // Back to the program-wide one: a quiet answer needs no screen.
  EXPECT_EQ(raise(open_error(32)).answer, Answer::kDefault);
  EXPECT_TRUE(network_error());
}

// An error raised while the screen is showing another (the screen itself
// fails) is answered without the screen instead of recursing.
TEST_F(Handler, AnErrorInsideTheHandlerEndsWithoutTheScreen) {
  // The screen raises a second error from inside its alert. That error must end the program
  // without the screen: its fatal end logs "Error TERM/7" and records no open, push or wait on
  // this screen.
  class FailingUi : public ScriptedUi {
    int alert(const std::string&, const std::vector<std::string>&) override {
      raise({.kind = Kind::kWrite, .subsystem = "TERM", .subcode = 7, .can_retry = true});
      return 2;
    }
  } failing;
  // program_env() is shared by all tests, so it is saved here and restored after the call.
  HandlerEnv& env = program_env();
  const HandlerEnv saved = env;
  env.ui = &failing;
  env.log_folder = dir_;
  try {
    raise(open_error(5));
    FAIL() << "no end";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.code(), 1);
  }
  env = saved;
  EXPECT_NE(log().find("Error TERM/7\r\n"), std::string::npos);
  EXPECT_TRUE(failing.events.empty());
}

// Both the VALIDATE and the NESTED frames come from the same ROUTINE statement, so both report
// this one recorded line.
int g_deep_line = 0;
void deep_failure(int depth) {
  ROUTINE(depth ? "NESTED" : "VALIDATE");
  g_deep_line = __LINE__ - 1;
  // deep_failure(1) runs NESTED, which calls itself with depth 0 and marks VALIDATE, then throws;
  // with the test's MAIN marker the trail has three routines.
  if (depth == 0) throw std::out_of_range("indice fuori limite");
  deep_failure(depth - 1);
}

TEST_F(Handler, AnEscapedExceptionIsShownWithQuitAloneAndLogged) {
  HandlerEnv& env = program_env();
  const HandlerEnv saved = env;
  env.ui = &ui_;
  env.log_folder = dir_;
  // Esc (0) and then Quit (1): an escaped exception offers Quit alone, and Esc asks again.
  ui_.answers = {0, 1};
  int code = 0;
  int main_line = 0;
  {
    ROUTINE("MAIN");
    main_line = __LINE__ - 1;
    try {
      deep_failure(1);
    } catch (...) {
      // Called inside the catch while the MAIN marker is still in scope. The routines logged are
      // the ones the exception passed through, innermost first.
      code = handle_escaped_exception(std::current_exception());
    }
  }
  env = saved;
  EXPECT_EQ(code, 1);
  const std::string msg = "Error C++/0  indice fuori limite: std::out_of_range";
  ASSERT_GE(ui_.events.size(), 3u);
  EXPECT_EQ(ui_.events[0], "alert " + msg + " [Quit]");
  EXPECT_EQ(ui_.events[1], ui_.events[0]);  // Esc asked again
  EXPECT_EQ(log(), "----------\r\n07-03-2024\r\n" + msg + "\r\nCalled from VALIDATE(" +
                       std::to_string(g_deep_line) + ")\r\nCalled from NESTED(" +
                       std::to_string(g_deep_line) + ")\r\nCalled from MAIN(" +
                       std::to_string(main_line) + ")\r\n");

  // An escaped ProgramExit gives back its own code, here 0, instead of 1.
  EXPECT_EQ(handle_escaped_exception(std::make_exception_ptr(ProgramExit(0))), 0);
}

TEST_F(Handler, AnEngineErrorThrownKeepsItsDescription) {
  const ErrorInfo info = open_error(2);
  const ErrorInfo got = describe_exception(std::make_exception_ptr(Error(info)));
  EXPECT_EQ(error_message(got), "Error DBFNTX/1001  Open error: ccli.dbf");
  EXPECT_EQ(got.os_code, 2);
  // The thrown Error keeps its message and OS code, but both permissions come back false, although
  // open_error set both.
  EXPECT_FALSE(got.can_retry || got.can_default);
  const ErrorInfo sys = describe_exception(
      std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "scrittura")));
  // A system_error with ENOSPC maps to os_code::kDiskFull.
  EXPECT_EQ(sys.os_code, os_code::kDiskFull);
}

}  // namespace
}  // namespace errorhdl

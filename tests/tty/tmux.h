// Drives a program in a private tmux server: starts it at a given size,
// sends keys, reads the pane back as a Screen (text and colours), and
// waits by polling. Each session has its own server socket (-L), killed
// at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/screen.h"
#include "platform/console/screen_text.h"

namespace planzoti_test {

class TmuxSession {
 public:
  // The program runs in `folder` when one is given.
  TmuxSession(const std::string& program, int rows, int cols, const std::string& folder = "");
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names: "M-x", "C-Left", "S-F5", "Escape", "BTab" ...
  void send_keys(const std::vector<std::string>& keys);
  // Text sent as it stands (UTF-8).
  void send_text(const std::string& utf8);
  void resize(int rows, int cols);
  // A tmux format of the pane, such as "#{alternate_on}".
  std::string format(const std::string& fmt);
  // The pane as a screen.
  platform::console::Screen capture();
  // The pane's text with the lines scrolled above it (UTF-8), for what a
  // program printed just before it ended.
  std::string scrollback();

  // Polls until the predicate holds or the time is up.
  bool wait_until(const std::function<bool()>& ok, std::chrono::milliseconds limit);
  // The same, but gives up early once the program has ended and its pane
  // has had the time to show the last of its output.
  bool wait_while_running(const std::function<bool()>& ok, std::chrono::milliseconds limit);
  // Polls until the pane shows the expectation; the last difference on failure.
  std::optional<std::string> wait_for(const platform::console::ScreenExpect& e,
                                      std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The exit status once the program has ended, nothing when it still runs.
  std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The process id of the program in the pane.
  int pid();
  // Where the program stands, for a failure message: the pane, or once the
  // program has ended its exit status and the last lines of the pane (what
  // it printed as it died).
  std::string state();

 private:
  std::string run(const std::string& args);
  std::string dir_;
  std::string socket_;
  std::string config_;
  std::string pid_file_;
  std::string status_file_;
};

// A working folder of its own for one run of the program, holding a main.ini
// for a 25 x 80 screen (so nothing is asked at start) unless `with_main_ini`
// is false; removed with everything in it at the end.
class WorkingFolder {
 public:
  explicit WorkingFolder(bool with_main_ini = true);
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string read(const std::string& name) const;

 private:
  std::string path_;
};

// The pane's text (UTF-8), and waits of up to 30 seconds (less once the
// program has ended) for a text to show on it or to leave it; a failure
// says where the program stands.
inline std::string pane_text(TmuxSession& t) {
  return platform::console::screen_text(t.capture());
}
inline ::testing::AssertionResult pane_shows(TmuxSession& t, const std::string& s) {
  if (t.wait_while_running([&] { return pane_text(t).find(s) != std::string::npos; },
                           std::chrono::seconds(30)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no \"" << s << "\" on the pane; " << t.state();
}
inline ::testing::AssertionResult pane_gone(TmuxSession& t, const std::string& s) {
  if (t.wait_while_running([&] { return pane_text(t).find(s) == std::string::npos; },
                           std::chrono::seconds(30)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << s << "\" stays on the pane; " << t.state();
}

// A modal box of the program on the screen: the alert box every message,
// question and error of the program opens (a single frame in the middle of
// the screen, a blank row, then the buttons with one highlighted). Its
// lines and its buttons, as UTF-8 text; nothing when no such box shows.
struct ModalBox {
  std::vector<std::string> lines;
  std::vector<std::string> buttons;
  // Whether a line of it, or its lines joined by ";", hold `text`.
  bool shows(const std::string& text) const;
  // Its lines and buttons, for a failure message.
  std::string describe() const;
};
std::optional<ModalBox> modal_box(const platform::console::Screen& s);

// Answers with Enter each alert of `alerts` (a text of each) in their order,
// then waits for `then` on a pane with no box left. Any box it was not told
// about stops it, whatever its kind: one with another text where an alert
// was expected, a question ("No", "Si") or an error box where an alert
// ("Ok") was, or a box where `then` was expected. The failure shows where.
::testing::AssertionResult alerts_answered(TmuxSession& t, const std::vector<std::string>& alerts,
                                           const std::string& then);

// Sends keys, or text, and waits up to 30 seconds for the pane (its text,
// colours or cursor) to change: the program has taken them. False when
// nothing changed. For a screen that drops the keys typed ahead of it, such
// as a cell edit that has not begun yet.
inline bool keys_taken(TmuxSession& t, const std::vector<std::string>& keys) {
  const std::string before = platform::console::dump_screen(t.capture());
  t.send_keys(keys);
  return t.wait_until([&] { return platform::console::dump_screen(t.capture()) != before; },
                      std::chrono::seconds(30));
}
inline bool text_taken(TmuxSession& t, const std::string& utf8) {
  const std::string before = platform::console::dump_screen(t.capture());
  t.send_text(utf8);
  return t.wait_until([&] { return platform::console::dump_screen(t.capture()) != before; },
                      std::chrono::seconds(30));
}

// A pause longer than the program's wait for the byte after a lone Esc, so
// that the next key is not read with it as one Alt key. The pause itself is
// what is needed: a lone Esc may change nothing on the screen.
inline void past_lone_esc(TmuxSession& t) {
  t.wait_until([] { return false; }, std::chrono::milliseconds(200));
}

// Alt+X until the program ends; its exit code, nothing when it still runs
// after 30 tries. A key that reaches a job before it ends is the job's:
// ask until it ends.
inline std::optional<int> end_with_alt_x(TmuxSession& t) {
  std::optional<int> code;
  for (int i = 0; i < 30 && !code; ++i) {
    t.send_keys({"M-x"});
    code = t.wait_exit(std::chrono::seconds(1));
  }
  return code;
}

// The bytes of a file, empty when there is none.
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The name, as it stands in `folder`, of the file whose name in lower case
// is `lower_name` (the program finds its files whatever their case); empty
// when there is none.
inline std::string file_named(const std::string& folder, const std::string& lower_name) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string have = e.path().filename().string();
    for (char& c : have) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (have == lower_name) return e.path().filename().string();
  }
  return {};
}

// The name, as it stands in `folder`, of the print file of the device "OUT":
// "out.prn", or "out-<identity>.prn" for a workstation with an identity
// (every program run here gets one); empty when there is none.
inline std::string out_file(const std::string& folder) {
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string have = e.path().filename().string();
    for (char& c : have) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (have == "out.prn" || (have.starts_with("out-") && have.ends_with(".prn")))
      return e.path().filename().string();
  }
  return {};
}

// The print files (".prn") of the working folder, one after the other.
inline std::string print_files(const WorkingFolder& work) {
  std::string all;
  for (const auto& e : std::filesystem::directory_iterator(work.path()))
    if (e.path().extension() == ".prn") all += work.read(e.path().filename().string());
  return all;
}

// In the open pull-down, moves down until the message line names the
// entry, wherever it stands, then chooses it; false when no entry of the
// pull-down has that message. Where several entries share one message,
// `nth` picks among them in their order.
inline bool choose_entry(TmuxSession& t, const std::string& message, int nth = 1) {
  auto last_line = [&] {
    const std::string s = pane_text(t);
    return s.substr(s.rfind('\n', s.size() - 2) + 1);
  };
  bool before = false;
  for (int i = 0; i < 40; ++i) {
    const bool here = last_line().find(message) != std::string::npos;
    if (here && !before && --nth == 0) {
      t.send_keys({"Enter"});
      return true;
    }
    before = here;
    keys_taken(t, {"Down"});
  }
  return false;
}

// Opens "Utilità" and chooses the entry whose message line names `message`.
inline bool choose_utility(TmuxSession& t, const std::string& message) {
  t.send_keys({"M-u"});
  return pane_shows(t, "Ricostruzione indici") && choose_entry(t, message);
}

// From the main menu to the patient registry; false when a screen on the
// way did not show.
inline bool registry_opened(TmuxSession& t) {
  if (!pane_shows(t, " Exit  paZienti  Primanota")) return false;
  t.send_keys({"M-z"});
  if (!pane_shows(t, "│ Pazienti Alt+P ")) return false;
  t.send_keys({"Enter"});
  return pane_shows(t, "ANAGRAFICA PAZIENTI");
}

// From the main menu to the patient registry with a new patient whose
// surname is typed in its cell; the patient's row stays highlighted. False
// when a screen on the way did not show.
inline bool registry_with_new_patient(TmuxSession& t, const std::string& surname) {
  if (!registry_opened(t)) return false;
  t.send_keys({"F2"});
  if (!pane_shows(t, "Confermi aggiunta nuovo PAZIENTE")) return false;
  t.send_keys({"Right", "Enter"});
  if (!pane_shows(t, "AF10=Seleziona")) return false;
  t.send_keys({"Right", "Right"});
  t.send_text(surname);
  t.send_keys({"Enter"});
  return true;
}

// From the patient registry back to the main menu (F10), then the program
// ended with Alt+X; "" when it ended with 0, else where it stopped.
inline std::string registry_left_and_ended(TmuxSession& t) {
  if (auto r = pane_shows(t, "ANAGRAFICA PAZIENTI"); !r) return r.message();
  t.send_keys({"F10"});
  if (auto r = pane_shows(t, " Exit  paZienti  Primanota"); !r) return r.message();
  const std::optional<int> code = end_with_alt_x(t);
  if (code != 0) return code ? "ended with " + std::to_string(*code) : "still running";
  return {};
}

// Runs a shell command (stderr joined to stdout) and gives its output;
// `status` gets what pclose answered.
inline std::string run_command(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[512];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  const int rc = p != nullptr ? ::pclose(p) : -1;
  if (status != nullptr) *status = rc;
  return out;
}

// What Python prints for `expression` (such as "r['CRIF'], r['NOME']") of
// each record `r` of a table, read by the dbfread module.
inline std::string dbf_print(const std::string& file, const std::string& expression) {
  return run_command(std::string(PLANZOTI_PYTHON3) + " -c \"import dbfread; [print(" + expression +
                     ") for r in dbfread.DBF('" + file + "')]\"");
}

// The records of a table as the dbfread module of Python reads them, one
// line each, the `fields` (a Python list: "['COD', 'DESCR']") trimmed and
// joined by "|".
inline std::string dbf_rows(const std::string& file, const std::string& fields) {
  return run_command(std::string(PLANZOTI_PYTHON3) +
                     " -c \"import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1], "
                     "encoding='cp437'):\n  print('|'.join(str(r[f]).strip() for f in " +
                     fields + "))\" '" + file + "'");
}

// The command line that runs `program` with a display and a stand-in for the
// system's viewer: "xdg-open" only notes what it was asked to show, one line
// each, in xdg.args of the working folder.
inline std::string with_viewer_stub(const WorkingFolder& work, const std::string& program) {
  ::mkdir((work.path() + "/bin").c_str(), 0755);
  std::ofstream(work.path() + "/bin/xdg-open")
      << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " << work.path() << "/xdg.args\n";
  ::chmod((work.path() + "/bin/xdg-open").c_str(), 0755);
  return "env DISPLAY=:99 PATH=" + work.path() + "/bin:" + std::getenv("PATH") + " " + program;
}

// Lets `program` make its tables in the folder at a first start; "" when
// it went well, else what went wrong.
inline std::string tables_made(const WorkingFolder& work,
                               const std::string& program = PLANZOTI_EXE) {
  TmuxSession t(program, 25, 80, work.path());
  if (auto r = pane_shows(t, " Exit  paZienti"); !r) return r.message();
  t.send_keys({"M-x"});
  if (t.wait_exit() != 0) return "the first start did not end well";
  return {};
}

// The command line of a Python script of the sources (`script`, from the
// top folder) with its arguments.
inline std::string python_script(const std::string& script, const std::string& args) {
  return std::string(PLANZOTI_PYTHON3) + " " + PLANZOTI_SOURCE_DIR + "/" + script + " " + args;
}

// Appends records to the tables of the folder through the oracle script:
// `records` is pairs of a table and its fields, "ccli.dbf 'CRIF=1;NOME=Anna'
// cint.dbf 'RIF=10;CRIF=1'". What the script said, "" when all went well.
inline std::string add_records(const WorkingFolder& work, const std::string& records) {
  return run_command(python_script("datamodel/oracle/add_records.py", work.path() + " " + records));
}

// The command line that fills the cash book of the folder with the
// movements, types and categories of the cash-book oracle's fixture.
inline std::string movi_fixture(const WorkingFolder& work) {
  return python_script("cashbook/oracle/movi_fixture.py", "make '" + work.path() + "'");
}

// Lets `program` make its tables in the folder at a first start, then runs
// `fixture` (a shell command) to fill them; "" when both went well, else
// what went wrong.
inline std::string tables_made_then(const WorkingFolder& work, const std::string& program,
                                    const std::string& fixture) {
  if (std::string made = tables_made(work, program); !made.empty()) return made;
  int status = -1;
  const std::string out = run_command(fixture, &status);
  return status == 0 ? std::string() : out;
}

// From the main menu, rebuilds the indexes from "Utilità", so they follow
// the records a fixture appended; false when a screen on the way (the main
// menu first) did not show.
inline bool indexes_rebuilt(TmuxSession& t) {
  using namespace std::chrono_literals;
  if (!pane_shows(t, " Exit  paZienti")) return false;
  t.send_keys({"M-u"});
  if (!pane_shows(t, "Ricostruzione indici")) return false;
  for (int i = 0; i < 4; ++i) t.send_keys({"Down"});
  t.send_keys({"Enter"});
  return t.wait_until(
      [&] { return pane_text(t).find("Ricostruzione indici") == std::string::npos; }, 30s);
}

// The program copied into a folder of its own that every user may enter and
// read but only its owner (root) may write, for the tests that start it as
// other user ids: the build folder may lie under one they cannot enter. The
// program needs nothing else of the build at run time. Removed at the end.
class ProgramForOtherUsers {
 public:
  explicit ProgramForOtherUsers(const std::string& program = PLANZOTI_EXE);
  ~ProgramForOtherUsers();
  ProgramForOtherUsers(const ProgramForOtherUsers&) = delete;
  ProgramForOtherUsers& operator=(const ProgramForOtherUsers&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

// The command line that runs `command` as the user id `uid`, whose primary
// group has the same number, with the supplementary group `group` when one
// is given and none otherwise.
std::string as_user(int uid, std::optional<int> group, const std::string& command);

// Parses `capture-pane -p -e -N` output into a screen of the given size.
platform::console::Screen parse_capture(const std::string& text, int rows, int cols);

}  // namespace planzoti_test

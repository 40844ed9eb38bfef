#include "print/prdev.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/console/keys.h"
#include "platform/console/testing.h"
#include "platform/core/cp437.h"
#include "platform/os/test_folder.h"
#include "print/codes.h"
#include "print/frame.h"
#include "print/job.h"
#include "print/test_util.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace {

namespace con = platform::console;
namespace fs = std::filesystem;
using print::testing::alert_line;
using print::testing::alert_lines;
using print::testing::read_file;
using print::testing::run_tool;

const std::string kEsc = "\x1b";

// Sets an environment variable for the test's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A working folder with stub lp, xdg-open and converter programs on PATH
// that record their arguments (one per line) and what they were given.
class PrDev : public con::ConsoleTest {
 protected:
  PrDev() : previous_(fs::current_path()) {
    fs::current_path(folder_.path());
    fs::create_directory(bin_);
    stub("lp", "printf '%s\\n' \"$@\" > \"$STUB_LOG/lp.args\"\n"
               "for last; do :; done\n"
               "cat \"$last\" > \"$STUB_LOG/lp.input\"\n"
               "exit ${LP_STATUS:-0}\n");
    stub("xdg-open", "printf '%s\\n' \"$@\" >> \"$STUB_LOG/xdg-open.args\"\n");
    stub("stubconv", "printf '%s\\n' \"$@\" > \"$STUB_LOG/stubconv.args\"\n"
                     "exit ${CONV_STATUS:-0}\n");
    AINI().clear();
    INIPUT(AINI(), std::string("pdf"), std::string("pdfmake"), "");
    SETDEV("OUT");
  }
  ~PrDev() override {
    print::discard();
    fs::current_path(previous_);
  }

  void stub(const std::string& name, const std::string& body) {
    folder_.write("bin/" + name, "#!/bin/sh\n" + body);
    ::chmod((bin_ / name).c_str(), 0755);
  }
  std::string log(const std::string& name) const { return read_file(folder_ / "log" / name); }
  bool logged(const std::string& name) const { return fs::exists(folder_ / "log" / name); }

  // The report every device is tried with: codes by name, a framed page,
  // a value from a table holding ESC.
  bool test_report(WinRecord* window = nullptr) {
    if (!PRDEV("ON", SETDEV(), window)) {
      PRDEV("OFF", std::nullopt, window);
      return false;
    }
    const std::string undo = SETPRINT("RESET,BEGINCOMPR", kEsc + "(10U" + kEsc + "(s0T");
    const std::string box(20, '\xC4');
    print::PageFrame frame({"\xDA" + box + "\xBF  Pag. ##"}, {"\xC0" + box + "\xD9"}, 57);
    for (const char* value : {"Rossi", "Bianchi\x1b(s3B", "Citt\x85"})
      frame.line(AUTOSTUFF("\xB3" + std::string(20, ' ') + "\xB3", 2, print::printable(value), 20));
    frame.finish();
    SETPRINT(undo);
    return PRDEV("OFF", std::nullopt, window);
  }
  std::string golden() const {
    return read_file(fs::path(PLANZOTI_SOURCE_DIR) / "print/testdata/report.golden");
  }

  platform::os::testing::TestFolder folder_;
  fs::path previous_;
  fs::path bin_ = folder_ / "bin";
  ScopedEnv path_{"PATH", bin_.string() + ":" + std::getenv("PATH")};
  ScopedEnv log_{"STUB_LOG", (folder_ / "log").string()};
  ScopedEnv station_{"STAT_ID", std::nullopt};
  ScopedEnv display_{"DISPLAY", ":99"};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv printer_{"PRINTER", "ufficio"};
  bool made_log_ = fs::create_directory(folder_ / "log");
};

TEST_F(PrDev, TheDeviceMenuOpensOnTheCurrentDevice) {
  SETDEV("PDF");
  script()
      .expect(con::ScreenExpect{.text = "┌─SELEZIONE STAMPANTE───────────┐\n"
                                        "│                               │\n"
                                        "│ 1► Stampa su LPT1             │\n"
                                        "│ 2► Stampa su LPT2             │\n"
                                        "│ 3► Stampa su LPT3             │\n"
                                        "│ 4► Stampa su LPT4             │\n"
                                        "│ W► Stampa su ufficio          │\n"
                                        "│ O► Stampa su File OUT.PRN     │\n"
                                        "│ F► Stampa su File OUTxxx.PRN  │\n"
                                        "│ P► GENERA PDF.PDF             │\n"
                                        "│ ?► Chiede Nome File           │\n"
                                        "│                               │\n"
                                        "└─Selezionare───────────────────┘",
                                .top = 5,
                                .left = 24,
                                .width = 33})
      .key(con::key::Enter);  // the highlighted prompt
  ASSERT_TRUE(PRDEV("ON", SETDEV()));
  EXPECT_EQ(LASTPRDEV(), "PDF.PRN");
  print::discard();
}

TEST_F(PrDev, EscInTheMenuOpensNothing) {
  script()
      .key(con::key::Esc)
      .expect(alert_line("STAMPANTE NON DISPONIBILE"))
      .key(con::key::Enter);
  EXPECT_FALSE(test_report());
  EXPECT_EQ(LASTPRDEV(), "");
  EXPECT_TRUE(fs::is_empty(folder_ / "log"));
}

}  // namespace

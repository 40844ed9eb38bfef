/*
 * Draws the start-up status panel and the help box, and lets the user edit main.ini in an outside
 * editor. COPYWRITE paints a boxed panel showing the output device, the backup folder and the data
 * folder, and whether primanota is on. HELP saves the screen under its box, waits for one key and
 * restores it. NOTEPAD first keeps a time-stamped copy of main.ini. It then has the editor work on
 * a draft in a per-user folder, passes the old and new text to store_main_ini_edit only when they
 * differ, and rereads the settings.
 */
#include "shell/status.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "datamodel/primano.h"
#include "datamodel/setup.h"
#include "lib/win/alert.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/launch.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace con = platform::console;

namespace {

constexpr const char* kUsage = "uso:  MAIN [prdev]";

using platform::core::fit;

// Texts that come from outside lose their control bytes.
using platform::core::blank_controls;

// Text as long as the width or longer is cut to the width; otherwise half the spare room goes on
// the left, rounded down. For example, "PLANZOTI" in 70 columns gets 31 blanks before it, and the
// result is then fit to the width.
std::string centred(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text.substr(0, width);
  const std::size_t left = (width - text.size()) / 2;
  return fit(std::string(left, ' ') + text, width);
}

// Pads single digits with a zero, so 7 gives "07" and 12 stays "12".
std::string two(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Splits on blanks and tabs, and runs of them make no empty words. There is no quoting, so "emacs
// -nw" gives {"emacs", "-nw"}.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t') {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

}  // namespace

// A replaceable source of the backup folder shown on the panel. By default it is the bkupdir key
// of the [backup] section, or empty when that key is absent.
std::function<std::string()>& status_backup_folder() {
  static std::function<std::string()> source = [] {
    return main_ini_get("backup", "bkupdir").value_or("");
  };
  return source;
}

bool COPYWRITE() {
  ROUTINE("COPYWRITE");
  con::Console& c = con::console();
  c.set_color("N/W,W/N");
  const con::Attr plain = c.standard();
  constexpr int kTop = 8, kBottom = 24, kLeft = 4, kRight = 75;
  // 75 - 4 - 1 = 70 columns lie between the two sides of the box.
  constexpr std::size_t kInside = kRight - kLeft - 1;
  c.fill({kTop, kLeft, kBottom, kRight}, ' ', plain);
  c.box({kTop, kLeft, kBottom, kRight}, platform::console::kBoxSingle, plain);
  // A divider across the whole box at row 17, joined to both sides.
  c.write(17, kLeft, "\xC3" + std::string(kInside, '\xC4') + "\xB4", plain);
  c.write(10, kLeft + 1, centred("PLANZOTI", kInside), plain);
  c.write(11, kLeft + 1, centred("versione 2026.12", kInside), plain);
  c.write(13, 9, "Regolamento Europeo (UE) n. 679/2016 e Fatture Elettroniche", plain);
  c.write(15, kLeft + 1, centred("Gestione dello studio odontoiatrico", kInside), plain);
  c.write(16, kLeft + 1, centred("pazienti, preventivi, fatture e primanota", kInside), plain);
  c.write(18, 5, "OUT:", plain);
  c.write(19, 5, "BKUP:", plain);
  c.write(20, 5, "DATA:", plain);
  c.write(23, 5, kUsage, plain);

  c.set_color("B/W,W/B");
  c.write(18, 10, blank_controls(SETDEV()), c.standard());
  // Starting at column 10, 63 characters end at column 72, left of the right side at 75.
  c.write(19, 10, fit(blank_controls(platform::core::utf8_to_cp437(status_backup_folder()())), 63),
          c.standard());
  const std::string data = SETUPDIR();
  // Empty means the working folder is in use, so the current path is shown; if that path cannot be
  // read, the field is blank. A set SETUPDIR, such as the test archive or an extracted backup, is
  // shown in red.
  if (data.empty()) {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    c.write(20, 10, fit(blank_controls(platform::core::utf8_to_cp437(here)), 63), c.standard());
  } else {
    c.set_color("R/W,W/R");
    c.write(20, 10, fit(blank_controls(platform::core::utf8_to_cp437(data)), 63), c.standard());
  }
  // Thirty blanks clear the 22-character label when primanota is off.
  c.write(22, 5, PRIMANO() ? std::string("Con gestione primanota") : std::string(30, ' '),
          c.standard());
  // Leaves the plain colours set for whatever draws next.
  c.set_color("N/W,W/N");
  return true;
}

bool HELP() {
  ROUTINE("HELP");
  con::Console& c = con::console();
  const WinRecord saved = WINSAVE(6, 8, 18, 75);
  c.set_color("N/W,W/N");
  const con::Attr plain = c.standard();
  c.fill({6, 8, 18, 73}, ' ', plain);
  c.box({6, 8, 18, 73}, platform::console::kBoxSingle, plain);
  const std::string indent(7, ' ');
  const std::pair<int, std::string> lines[] = {
      {7, " Per attivare i comandi usare Alt+lettera evidenziata e frecce. "},
      {9, " In Compilazione lettere:"},
      {10, indent + "Enter     Consente di modificare un campo"},
      {11, indent + "Ctrl+Home Prima colonna della riga"},
      {12, indent + "Ctrl+End  Ultima colonna della riga"},
      {13, indent + "Home      Prima colonna dello schermo"},
      {14, indent + "End       Ultima colonna dello schermo"},
      {16, std::string(" ") + kUsage},
      {17, std::string(13, ' ') + "prdev:  LPT1 LPT2 LPT3 OUT AUTO"},
  };
  for (const auto& [row, text] : lines) c.write(row, 9, text, plain);
  (void)c.read_key();
  WINCLOSE(saved);
  return true;
}

// Gives names of the form main.YYYYMMDD-HHMMSS.ini, with each field after the year zero-padded to
// two digits.
std::string main_ini_copy_name() {
  const auto t = platform::core::clock().now();
  return "main." + std::to_string(t.year) + two(t.month) + two(t.day) + "-" + two(t.hour) +
         two(t.minute) + two(t.second) + ".ini";
}

// VISUAL wins over EDITOR, and the first one that is not blank is the only candidate. Without
// either, nano is tried and then vi. The file name goes last on every command.
std::vector<std::vector<std::string>> editor_commands(const std::string& file) {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    std::vector<std::string> argv = words(platform::os::environment(name));
    if (argv.empty()) continue;
    argv.push_back(file);
    return {argv};
  }
  return {{"nano", file}, {"vi", file}};
}

bool NOTEPAD() {
  ROUTINE("NOTEPAD");
  namespace pos = platform::os;
  const std::string copy = main_ini_copy_name();
  ALERT(
      "ATENZIONE: si è richiesto di modificare main.ini;"
      "modifiche errate possono compromettere il funzionamento del programma"_cp);
  // Only the program's own main.ini is edited: what another member put
  // under its name (a link, a FIFO, a device) is named and left alone.
  const pos::IoResult<std::string> before = pos::read_file(kMainIni);
  // A missing main.ini is not an error: the copy and the edit still go ahead.
  if (!before.ok() && before.error != ENOENT) {
    ALERT("ERRORE;" + pos::file_error_text(kMainIni, before.error) +
          ";main.ini non viene copiato né aperto con l'editor"_cp.str());
    return true;
  }
  if (const auto copied = pos::copy_whole_file(kMainIni, copy, {.keep_times = true}); copied.ok()) {
    ALERT("versione precedente salvata come:" + copy);
  } else {
    ALERT("ERRORE;copia di main.ini su:" + copy + ";non riuscita;" +
          pos::file_error_reason(copied.error));
  }
  // The editor opens a copy in a folder of this user alone (and works
  // there), never a name in the shared folder that another member could
  // swap meanwhile; the edit is then saved key by key onto main.ini as it
  // stands, so what other workstations stored meanwhile stays.
  int error = 0;
  const auto folder = pos::private_folder(
      pos::from_system_path(pos::environment("TEMP")) / ("jq-edit-" + std::to_string(::geteuid())),
      &error);
  // This only names the folder in the error message when no private folder could be made.
  std::filesystem::path draft = "TEMP";
  if (folder) {
    draft = *folder / kMainIni;
    error = pos::write_file(draft, before.value, {.sync = false}).error;
  }
  std::error_code ec;
  if (error != 0) {
    ALERT("ERRORE: editor non avviato;" + pos::file_error_text(draft, error));
    if (folder) std::filesystem::remove_all(*folder, ec);
    return true;
  }
  pos::RunResult result;
  con::console().run_outside([&] {
    for (const auto& argv : editor_commands(kMainIni)) {
      // The editor is given the bare name main.ini, and it runs in the private folder, so it opens
      // the draft.
      result = pos::run_and_wait(argv, *folder);
      // The next candidate is tried only when this one could not start. An editor that ran and
      // then failed ends the loop.
      if (result.outcome != pos::RunResult::Outcome::not_started) break;
    }
  });
  if (result.outcome == pos::RunResult::Outcome::not_started) {
    ALERT("ERRORE: editor non avviato;" + blank_controls(result.error));
  } else if (const auto edited = pos::read_file(draft); !edited.ok()) {
    ALERT("ERRORE: modifiche non lette;" + pos::file_error_text(draft, edited.error));
  } else if (edited.value != before.value) {
    (void)store_main_ini_edit(before.value, edited.value);
  }
  std::filesystem::remove_all(*folder, ec);
  // The settings are reread after every edit, including one that changed nothing.
  INIREAD();
  return true;
}

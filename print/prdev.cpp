#include "print/prdev.h"

#include <unistd.h>

#include <optional>
#include <system_error>
#include <vector>

#include "lib/get/winget.h"
#include "lib/station/inoutlog.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/cp437.h"
#include "platform/os/environment.h"
#include "platform/os/files.h"
#include "platform/os/launch.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"
#include "print/codes.h"
#include "print/job.h"
#include "print/ole/ole.h"
#include "print/render.h"
#include "settings/mainini.h"
#include "settings/screen.h"

namespace fs = std::filesystem;

namespace print {

using platform::core::trim;
using platform::core::upper;

namespace {

constexpr const char* kNotAvailable = "STAMPANTE NON DISPONIBILE";

struct JobState {
  std::string last_device;  // LASTPDEVICE
  fs::path file;            // what the stream writes
  bool device = false;      // a device path, not a file
  std::string queue;        // a queue that gets the file as a raw job
  bool pending = false;     // opened and not yet handed on
  std::string shown;        // the destination the window's title names
};

JobState& job() {
  static JobState j;
  return j;
}

// Print files are made under lower-case names, as every new file is; the
// menu and the job's title name them as they stand on disk.
std::string on_disk(const std::string& name) {
  return platform::core::lower(name);
}

struct Choice {
  char key;
  std::string text;
  std::string device;
};

std::vector<Choice> device_choices() {
  return {{'1', " Stampa su LPT1", "LPT1"},
          {'2', " Stampa su LPT2", "LPT2"},
          {'3', " Stampa su LPT3", "LPT3"},
          {'4', " Stampa su LPT4", "LPT4"},
          {'W', " Stampa su " + platform::os::default_printer_name(), "WIN"},
          {'O', " Stampa su File " + out_file(), "OUT"},
          {'F', " Stampa su File outxxx.prn", "AUTO"},
          {'P', " GENERA " + on_disk(station_file("pdf.pdf")), "PDF"},
          {'?', " Chiede Nome File", "?"}};
}

// The device path or queue of a parallel port: [print] lpt1 to lpt4, read
// without creating the key, else /dev/lp0 to /dev/lp3. A device path is
// taken only where no other member can have written it (trusted_setting);
// a queue name writes nothing of this user's and may come from main.ini.
std::string lpt_target(int port) {
  const std::string key = "lpt" + std::to_string(port);
  const auto is_path = [](const std::string& v) { return trim(v).starts_with("/"); };
  if (auto v = trusted_setting("print", key, is_path); v && !trim(*v).empty()) return trim(*v);
  return "/dev/lp" + std::to_string(port - 1);
}

// A raw job on `queue` (the default one when empty), as an argument list.
bool send_raw(const fs::path& file, const std::string& queue) {
  std::vector<std::string> argv = {"lp"};
  if (!queue.empty()) argv.insert(argv.end(), {"-d", queue});
  argv.insert(argv.end(), {"-o", "raw", file.string()});
  return platform::os::run_and_wait(argv).succeeded();
}

std::string full_path(const fs::path& file) {
  std::error_code ec;
  const fs::path abs = fs::absolute(file, ec);
  return (ec ? file : abs).lexically_normal().string();
}

void remove_file(const fs::path& file) {
  platform::os::remove_entry(platform::os::resolve_path(file));
}

bool ask_replace(const std::string& name) {
  return ALERT("Il file " + name + " esiste gia';Sostituirlo?", {"Si", "No"}) == 1;
}

// "AUTO": the first free numbered file, taken by making it, so workstations
// choosing at once never share one; the last number is overwritten only when
// all are taken.
bool open_auto() {
  JobState& j = job();
  for (int tries = 0; tries <= 100; ++tries) {
    const std::string name = next_auto_name();
    const bool all_taken = platform::os::find_existing(name).has_value();
    j.last_device = name;
    j.shown = on_disk(name);
    j.file = platform::os::from_system_path(name);
    if (open_stream(j.file, false, all_taken)) {
      j.file = stream_path();
      return true;
    }
    // Unless another workstation took the name meanwhile, it cannot be made.
    if (all_taken || !platform::os::find_existing(name)) return false;
  }
  return false;
}

// Resolves the menu's choice into the job's stream; false on failure.
bool open_choice(const std::string& chosen) {
  JobState& j = job();
  j.device = false;
  j.queue.clear();
  std::string name = chosen;
  if (name.size() == 4 && name.starts_with("LPT")) {
    const std::string target = lpt_target(name[3] - '0');
    j.last_device = name;
    j.shown = name;
    if (target.starts_with("/")) {
      j.device = true;
      j.file = target;
      return open_stream(target, true);
    }
    // A print queue: the job goes through a print file of its own.
    j.queue = target;
    j.file = station_file(name + ".PRN");
    if (!open_stream(j.file, false)) return false;
    j.file = stream_path();
    return true;
  }
  bool typed = false;
  if (name == "?") {
    const auto answer = lib::get::input_box(std::string(20, ' '), "Nome File", "Nome File", "@!");
    name = answer.escaped ? std::string() : trim(answer.value.as_text());
    // A Windows network printer path names nothing here.
    if (name.empty() || name.starts_with("\\\\")) return false;
    typed = true;
  }
  if (name == "AUTO") return open_auto();
  name = resolve_name(name);
  j.last_device = name;
  if (typed) {
    if (own_file(name)) {
      ALERT("Il file " + name + " e' un file del programma: scegliere un altro nome");
      return false;
    }
    if (platform::os::find_existing(platform::os::from_system_path(name)) && !ask_replace(name))
      return false;
  }
  const std::string u = upper(name);
  // The OUT listing keeps its device name (and so its printer codes) but is
  // written under this workstation's own file name.
  const bool own = u == "PDF.PRN" || u == "WIN.PRN";
  j.shown = own ? on_disk(station_file(name)) : chosen == "OUT" ? out_file() : on_disk(name);
  j.file = own               ? fs::path(station_file(name))
           : chosen == "OUT" ? fs::path(out_file())
                             : platform::os::from_system_path(name);
  if (!open_stream(j.file, false)) return false;
  j.file = stream_path();  // the name as created on disk
  return true;
}

void hand_on() {
  JobState& j = job();
  const std::string u = upper(j.last_device);
  if (!j.queue.empty()) {
    ALERT(send_raw(j.file, j.queue) ? "Stampa inviata a " + j.queue
                                    : std::string("Stampa fallita"));
  } else if (u.starts_with("ASCI")) {
    ALERT("Stampato su " + full_path(j.file));
  } else if (u.starts_with("PDF")) {
    BAT(j.file.string());
  } else if (u.starts_with("WIN")) {
    ALERT(send_raw(j.file, "") ? "Stampa inviata a " + platform::os::default_printer_name()
                               : std::string("Stampa fallita"));
  }
}

}  // namespace

std::string station_id() {
  return STATID();
}

std::string station_file(const std::string& name) {
  return station_file(name, station_id());
}

std::string station_file(const std::string& name, const std::string& id) {
  if (id.empty()) return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name + "-" + id;
  return name.substr(0, dot) + "-" + id + name.substr(dot);
}

std::string out_file() {
  return on_disk(station_file("OUT.PRN"));
}

std::string resolve_name(const std::string& name) {
  std::string n = name;
  const std::string u = upper(n);
  if (u.starts_with("ASCI"))
    n = "ASCI";
  else if (u.starts_with("PDF"))
    n = "PDF";
  if (n.find('.') == std::string::npos && n.find("\\\\") == std::string::npos)
    n += n == "ASCI" ? ".TXT" : ".PRN";
  return n;
}

std::string next_auto_name() {
  for (int i = 0; i < 100; ++i) {
    const std::string name = i == 0 ? "OUT.PRN" : "OUT" + std::to_string(i) + ".PRN";
    if (!platform::os::find_existing(name)) return name;
  }
  return "OUT99.PRN";
}

bool own_file(const std::string& name) {
  const std::string file = upper(platform::os::from_system_path(name).filename().string());
  for (const char* ext : {".DBF", ".DBT", ".NTX", ".MEM"})
    if (file.ends_with(ext)) return true;
  return file == "MAIN.INI" || file == "SECRETS.INI" || file == "FILE.CHK";
}

bool open_job(WinRecord& window) {
  return open_job(window, SETDEV());
}

bool open_job(WinRecord& window, const std::optional<std::string>& device) {
  if (PRDEV("ON", device, &window)) return true;
  WINCLOSE(window);
  ALERT("INTERRUZIONE");
  return false;
}

void discard(WinRecord* window) {
  JobState& j = job();
  close_stream();
  if (window) WINCLOSE(*window);
  if (j.pending && !j.device) remove_file(j.file);
  j.pending = false;
}

}  // namespace print

bool PRDEV(const std::string& mode, const std::optional<std::string>& device, WinRecord* window,
           const std::optional<std::string>& title) {
  ROUTINE("PRDEV");
  print::JobState& j = print::job();
  if (platform::core::upper(platform::core::trim(mode)) != "ON") {
    print::close_stream();
    if (window) WINCLOSE(*window);
    if (j.pending) {
      j.pending = false;
      // A job that lost lines is never handed on as if it were whole.
      if (const std::string error = print::error_text(); !error.empty())
        ALERT("Stampa fallita;" + error);
      else
        print::hand_on();
    }
    return true;
  }
  print::close_stream();
  j.pending = false;
  const std::string wanted = device ? platform::core::upper(platform::core::trim(*device)) : "OUT";
  const auto choices = print::device_choices();
  std::vector<std::string> prompts;
  int initial = 6;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    prompts.push_back(std::string(1, choices[i].key) + "\x10" + choices[i].text);
    if (choices[i].device == wanted) initial = static_cast<int>(i) + 1;
  }
  const int chosen =
      AUTOMENU(initial, prompts, 5, 24,
               {.spacing = 1, .title = "SELEZIONE STAMPANTE", .footer = "Selezionare"});
  if (chosen < 1 || !print::open_choice(choices[static_cast<std::size_t>(chosen) - 1].device)) {
    ALERT(print::kNotAvailable);
    j.last_device.clear();
    return false;
  }
  j.pending = true;
  if (window) WINTIT(*window, 0, title ? *title : "Stampa su:" + j.shown);
  PRDRIVER(j.last_device);
  return true;
}

std::string LASTPRDEV() {
  ROUTINE("LASTPRDEV");
  return print::job().last_device;
}

namespace {

// A folder of this user's alone for the files handed to a viewer or to the
// user's PDF command: nobody else can put another file under the name
// between the write and the hand-over, as anyone of the group can in the
// shared folder.
std::optional<fs::path> handover_folder(std::string* error) {
  const std::string temp = platform::os::environment("TEMP");
  std::error_code ec;
  const fs::path base =
      temp.empty() ? fs::temp_directory_path(ec) : platform::os::from_system_path(temp);
  const fs::path wanted = base / ("pzv-" + std::to_string(::geteuid()));
  int e = 0;
  auto folder = platform::os::private_folder(wanted, &e);
  if (!folder && error) *error = platform::os::file_error_text(wanted, e);
  return folder;
}

bool in_folder(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  return fs::absolute(platform::os::resolve_path(file), ec).parent_path() ==
         fs::absolute(platform::os::resolve_path(folder), ec);
}

// `file` as the hand-over takes it: itself when it lies in the private
// folder, else a copy there, read through a descriptor (never a link).
std::optional<fs::path> handed_over(const fs::path& file, std::string* error) {
  const auto folder = handover_folder(error);
  if (!folder) return std::nullopt;
  if (in_folder(file, *folder)) return platform::os::resolve_path(file);
  const fs::path copy = *folder / file.filename();
  const platform::os::IoStatus s = platform::os::copy_whole_file(file, copy);
  if (!s.ok()) {
    if (error) *error = platform::os::file_error_text(file, s.error);
    return std::nullopt;
  }
  return copy;
}

// Hands `file` (in the private folder) to the viewer; an alert names the
// document as the user knows it, `shown`.
void show(const fs::path& file, const std::string& shown) {
  if (const auto error = print::ole::open_with_viewer(file.string()))
    ALERT("Impossibile mostrare il file " + print::full_path(shown) + ";" + *error);
}

}  // namespace

bool BAT(const std::string& print_file) {
  ROUTINE("BAT");
  WinRecord cover = WINOPEN(0, 0, MYMAXROW(), MYMAXCOL() - 1,
                            {.frame_colour = "GR+/W,W/GR+", .body_colour = "N/W,N/BG", .box = ""});
  if (auto& commit = lib::get::commit_all_hook()) commit();
  const std::string command = INIPDFMAKE();
  if (command.empty()) {
    const std::string pdf = print::on_disk(print::station_file("pdf.pdf"));
    // No older document may ever be shown in place of this one.
    print::remove_file(pdf);
    std::string error;
    // Made in the private folder, shown from there; the working folder's
    // copy is for whoever looks for it under its name.
    std::optional<fs::path> made;
    if (const auto folder = handover_folder(&error)) {
      // Rendered under a name of this run's own, so another run of this
      // user's never mixes its document into this one.
      const fs::path mine = *folder / fs::path(pdf).filename();
      const fs::path rendering = mine.string() + "." + std::to_string(::getpid()) + ".tmp";
      if (print::render_pdf(print_file, rendering.string(), &error)) {
        platform::os::IoStatus s = platform::os::copy_whole_file(rendering, pdf);
        if (!s.ok())
          error = platform::os::file_error_text(pdf, s.error);
        else if (s = platform::os::rename_file(rendering, mine); s.ok())
          made = mine;
        else
          error = platform::os::file_error_text(mine, s.error);
      }
      (void)platform::os::remove_entry(rendering);
    }
    WINCLOSE(cover);
    if (!made) {
      ALERT("Errore:" + pdf + " non generato" + (error.empty() ? "" : ";" + error));
      return true;
    }
    show(*made, pdf);
    return true;
  }
  std::vector<std::string> argv;
  std::size_t start = 0;
  while (start < command.size()) {
    const std::size_t blank = command.find(' ', start);
    const std::string part =
        command.substr(start, blank == std::string::npos ? blank : blank - start);
    if (!part.empty()) argv.push_back(part);
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  std::string error;
  const auto handed = handed_over(print_file, &error);
  if (!handed) {
    WINCLOSE(cover);
    ALERT("Errore: [pdf] pdfmake non avviato;" + error);
    return true;
  }
  argv.push_back(handed->string());
  const platform::os::RunResult r = platform::os::run_and_wait(argv);
  WINCLOSE(cover);
  if (!r.succeeded())
    ALERT("Errore: [pdf] pdfmake non ha generato il PDF;" +
          (r.error.empty() ? "uscita " + std::to_string(r.status) : r.error));
  return true;
}

bool VIEWPDF(const std::string& file) {
  ROUTINE("VIEWPDF");
  if (const auto error = print::ole::open_with_viewer(file))
    ALERT("Impossibile mostrare il file " + print::full_path(file) + ";" + *error);
  return true;
}

namespace print {

std::optional<fs::path> own_draft(const std::string& shown, std::string* error) {
  const auto folder = handover_folder(error);
  if (!folder) return std::nullopt;
  // Under a name of this run's own, so another run of this user's never
  // mixes its document into this one.
  return *folder /
         (fs::path(shown).filename().string() + "." + std::to_string(::getpid()) + ".tmp");
}

bool publish_and_show(const fs::path& draft, const std::string& shown, std::string* error) {
  // The working folder's copy is for whoever looks for it under its name;
  // the viewer gets the draft, which no one else can replace.
  platform::os::IoStatus s = platform::os::copy_whole_file(draft, shown);
  const fs::path mine = draft.parent_path() / fs::path(shown).filename();
  if (s.ok()) s = platform::os::rename_file(draft, mine);
  if (!s.ok()) {
    if (error) *error = platform::os::file_error_text(shown, s.error);
    (void)platform::os::remove_entry(draft);
    return false;
  }
  // New files take lower-case names: hand over the name the file has.
  show(platform::os::resolve_path(mine), shown);
  return true;
}

}  // namespace print

#include "lib/station/inoutlog.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "lib/db/db.h"
#include "lib/db/fields.h"
#include "lib/db/open.h"
#include "lib/db/records.h"
#include "lib/errorhdl/dosappe.h"
#include "lib/errorhdl/error.h"
#include "lib/errorhdl/handler.h"
#include "lib/station/localbackup.h"
#include "lib/station/station.h"
#include "lib/win/alert.h"
#include "platform/core/callstack.h"
#include "platform/core/clock.h"
#include "platform/core/cp437.h"
#include "platform/core/date.h"
#include "platform/core/program_exit.h"
#include "platform/os/environment.h"
#include "platform/os/new_file.h"
#include "platform/os/paths.h"

namespace pd = platform::dbf;
using platform::core::trim;

namespace {

constexpr std::string_view kAlias = "INOUTLOG";
constexpr std::string_view kFile = "inoutlog";
constexpr std::size_t kHostWidth = 30;
constexpr std::uint32_t kMaxRows = 999;

struct RunState {
  std::string identity;
  std::string user;
  std::string found;  // the state INLOG found this row in
};

RunState& run() {
  static RunState state;
  return state;
}

std::string upper_trim(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string field(std::string_view name) {
  auto v = db::area().get(name);
  return v.ok() ? v.value().as_text() : std::string();
}

// A field of the current row, and the row's commit; false, after the error
// box, when refused.
bool put(std::string_view name, const std::string& value) {
  return db::with_retry(errorhdl::Kind::kWrite, "REPLACE",
                        [&] { return db::area().put(name, value); });
}

bool commit() {
  return db::with_retry(errorhdl::Kind::kCommit, "COMMIT", [] { return db::area().commit(); });
}

std::string state_of_row() {
  const std::string s = trim(field("STAT"));
  return s.empty() ? "N" : s;
}

// The computer name as the register keeps it: in capitals, no wider than
// its field, so the same computer always finds its own row.
std::string computer_name() {
  return upper_trim(platform::os::environment("COMPUTERNAME")).substr(0, kHostWidth);
}

std::string os_code_text() {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%3d", ERRORCODE());
  return buf;
}

std::string time_text() {
  const auto t = platform::core::clock().now();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

// Workstations starting together may all find the register missing: each
// makes one under a name of its own and only the first takes its place, so
// nobody's rows are written over.
bool create_register() {
  const std::string file = std::string(kFile) + ".dbf";
  if (platform::os::find_existing(file)) return true;
  const pd::Structure fields = {{"ID", 'C', 12, 0},
                                {"STAT", 'C', 1, 0},
                                {"USERNAME", 'C', 20, 0},
                                {"HOSTNAME", 'C', kHostWidth, 0}};
  const std::string temp = std::string(kFile) + "-" + std::to_string(::getpid()) + ".new";
  for (;;) {
    platform::os::remove_entry(temp);
    const pd::Status s = db::workspace().create_table(temp, fields);
    if (s.ok()) break;
    if (db::report(s, errorhdl::Kind::kCreate, "CREATE").answer != errorhdl::Answer::kRetry)
      return false;
  }
  const bool moved = platform::os::move_to_new(temp, file);
  if (!moved) platform::os::remove_entry(temp);
  return moved || platform::os::find_existing(file).has_value();
}

// Moves to the row whose ID is the identity; false at the end.
bool find_own_row(const std::string& identity) {
  for (pd::Status s = db::area().go_top(); s.ok() && !db::area().eof(); s = db::area().skip(1))
    if (upper_trim(field("ID")) == identity) return true;
  return false;
}

// Appends a row and fills it; false when the append or a write was refused
// (after the error box).
bool append_row(const std::string& id, const std::string& stat, const std::string& host) {
  if (!ADD_REC(1)) return false;
  std::string row_id = id;
  if (row_id.empty()) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "R%03u", static_cast<unsigned>(db::area().recno()));
    row_id = buf;
  }
  const bool written = put("ID", row_id) && put("STAT", stat) && put("USERNAME", run().user) &&
                       (host.empty() || put("HOSTNAME", host)) && commit();
  const bool released = db::unlock_all(db::area());
  return written && released;
}

// Opens the register; when it cannot be had, the closing says it was not
// open, and the answer is false.
bool register_ready() {
  if (station::open_register()) return true;
  station::close_register();
  return false;
}

std::string identity_from_register() {
  const std::string host = computer_name();
  if (!register_ready()) return {};
  bool found = false;
  for (pd::Status s = db::area().go_top(); s.ok() && !db::area().eof(); s = db::area().skip(1)) {
    if (upper_trim(field("HOSTNAME")) == host) {
      found = true;
      break;
    }
  }
  // Three digits name 999 rows: a thousandth would repeat an identity.
  const auto count = db::area().reccount();
  const bool full = !count.ok() || count.value() >= kMaxRows;
  if (!found && (full || !append_row({}, "N", host))) {
    station::close_register();
    ALERT("ERRORE IRREVERSIBILE;non posso assegnare STATID al COMPUTERNAME:" + host);
    throw platform::core::ProgramExit{1};
  }
  const std::string id = field("ID");
  station::close_register();
  return id;
}

}  // namespace

std::string STATID() {
  ROUTINE("STATID");
  RunState& r = run();
  if (!r.identity.empty()) return r.identity;
  std::string id;
  if (platform::os::find_existing("LOCAL")) {
    id = "L";
  } else {
    // The environment gives it trimmed and only as letters and digits.
    id = NNETSTAID();
    if (id.empty()) {
      r.user = NNETWHOAMI().substr(0, 20);
      id = identity_from_register();
    }
  }
  // It becomes part of file names: letters and digits only.
  id = platform::os::safe_identity(upper_trim(id));
  if (!id.empty()) {
    r.identity = id;
    r.user = NNETWHOAMI().substr(0, 20);
  }
  return id;
}

void LOGAPPE(std::string_view id, std::string_view message) {
  ROUTINE("LOGAPPE");
  const RunState& r = run();
  std::string line = platform::core::Date::today().text() + " " + time_text() + " " + r.user +
                     " statid:" + r.identity + " id:" + std::string(id) + " " +
                     std::string(message);
  // A missing log folder loses the line: the folder is not made here.
  if (platform::os::is_enterable_folder(platform::os::resolve_path(DEFLOGPATH())))
    DOSAPPE(platform::os::resolve_path(DEFLOGPATH()) / "INOUTLOG.LOG", line);
}

bool SWAPSTAT(std::string_view expected, std::string_view next) {
  ROUTINE("SWAPSTAT");
  const std::string current = trim(field("STAT"));
  if (trim(std::string(expected)).empty() || current == expected)
    return put("STAT", std::string(next)) && put("USERNAME", run().user) && commit();
  const std::string id = trim(field("ID"));
  const std::string text =
      "swapid: invalid befval for:" + id + " " + std::string(expected) + " -> " + std::string(next);
  ALERT(text);
  LOGAPPE(id, text);
  return false;
}

bool INLOG() {
  ROUTINE("INLOG");
  const std::string identity = STATID();
  RunState& r = run();
  if (!register_ready()) return false;
  for (pd::Status s = db::area().go_top(); s.ok() && !db::area().eof(); s = db::area().skip(1)) {
    const std::string stat = state_of_row();
    const char* what = stat == "E"   ? " ha terminato il programma in modo anomalo;"
                       : stat == "F" ? " ha forzato il programma;"
                       : stat == "C" ? " non ha terminato il backup;"
                                     : nullptr;
    if (what) {
      const std::string id = trim(field("ID"));
      LOGAPPE(id, "La stazione " + id + " " + trim(field("USERNAME")) + what);
    }
  }
  bool result = true;
  if (find_own_row(identity)) {
    const std::string id = trim(field("ID"));
    const std::string stat = state_of_row();
    r.found = stat;
    if (stat == "N") {
      // A row that could not be marked running does not stand for this run.
      result = SWAPSTAT("", "L");
    } else if (stat == "L") {
      SWAPSTAT("L", "E");
      result = false;
      LOGAPPE(id, "Segnalato probabile STAT_ID duplicato o programma terminato in errore" + id);
    } else if (stat == "C") {
      result = false;
      LOGAPPE(id, "Questa stazione " + id + " " + r.user +
                      ";ha terminato non ha terminato l'ultimo backup in locale;");
    } else if (stat == "F") {
      result = false;
      LOGAPPE(id,
              "Questa stazione " + id + " " + r.user + ";ha forzato la ripartenza del programma;");
    }
  } else {
    r.found = "N";
    result = append_row(identity, "L", {});
  }
  station::close_register();
  return result;
}

bool OUTLOG() {
  ROUTINE("OUTLOG");
  const std::string identity = STATID();
  if (!register_ready()) return false;
  int running = 0;
  for (pd::Status s = db::area().go_top(); s.ok() && !db::area().eof(); s = db::area().skip(1))
    running += state_of_row() != "N";
  const bool own = find_own_row(identity);
  const std::string stat = own ? state_of_row() : std::string();
  if (stat == "L") {
    if (running == 1) {
      const std::string id = trim(field("ID"));
      const std::uint32_t row = db::area().recno();
      // A backup not marked as begun would not be told when it stops half-way.
      if (SWAPSTAT("L", "C")) {
        TESTBACKUP(id, identity);
        LOGAPPE(id, "Backup");
        // The backup's windows may have moved nothing, but the row is sought again.
        db::workspace().select(kAlias);
        (void)db::area().go_to(row);
        (void)SWAPSTAT("C", "L");
      }
    }
    SWAPSTAT("L", "N");
  } else {
    const char* why = stat == "F"   ? " aveva FORZATO la ripartenza del programma"
                      : stat == "C" ? " non aveva completato il backup"
                                    : " non era regolarmente registrata";
    LOGAPPE(own ? trim(field("ID")) : identity, "La stazione ID:" + identity + why);
  }
  station::close_register();
  return false;
}

bool CLEARLOG() {
  ROUTINE("CLEARLOG");
  const std::string identity = STATID();
  if (!register_ready()) return false;
  for (pd::Status s = db::area().go_top(); s.ok() && !db::area().eof(); s = db::area().skip(1)) {
    const bool own = upper_trim(field("ID")) == identity;
    if (!own || state_of_row() != "L") SWAPSTAT("", "N");
  }
  station::close_register();
  return false;
}

std::string MYSTAT() {
  ROUTINE("MYSTAT");
  const std::string& found = run().found;
  return found == "N" || found == "L" ? "Normale" : "Errore";
}

namespace station {

bool register_is_open() {
  return db::workspace().find(kAlias) != nullptr;
}

bool open_register() {
  pd::Workspace& ws = db::workspace();
  if (register_is_open()) {
    ws.select(kAlias);
    return true;
  }
  if (!create_register()) return false;
  for (;;) {
    ws.select(0);
    bool failed = false;
    bool opened = false;
    {
      // Any runtime error of the attempt ends it; a refusal by another
      // workstation, which holds the register only for an instant, is
      // waited for as every refused open is.
      errorhdl::ScopedHandler local([&](const errorhdl::ErrorInfo& e,
                                        const std::vector<errorhdl::CallSite>&) {
        if (e.kind == errorhdl::Kind::kOpen && e.os_code == errorhdl::os_code::kSharingViolation) {
          errorhdl::set_network_error(true);
        } else {
          failed = true;
        }
        return errorhdl::Resolution{};
      });
      opened = NET_USE(std::string(kFile), true, 5, std::string(kAlias));
    }
    if (opened) return true;
    if (failed) {
      if (ALERT("IMPOSSIBILE COLLEGARSI;RITENTI AVVIO DEL PROGRAMMA", {"No", "Si"}) == 1)
        return false;
    } else if (ALERT("ACCESSO NEGATO AL FILE INOUTLOG:" + os_code_text() + ";RITENTI CONNESSIONE",
                     {"Si", "No"}) == 2) {
      return false;
    }
  }
}

void close_register() {
  pd::Workspace& ws = db::workspace();
  if (!register_is_open()) {
    ALERT("ERRORE: inoutlog non aperto!");
    return;
  }
  const int previous = ws.current_number();
  ws.select(kAlias);
  (void)ws.close();
  if (previous != ws.area_of(kAlias)) ws.select(previous);
}

void reset_for_tests() {
  run() = {};
}

}  // namespace station

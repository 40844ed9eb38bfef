/*
 * Lets the running test binary act as a second workstation. When the peer variable is set, a
 * namespace-scope initializer runs before any test. It builds its own headless console and
 * workspace, then hands each request line to serve() until the serving loop ends, closing all
 * tables at the end. serve() splits the line into a verb and its arguments, acts on the current
 * work area and turns the resulting status into "ok" or "refused". Peer's constructor starts such
 * a process with the same variable.
 */
#include "lib/db/test_peer.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "lib/db/db.h"
#include "lib/db/records.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/dbf/workspace.h"

namespace dbtest {

namespace {

// The same name both marks a peer process and is passed to PeerProcess to start one.
constexpr const char* kPeerVariable = "PLANZOTI_DB_PEER";

// Arguments are read with stream extraction, so a missing one keeps its default of 0 or empty.
// "open <path>" alone, for instance, opens the table shared with an empty alias.
std::string serve(platform::dbf::Workspace& ws, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  auto& a = ws.current();
  auto answer = [](const platform::dbf::Status& s) { return s.ok() ? "ok" : "refused"; };
  if (verb == "open") {
    std::string file, alias;
    int exclusive = 0;
    in >> file >> alias >> exclusive;
    return answer(ws.use(file, alias, {.exclusive = exclusive != 0}));
  }
  if (verb == "rlock") {
    std::uint32_t recno = 0;
    in >> recno;
    (void)a.go_to(recno);
    return answer(a.lock_record(recno));
  }
  if (verb == "flock") return answer(a.lock_file());
  if (verb == "unlock") return answer(a.unlock_all());
  if (verb == "append") return answer(a.append_blank());
  if (verb == "put") {
    std::uint32_t recno = 0;
    std::string field, text;
    in >> recno >> field >> text;
    (void)a.go_to(recno);
    // The write is attempted only when this lock succeeded, and everything is unlocked at the end
    // whatever happened. For example, "put 2 NUM 45" writes Number 45 with the field's length 6
    // and 0 decimals, and a field not found keeps the plain text.
    platform::dbf::Status s = a.lock_record(recno);
    // A number or a date ("yyyymmdd") goes into its field as such.
    platform::core::Value v(text);
    if (const int i = a.field_index(field); i >= 0) {
      const platform::dbf::FieldDef& f = a.structure()[static_cast<std::size_t>(i)];
      if (f.type == 'N')
        v = platform::core::Number{std::strtod(text.c_str(), nullptr), f.length, f.decimals};
      if (f.type == 'D') v = platform::core::Date::from_key(text);
    }
    if (s.ok()) s = a.put(field, v);
    if (s.ok()) s = a.commit();
    (void)a.unlock_all();
    return answer(s);
  }
  if (verb == "index") {
    std::string file, key;
    in >> file >> key;
    return answer(a.add_order(file, key));
  }
  if (verb == "blank") {
    std::uint32_t recno = 0;
    in >> recno;
    (void)a.go_to(recno);
    platform::dbf::Status s = a.lock_record(recno);
    // BLKREC's own answer is ignored, so the reply reflects only whether the lock was taken.
    if (s.ok()) BLKREC();
    (void)a.unlock_all();
    return answer(s);
  }
  if (verb == "close") return answer(ws.close());
  if (verb == "newrec") {
    int times = 0, made = 0;
    in >> times;
    // Failed additions are only left out of the count, so this verb always answers "ok <n>".
    for (int i = 0; i < times; ++i) made += NEWREC({}, KeyAction::field("NUM"), 1) ? 1 : 0;
    return "ok " + std::to_string(made);
  }
  return "unknown";
}

// Runs before the tests when this process is a peer; never returns then.
const bool kPeerServed = [] {
  // Returning false when the variable is absent lets the ordinary tests run in this process.
  if (std::getenv(kPeerVariable) == nullptr) return false;
  // The system clock: a NEWREC that meets the other peer's lock waits for
  // real, as a workstation does.
  platform::console::HeadlessBackend backend;
  platform::console::Console console(backend);
  platform::console::ScopedConsole scoped_console(console);
  platform::dbf::Workspace ws;
  // Deleted records are hidden here too, as in the test fixture.
  ws.settings().hide_deleted = true;
  db::ScopedWorkspace scoped(ws);
  return platform::os::testing::serve_peer_requests(
      kPeerVariable, [&](const std::string& line) { return serve(ws, line); },
      [&] { (void)ws.close_all(); });
}();

}  // namespace

Peer::Peer() : PeerProcess(kPeerVariable) {}

}  // namespace dbtest

// Two workstations adding categories at the same moment: each new code is
// read and appended under the table's semaphore row, so none is given twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>

#include "cashbook/movi_tab.h"
#include "cashbook/screens.h"
#include "cashbook/test_support.h"
#include "datamodel/setup.h"
#include "lib/db/db.h"
#include "lib/win/win.h"
#include "platform/console/console.h"
#include "platform/console/headless.h"
#include "platform/dbf/workspace.h"
#include "platform/os/test_peer.h"

namespace {

constexpr const char* kPeerVariable = "PLANZOTI_CASH_PEER";

// "open <folder> <station>": opens the folder's tables as that workstation;
// "add <n>": adds n categories, "ok <codes added>"; "movements <n>": adds n
// movements, "ok <movements added>".
std::string serve(const std::string& line) {
  static platform::console::HeadlessBackend backend;
  static platform::console::Console console(backend);
  static platform::console::ScopedConsole scoped_console(console);
  static platform::dbf::Workspace ws;
  static db::ScopedWorkspace scoped(ws);
  static std::unique_ptr<TBrowse> browse;
  static WinRecord w;
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "open") {
    std::string folder, station;
    in >> folder >> station;
    if (::chdir(folder.c_str()) != 0) return "no folder";
    ::setenv("STAT_ID", station.c_str(), 1);
    ws.settings().hide_deleted = true;
    if (!SETUP(false, false) || !SELECTTABLE("CATE")) return "no tables";
    w = WINOPEN(4, 3, 20, 50, {});
    browse = TBMAKE({TbColumn{.heading = "CRIF", .field = "CRIF"}}, w);
    return "ok";
  }
  if (verb == "add" && browse) {
    int n = 0, made = 0;
    in >> n;
    for (int i = 0; i < n; ++i)
      made += cashbook::append_with_next_code(*browse, "CRIF", true,
                                              [](platform::dbf::WorkArea&, long) {}) > 0;
    return "ok " + std::to_string(made);
  }
  if (verb == "movements" && browse) {
    int n = 0, made = 0;
    in >> n;
    for (int i = 0; i < n; ++i) made += cashbook::append_movement(1, 0) != 0;
    return "ok " + std::to_string(made);
  }
  return "unknown";
}

const bool kPeerServed = platform::os::testing::serve_peer_requests(kPeerVariable, serve);

class Concurrency : public cbtest::CashTables {};

TEST_F(Concurrency, TwoWorkstationsNeverTakeOneCode) {
  category(1, "ESISTENTE", 1);
  (void)ws().close_all();
  platform::os::testing::PeerProcess a(kPeerVariable), b(kPeerVariable);
  ASSERT_EQ(a.ask("open " + dir() + " PA"), "ok");
  ASSERT_EQ(b.ask("open " + dir() + " PB"), "ok");
  a.send("add 150");
  b.send("add 150");
  EXPECT_EQ(a.receive(), "ok 150");
  EXPECT_EQ(b.receive(), "ok 150");
  std::string want;
  for (int code = 1; code <= 301; ++code) want += std::to_string(code) + "\n";
  EXPECT_EQ(python("-c \"import dbfread,sys\nfor c in sorted(r['CRIF'] for r in "
                   "dbfread.DBF(sys.argv[1])): print(c)\" " +
                   path("cate.dbf")),
            want);
}

// Two workstations pressing F2 at once: each protocol is read and written
// under MOVI's semaphore row, so none is given twice.
TEST_F(Concurrency, TwoWorkstationsNeverTakeOneProtocol) {
  add("CSETUP", {{"AUTOPROT", true}});
  add("MOVI", {{"PROTOCOLLO", std::string("0001/24")}});
  (void)ws().close_all();
  platform::os::testing::PeerProcess a(kPeerVariable), b(kPeerVariable);
  ASSERT_EQ(a.ask("open " + dir() + " PA"), "ok");
  ASSERT_EQ(b.ask("open " + dir() + " PB"), "ok");
  a.send("movements 100");
  b.send("movements 100");
  EXPECT_EQ(a.receive(), "ok 100");
  EXPECT_EQ(b.receive(), "ok 100");
  std::string want;
  for (int n = 1; n <= 201; ++n)
    want += std::string(n < 10 ? "000" : n < 100 ? "00" : "0") + std::to_string(n) + "/24\n";
  EXPECT_EQ(python("-c \"import dbfread,sys\nfor p in sorted(r['PROTOCOLLO'] for r in "
                   "dbfread.DBF(sys.argv[1])): print(p)\" " +
                   path("movi.dbf")),
            want);
}

}  // namespace

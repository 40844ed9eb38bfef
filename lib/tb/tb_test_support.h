// The table browse's tests: a folder with a patients' table, the workspace
// in force, a headless console, and a second process of this test binary
// that holds locks and writes records.
#pragma once

#include <string>

#include "lib/db/db.h"
#include "lib/db/test_peer.h"
#include "platform/console/testing.h"
#include "platform/dbf/workspace.h"
#include "platform/os/test_folder.h"

namespace tbtest {

class TbTest : public platform::console::ConsoleTest {
 protected:
  TbTest();
  ~TbTest() override;
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  // "paz": NUM N(6), NAME C(10), DAY D, NOTE M; orders paz1 STR(NUM,6)+DTOS(DAY)
  // and paz2 NAME, paz1 controlling.
  void make_patients(const std::vector<std::tuple<int, std::string, std::string>>& rows);
  std::string python(const std::string& code);

  platform::os::testing::TestFolder folder_;
  platform::dbf::Workspace ws_;
  db::ScopedWorkspace scoped_{ws_};
};

}  // namespace tbtest

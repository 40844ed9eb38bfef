#include "lib/tb/tb_test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "lib/get/read.h"
#include "lib/win/win.h"
#include "platform/core/date.h"

namespace tbtest {

namespace {

constexpr const char* kPeerVariable = "PLANZOTI_TB_PEER";

std::string serve(platform::dbf::Workspace& ws, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  auto& a = ws.current();
  auto answer = [](const platform::dbf::Status& s) { return s.ok() ? "ok" : "refused"; };
  if (verb == "open") {
    std::string file;
    in >> file;
    return answer(ws.use(file));
  }
  if (verb == "rlock") {
    std::uint32_t recno = 0;
    in >> recno;
    (void)a.go_to(recno);
    return answer(a.lock_record(recno));
  }
  if (verb == "unlock") return answer(a.unlock_all());
  if (verb == "put") {
    std::uint32_t recno = 0;
    std::string field, text;
    in >> recno >> field >> text;
    (void)a.go_to(recno);
    platform::dbf::Status s = a.lock_record(recno);
    if (s.ok()) s = a.put(field, text);
    if (s.ok()) s = a.commit();
    (void)a.unlock_all();
    return answer(s);
  }
  return "unknown";
}

const bool kPeerServed = [] {
  if (std::getenv(kPeerVariable) == nullptr) return false;
  platform::dbf::Workspace ws;
  std::string line;
  while (std::getline(std::cin, line)) std::cout << serve(ws, line) << std::endl;
  (void)ws.close_all();
  std::_Exit(0);
}();

}  // namespace

TbPeer::TbPeer() {
  int down[2], up[2];
  if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(down[0], 0);
    ::dup2(up[1], 1);
    ::setenv(kPeerVariable, "1", 1);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    ::execv(self, argv);
    std::_Exit(127);
  }
  ::close(down[0]);
  ::close(up[1]);
  to_ = down[1];
  from_ = up[0];
}

TbPeer::~TbPeer() {
  if (to_ >= 0) ::close(to_);
  if (from_ >= 0) ::close(from_);
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
}

std::string TbPeer::ask(const std::string& request) {
  const std::string out = request + "\n";
  if (::write(to_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return "lost";
  std::string reply;
  char c = 0;
  while (::read(from_, &c, 1) == 1 && c != '\n') reply += c;
  return reply;
}

TbTest::TbTest() {
  ws_.settings().hide_deleted = true;
  platform::core::set_date_format("dd-mm-yyyy");
  EDITABLE(true);
}

TbTest::~TbTest() {
  (void)ws_.close_all();
  lib::get::read_settings() = {};
}

void TbTest::make_patients(const std::vector<std::tuple<int, std::string, std::string>>& rows) {
  ASSERT_TRUE(
      ws_.create_table(
             path("paz"),
             {{"NUM", 'N', 6, 0}, {"NAME", 'C', 10, 0}, {"DAY", 'D', 8, 0}, {"NOTE", 'M', 10, 0}})
          .ok());
  ASSERT_TRUE(ws_.use(path("paz")).ok());
  auto& a = ws_.current();
  for (const auto& [num, name, day] : rows) {
    ASSERT_TRUE(a.append_blank().ok());
    ASSERT_TRUE(a.put("NUM", num).ok());
    ASSERT_TRUE(a.put("NAME", name).ok());
    ASSERT_TRUE(a.put("DAY", platform::core::Date::from_key(day)).ok());
    ASSERT_TRUE(a.commit().ok());
    ASSERT_TRUE(a.unlock_all().ok());
  }
  ASSERT_TRUE(a.create_index(path("paz2"), "NAME", false).ok());
  ASSERT_TRUE(a.create_index(path("paz1"), "STR(NUM,6)+DTOS(DAY)", false).ok());
  ASSERT_TRUE(a.add_order(path("paz2"), "NAME").ok());
  ASSERT_EQ(a.order_count(), 2);
  ASSERT_TRUE(a.set_order(1).ok());
}

std::string TbTest::python(const std::string& code) {
  const std::string script = path("oracle.py");
  {
    FILE* f = std::fopen(script.c_str(), "w");
    std::fputs(code.c_str(), f);
    std::fclose(f);
  }
  std::string out;
  FILE* p = ::popen((std::string(PLANZOTI_PYTHON3) + " " + script).c_str(), "r");
  char buf[256];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) ::pclose(p);
  return out;
}

}  // namespace tbtest

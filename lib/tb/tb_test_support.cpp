/*
 * Gives each table test a fresh setup. The constructor hides deleted records, sets a dd-mm-yyyy
 * date format and turns editing on. The destructor closes every table and resets the read
 * settings, so none of them carries into the next test. make_patients builds the patients' table
 * with its two orders, and python runs a script and returns what it prints.
 */
#include "lib/tb/tb_test_support.h"

#include <cstdlib>
#include <sstream>

#include "lib/get/read.h"
#include "lib/win/win.h"
#include "platform/core/date.h"

namespace tbtest {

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
    // Each row's locks are released before the next row is added, so the table starts with no
    // record locked.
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
  // Only standard output is collected; when no process can be started the result is empty.
  FILE* p = ::popen((std::string(PLANZOTI_PYTHON3) + " " + script).c_str(), "r");
  char buf[256];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) ::pclose(p);
  return out;
}

}  // namespace tbtest

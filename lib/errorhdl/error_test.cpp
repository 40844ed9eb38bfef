/*
 * Tests the conversions of error.h: the message text for each combination of parts, errno to shown
 * code, which kinds allow Default, and the results of engine_error.
 */
#include "lib/errorhdl/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/os/files.h"

namespace errorhdl {
namespace {

TEST(ErrorMessage, BuildsEachPartAsTheBoxShowsIt) {
  struct Case {
    ErrorInfo e;
    const char* want;
  };
  // The cases cover file over operation, operation alone, neither, a missing subsystem and
  // sub-code, and a negative sub-code.
  const Case cases[] = {
      {{.severity = 2,
        .subsystem = "DBFNTX",
        .subcode = 1001,
        .description = "Open error",
        .file = "ccli.dbf",
        .operation = "USE"},
       "Error DBFNTX/1001  Open error: ccli.dbf"},
      {{.severity = 1, .subsystem = "BASE", .subcode = 1, .operation = "SUBSTR"},
       "Warning BASE/1: SUBSTR"},
      {{.severity = 0, .subsystem = "TERM", .subcode = 2}, "Warning TERM/2"},
      {{.severity = 3, .description = "x"}, "Error ?\?\?/?\?\?  x"},
      {{.severity = 2, .subsystem = "DBFNTX", .subcode = -1, .description = "d"},
       "Error DBFNTX/-1  d"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_message(c.e), c.want);
}

TEST(DosCode, MapsErrnoToTheCodesTheMessagesExpect) {
  // ELOOP has no case of its own, so it falls to general failure, 31.
  const std::pair<int, int> cases[] = {
      {0, 0},      {EAGAIN, 32}, {EWOULDBLOCK, 32}, {EACCES, 5},   {EPERM, 5},
      {ENOENT, 2}, {ENOTDIR, 3}, {ENOSPC, 112},     {EDQUOT, 112}, {EEXIST, 80},
      {EMFILE, 4}, {EROFS, 19},  {ENOTEMPTY, 145},  {ELOOP, 31},
  };
  for (auto [err, code] : cases) EXPECT_EQ(dos_code_from_errno(err), code) << "errno " << err;
  // The program's refusals of what stands under its names deny access.
  for (int err : {platform::os::kLinkRefused, platform::os::kNotAFile, platform::os::kSwapped})
    EXPECT_EQ(dos_code_from_errno(err), 5) << err;
}

TEST(AllowsDefault, OnlyWhereTheCallerRetriesOrRebuilds) {
  for (Kind k : {Kind::kOpen, Kind::kAppendLock, Kind::kLock, Kind::kIndex}) {
    EXPECT_TRUE(allows_default(k));
  }
  // Write, commit and create never get Default, and neither do the remaining kinds.
  for (Kind k : {Kind::kWrite, Kind::kCommit, Kind::kCreate, Kind::kRead, Kind::kClose,
                 Kind::kOther, Kind::kException}) {
    EXPECT_FALSE(allows_default(k));
  }
}

// The table layer's conversion of an engine status: a refused lock is code
// 32 whatever errno said, so the quiet answer to a busy open applies.
TEST(EngineError, ConvertsAnEngineFailureForTheHandler) {
  // EACCES with the lock refused still gives 32, and the open kind allows both Retry and Default.
  const ErrorInfo busy = engine_error(Kind::kOpen, "Open error", "ccli.dbf", EACCES, true);
  EXPECT_EQ(busy.os_code, 32);
  EXPECT_EQ(error_message(busy), "Error DBFNTX/1001  Open error: ccli.dbf");
  EXPECT_TRUE(busy.can_retry && busy.can_default);

  // The same errno without a refused lock is access denied, 5.
  const ErrorInfo denied = engine_error(Kind::kOpen, "Open error", "ccli.dbf", EACCES, false);
  EXPECT_EQ(denied.os_code, 5);

  const ErrorInfo full = engine_error(Kind::kWrite, "Write error", "cfat.dbf", ENOSPC, false);
  EXPECT_EQ(full.os_code, 112);
  EXPECT_FALSE(full.can_default);

  // errno 0 gives os_code 0, and the index kind takes sub-code 1210.
  const ErrorInfo index = engine_error(Kind::kIndex, "Index stale", "ccli1.ntx", 0, false);
  EXPECT_EQ(error_message(index), "Error DBFNTX/1210  Index stale: ccli1.ntx");
  EXPECT_TRUE(index.can_default);
}

}  // namespace
}  // namespace errorhdl

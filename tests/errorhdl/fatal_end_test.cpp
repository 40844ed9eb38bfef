// The whole fatal path in a process of its own: the exit code and the log.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// exit_code stays -1 when the spawn fails or the child ends without a normal exit, for example by
// a signal.
struct DemoRun {
  int exit_code = -1;
  std::string log;
};

DemoRun run_demo(const std::string& how) {
  // A directory per process and mode keeps the two tests apart; it is emptied first so that no old
  // log is read.
  const fs::path dir =
      fs::temp_directory_path() / ("fatal-end-" + std::to_string(::getpid()) + how);
  fs::remove_all(dir);
  fs::create_directories(dir);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child starts in that directory, so the error log it writes lands there under the name
  // "error".
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::string program = FATAL_DEMO;
  char* argv[] = {program.data(), const_cast<char*>(how.c_str()), nullptr};
  pid_t pid = 0;
  DemoRun run;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The file is read in binary so the CRLF line ends the patterns expect are kept; a missing file
  // leaves the log empty and the match fails.
  std::ifstream in(dir / "error", std::ios::binary);
  run.log.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove_all(dir);
  return run;
}

TEST(FatalEnd, AQuitErrorEndsWithCodeOneAndLogsTheStack) {
  const DemoRun run = run_demo("raise");
  EXPECT_EQ(run.exit_code, 1);
  // The stack is logged innermost first: the routine that raised the error, then its callers up to
  // MAIN.
  EXPECT_TRUE(std::regex_match(
      run.log, std::regex("----------\r\n\\d\\d/\\d\\d/\\d\\d\r\n"
                          "Error DBFNTX/1011  Write error: cfat.dbf \\(DOS Error 112\\) \r\n"
                          "Called from FAT_SAVE\\(\\d+\\)\r\n"
                          "Called from FAT_FORM\\(\\d+\\)\r\n"
                          "Called from MAIN\\(\\d+\\)\r\n")))
      << run.log;
}

// An exception that escapes to main must give the same exit code and the same call chain as the
// raised error.
TEST(FatalEnd, AnEscapedExceptionEndsTheSameWay) {
  const DemoRun run = run_demo("throw");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(
      std::regex_match(run.log, std::regex("----------\r\n\\d\\d/\\d\\d/\\d\\d\r\n"
                                           "Error C\\+\\+/0  test hook: std::runtime_error\r\n"
                                           "Called from FAT_SAVE\\(\\d+\\)\r\n"
                                           "Called from FAT_FORM\\(\\d+\\)\r\n"
                                           "Called from MAIN\\(\\d+\\)\r\n")))
      << run.log;
}

}  // namespace

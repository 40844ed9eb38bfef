// Results of the table engine: a code, the file concerned and a message with
// the operating system's text. The engine never ends the program; callers
// turn a failed status into the error box.
#pragma once

#include <string>
#include <utility>

namespace platform::dbf {

enum class Code {
  ok,
  not_found,           // a file that does not exist
  corruption,          // a file whose bytes break its format
  io_error,            // the operating system refused a read or write
  lock_busy,           // another work area or workstation holds the lock
  field_overflow,      // a value that does not fit its field
  invalid_argument,    // a bad field name, type, key expression, alias ...
  not_locked,          // a write to a shared table without the record or file lock
  exclusive_required,  // pack and zap need an exclusive open
  index_stale,         // an index file to rebuild: foreign, other key, or left dirty
  no_table,            // no table open in the work area
  replaced,            // the table was replaced or removed under its name while open
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Code code, std::string file, std::string message, int os_error = 0)
      : code_(code), file_(std::move(file)), message_(std::move(message)), os_error_(os_error) {}
  static Status from_errno(int err, std::string file, std::string what);

  bool ok() const { return code_ == Code::ok; }
  Code code() const { return code_; }
  const std::string& file() const { return file_; }
  // The operating system's error number, 0 when none.
  int os_error() const { return os_error_; }
  // What went wrong, without the file name.
  const std::string& message() const { return message_; }
  // "<file>: <message>", the form shown to the user.
  std::string text() const;

 private:
  Code code_ = Code::ok;
  std::string file_;
  std::string message_;
  int os_error_ = 0;
};

const char* code_name(Code code);

}  // namespace platform::dbf

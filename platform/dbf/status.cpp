#include "platform/dbf/status.h"

#include <cerrno>

#include "platform/os/files.h"

namespace platform::dbf {

Status Status::from_errno(int err, std::string file, std::string what) {
  Code code = Code::io_error;
  if (err == ENOENT) code = Code::not_found;
  // The file seam answers EAGAIN for a lock held elsewhere; EACCES is a
  // refused access (a read-only file or folder), never a lock refusal.
  if (err == EAGAIN) code = Code::lock_busy;
  // The seam's own refusals (a link, a FIFO under the name) are told in its
  // words; any other error as the system tells it.
  return Status(code, std::move(file), what + ": " + platform::os::file_error_reason(err), err);
}

std::string Status::text() const {
  if (ok()) return "ok";
  return file_.empty() ? message_ : file_ + ": " + message_;
}

const char* code_name(Code code) {
  switch (code) {
    case Code::ok:
      return "ok";
    case Code::not_found:
      return "not found";
    case Code::corruption:
      return "corruption";
    case Code::io_error:
      return "I/O error";
    case Code::lock_busy:
      return "lock busy";
    case Code::field_overflow:
      return "field overflow";
    case Code::invalid_argument:
      return "invalid argument";
    case Code::not_locked:
      return "not locked";
    case Code::exclusive_required:
      return "exclusive open required";
    case Code::index_stale:
      return "index to rebuild";
    case Code::no_table:
      return "no table open";
    case Code::replaced:
      return "table replaced";
  }
  return "?";
}

}  // namespace platform::dbf

/*
 * Holds the network-error flag, the code of the last file operation with its refusal words, and
 * the conversions the handler needs. These map errno to the codes the messages show, codes to
 * Italian reasons, and engine failures to an ErrorInfo with sub-code and allowed answers;
 * error_message formats any ErrorInfo.
 */
#include "lib/errorhdl/error.h"

#include <cerrno>
#include <utility>

#include "platform/core/callstack.h"
#include "platform/os/files.h"

namespace errorhdl {

namespace {
bool g_network_error = false;
// The os_code of the last recorded file operation; ERRORCODE answers it.
int g_file_error = 0;

// On first use: a peer process may open tables while statics are still
// being made.
std::string& file_refusal_words() {
  static std::string words;
  return words;
}
}  // namespace

std::string os_code_text(int code) {
  switch (code) {
    case os_code::kNotFound:
      return "file inesistente";
    case os_code::kPathNotFound:
      return "cartella inesistente";
    case os_code::kAccessDenied:
      return "accesso negato";
    case os_code::kWriteProtect:
      return "disco protetto da scrittura";
    case os_code::kWriteFault:
    case os_code::kReadFault:
      return "errore di lettura o scrittura del disco";
    case os_code::kSharingViolation:
      return "file in uso da un'altra postazione";
    case os_code::kDiskFull:
      return "disco pieno";
    default:
      // For example, code 80 has no text of its own and gives "errore 80".
      return "errore " + std::to_string(code);
  }
}

int dos_code_from_errno(int err) {
  switch (err) {
    case 0:
      return os_code::kNone;
    case ENOENT:
      return os_code::kNotFound;
    case ENOTDIR:
      return os_code::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return os_code::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return os_code::kAccessDenied;
    case EBADF:
      return os_code::kBadHandle;
    case ENOMEM:
      return os_code::kOutOfMemory;
    case EXDEV:
      return os_code::kNotSameDevice;
    case EROFS:
      return os_code::kWriteProtect;
    case EIO:
      return os_code::kWriteFault;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // The guard keeps out a duplicate case label where the two macros are equal.
    case EWOULDBLOCK:
#endif
    case EBUSY:
    case ETXTBSY:
    case EDEADLK:
      return os_code::kSharingViolation;
    case EEXIST:
      return os_code::kFileExists;
    case EINVAL:
      return os_code::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return os_code::kDiskFull;
    case ENOTEMPTY:
      return os_code::kDirNotEmpty;
    case ENAMETOOLONG:
      return os_code::kNameTooLong;
    default:
      // The program's own refusal of what stands under one of its names.
      if (platform::os::is_refusal(err)) return os_code::kAccessDenied;
      // Unlisted values such as ELOOP end here as general failure, code 31.
      return os_code::kGeneralFailure;
  }
}

bool allows_default(Kind kind) {
  switch (kind) {
    case Kind::kOpen:
    case Kind::kAppendLock:
    case Kind::kLock:
    case Kind::kIndex:
      return true;
    default:
      return false;
  }
}

ErrorInfo engine_error(Kind kind, std::string description, std::string file, int err,
                       bool lock_refused, std::string operation) {
  // Kinds with no case below, such as kRead, kClose or kOther, keep the read sub-code 1010.
  int code = subcode::kRead;
  switch (kind) {
    case Kind::kOpen:
      code = subcode::kOpen;
      break;
    case Kind::kCreate:
      code = subcode::kCreate;
      break;
    case Kind::kWrite:
    case Kind::kCommit:
      code = subcode::kWrite;
      break;
    case Kind::kAppendLock:
      code = subcode::kAppendLock;
      break;
    case Kind::kLock:
      code = subcode::kLockRequired;
      break;
    case Kind::kIndex:
      code = subcode::kIndex;
      break;
    default:
      break;
  }
  return {.kind = kind,
          .subsystem = kIndexSubsystem,
          .subcode = code,
          .os_code = lock_refused ? os_code::kSharingViolation : dos_code_from_errno(err),
          .description = std::move(description),
          .file = std::move(file),
          .operation = std::move(operation),
          .can_retry = true,
          .can_default = allows_default(kind)};
}

std::string error_message(const ErrorInfo& e) {
  // Severity 0 and 1 both make a warning.
  std::string m = e.severity > 1 ? "Error " : "Warning ";
  m += e.subsystem.empty() ? "???" : e.subsystem;
  // For example, sub-code -1 shows as "/-1".
  m += e.subcode ? "/" + std::to_string(*e.subcode) : "/???";
  if (!e.description.empty()) m += "  " + e.description;
  // The file takes precedence, and the operation shows only when there is no file: "Error
  // DBFNTX/1001  Open error: ccli.dbf" drops the operation "USE".
  if (!e.file.empty()) {
    m += ": " + e.file;
  } else if (!e.operation.empty()) {
    m += ": " + e.operation;
  }
  return m;
}

bool network_error() {
  return g_network_error;
}
void set_network_error(bool on) {
  g_network_error = on;
}
void set_file_error(int os_code, std::string refusal) {
  g_file_error = os_code;
  // Every call replaces the refusal words, so a call without them clears any earlier refusal.
  file_refusal_words() = std::move(refusal);
}
const std::string& file_refusal() {
  return file_refusal_words();
}

}  // namespace errorhdl

int ERRORCODE() {
  ROUTINE("ERRORCODE");
  // Answers the value that set_file_error last stored; it is 0 before any operation is recorded.
  return errorhdl::g_file_error;
}

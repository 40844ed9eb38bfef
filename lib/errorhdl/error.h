// The error description every failing operation hands to the error handler,
// the operating-system codes the messages show, and the two flags the table
// layer reads after a quiet answer: the network-error flag and the code of
// the last low-level file operation (ERRORCODE).
#pragma once

#include <optional>
#include <string>

namespace errorhdl {

// What failed. The handler answers some kinds quietly and offers "Default"
// only for the kinds whose callers retry or rebuild (see allows_default).
enum class Kind {
  kOther,
  kDivisionByZero,
  kOpen,        // opening a table or file; callers retry with a time limit
  kAppendLock,  // appending a record refused; callers retry
  kLock,        // record or file lock refused; callers retry
  kIndex,       // damaged or stale index; the engine rebuilds it
  kCreate,
  kRead,
  kWrite,
  kCommit,
  kClose,
  kException,  // a C++ exception that escaped to the top
};

// Operating-system error codes as the program's messages show them.
namespace os_code {
inline constexpr int kNone = 0;
inline constexpr int kNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kBadHandle = 6;
inline constexpr int kOutOfMemory = 8;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kWriteProtect = 19;
inline constexpr int kWriteFault = 29;
inline constexpr int kReadFault = 30;
inline constexpr int kGeneralFailure = 31;
inline constexpr int kSharingViolation = 32;  // another workstation holds the file or lock
inline constexpr int kFileExists = 80;
inline constexpr int kInvalidParameter = 87;
inline constexpr int kDiskFull = 112;
inline constexpr int kDirNotEmpty = 145;
inline constexpr int kNameTooLong = 206;
}  // namespace os_code

// The code shown for an errno value; 0 for 0. A refused byte-range lock
// (EAGAIN, EWOULDBLOCK) is a sharing violation. Callers that know a lock
// was refused pass os_code::kSharingViolation directly, because fcntl may
// also answer EACCES, which for open() means access denied.
int dos_code_from_errno(int err);

// A short Italian reason for an operating-system code, for the messages
// that say why a file or folder could not be written: "accesso negato",
// "disco pieno" ...; "errore n" for a code without a text of its own.
std::string os_code_text(int code);

// Sub-codes of the table engine's errors; the handler treats DBFNTX/1210
// (damaged or stale index) specially.
namespace subcode {
inline constexpr int kOpen = 1001;
inline constexpr int kCreate = 1002;
inline constexpr int kRead = 1010;
inline constexpr int kWrite = 1011;
inline constexpr int kCorruption = 1012;
inline constexpr int kDataType = 1020;
inline constexpr int kDataWidth = 1021;
inline constexpr int kLockRequired = 1022;
inline constexpr int kAppendLock = 1024;
inline constexpr int kIndex = 1210;
}  // namespace subcode

inline constexpr const char* kIndexSubsystem = "DBFNTX";

struct ErrorInfo {
  int severity = 2;  // 0 to 3; above 1 is an error, else a warning
  Kind kind = Kind::kOther;
  std::string subsystem{};       // e.g. "DBFNTX"; empty shows as "???"
  std::optional<int> subcode{};  // none shows as "???"
  int os_code = 0;               // a code of os_code::, 0 when none
  std::string description{};     // code page 437
  std::string file{};            // the file concerned, or empty
  std::string operation{};       // the operation that failed, or empty
  bool can_retry = false;
  bool can_default = false;
  // Given up for good with nothing done, and nothing to end the program for
  // (a table replaced under the program: the change is dropped and the
  // table now under the name used): the box has "Ok" alone, which answers
  // Default.
  bool given_up = false;
};

// A table-engine failure as the table layer reports it: subsystem "DBFNTX",
// the sub-code of the kind, the operating-system code of `err` (a refused
// lock is always a sharing violation), Retry allowed, Default where the kind
// allows it. `description` is the engine's message without the file name.
ErrorInfo engine_error(Kind kind, std::string description, std::string file, int err,
                       bool lock_refused, std::string operation = {});

// Whether "Default" may be offered for this kind: only where the caller
// retries or rebuilds. A failed write, commit or create never answers
// "Default", which would report lost data as saved.
bool allows_default(Kind kind);

// "Error DBFNTX/1001  Open error: ccli.dbf" (or "Warning ..."), without the
// operating-system code.
std::string error_message(const ErrorInfo& e);

// The engine's network-error flag: set by the handler's quiet answers to a
// refused open or append; the table layer clears it before an attempt and
// reads it after.
bool network_error();
void set_network_error(bool on);

// ERRORCODE(): the operating-system code (as above) of the last low-level
// file operation, 0 when it succeeded. The file layer records each result,
// with the words of the program's own refusal when it was one.
void set_file_error(int os_code, std::string refusal = {});
// The words of the refusal behind ERRORCODE(); empty when it was none.
const std::string& file_refusal();

}  // namespace errorhdl

int ERRORCODE();

// The program-wide error handler.
//
// Every failing operation describes itself in an ErrorInfo and calls
// errorhdl::raise() at the point of failure; the answer comes back at once:
// retry the operation, fail quietly with its default result, or (for a
// division) use the substitute value. Choosing "Quit" never returns: the
// fatal end shows the error and the active routines, appends them to the
// log "error" and throws platform::core::ProgramExit(1) to main.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/errorhdl/error.h"
#include "platform/core/callstack.h"

namespace errorhdl {

using platform::core::active_routines;
using platform::core::CallSite;
using platform::core::take_exception_trail;

enum class Answer { kRetry, kDefault, kSubstitute };

struct Resolution {
  Answer answer = Answer::kDefault;
  double substitute = 0;  // for kSubstitute
  bool operator==(const Resolution&) const = default;
};

// What the handler asks of the screen; the console form uses the alert box
// and a framed window, tests script the answers.
class ErrorUi {
 public:
  virtual ~ErrorUi() = default;
  // The alert box: lines separated by ';', the choices as buttons. Returns
  // the 1-based choice, 0 for Esc.
  virtual int alert(const std::string& text, const std::vector<std::string>& choices) = 0;
  // The program's error tone.
  virtual void beep() = 0;
  // The fatal window "DISASTRO - CONTATTARE L'ASSISTENZA".
  virtual void fatal_open() = 0;
  // A scrolling line; pages with "Premi un Tasto" when the window is full.
  virtual void fatal_push(const std::string& line) = 0;
  // Footer "Esc=Fine", a 100 Hz tone of one tick, then waits for any key.
  virtual void fatal_wait() = 0;
  // Cursor to the last row, column 0, switched on.
  virtual void fatal_leave() = 0;
};

// The steps of the fatal end that belong to other layers. Each may be empty.
struct FatalHooks {
  std::function<void()> close_tables;   // commit and close every table
  std::function<bool()> register_open;  // the workstation register INOUTLOG is open
  std::function<void()> logout;         // OUTLOG
};

// Everything the handler needs besides the error; tests build their own.
struct HandlerEnv {
  ErrorUi* ui = nullptr;             // none: nothing shown, every question answers "Quit"
  std::filesystem::path log_folder;  // empty: the working folder
  FatalHooks hooks;
};

// DEFERROR: answers one error as the handler does, or ends the program by
// throwing ProgramExit(1). `stack` lists the active routines, innermost first.
Resolution DEFERROR(const ErrorInfo& e, const std::vector<CallSite>& stack, HandlerEnv& env);

// The handler in force: ERRORSYS installs the program-wide one; a routine may
// put a local one in place for a while (ScopedHandler).
using Handler = std::function<Resolution(const ErrorInfo&, const std::vector<CallSite>&)>;

// Raises an error at the point of failure and returns the handler's answer.
// Throws ProgramExit(1) when the user quits. Without any handler installed
// the program-wide one runs with no screen.
Resolution raise(const ErrorInfo& e, std::source_location where = std::source_location::current());

// A division whose divisor may be 0: the handler answers 0 quietly.
double quotient(double dividend, double divisor,
                std::source_location where = std::source_location::current());

class ScopedHandler {
 public:
  explicit ScopedHandler(Handler h);
  ~ScopedHandler();
  ScopedHandler(const ScopedHandler&) = delete;
  ScopedHandler& operator=(const ScopedHandler&) = delete;

 private:
  Handler previous_;
};

// The program-wide environment ERRORSYS installs: the screen form of the
// handler, the working folder for the log, and the hooks of the other layers.
HandlerEnv& program_env();
void set_fatal_hooks(FatalHooks hooks);
// The screen of the program-wide handler; ERRORSYS (lib/win/console_ui.h)
// puts the console form (ConsoleErrorUi) here unless one was set before. Without one, nothing is
// shown and every question answers "Quit".
void set_program_ui(std::unique_ptr<ErrorUi> ui);

// An engine error that cannot be answered where it arose (a constructor, a
// destructor path): thrown, caught in main, shown like any error with "Quit".
class Error : public std::runtime_error {
 public:
  explicit Error(ErrorInfo info);
  const ErrorInfo& info() const { return info_; }

 private:
  ErrorInfo info_;
};

// For main: an exception that escaped the program (caught by `catch (...)`)
// is shown with "Quit" alone, logged with the routines it passed through,
// and the exit code 1 is returned. Never throws.
int handle_escaped_exception(std::exception_ptr ex);

// The error description of an exception: Error keeps its own; other
// exceptions become "Error C++/0  what(): type".
ErrorInfo describe_exception(std::exception_ptr ex);

}  // namespace errorhdl

#include "lib/errorhdl/handler.h"

#include <cxxabi.h>

#include <cstdlib>

#include <system_error>
#include <typeinfo>

#include "lib/errorhdl/dosappe.h"
#include "platform/core/callstack.h"
#include "platform/core/date.h"
#include "platform/core/program_exit.h"

namespace errorhdl {

namespace {

Handler g_handler;
int g_running = 0;  // handlers running now; an error inside one gets no screen

HandlerEnv& env_storage() {
  static HandlerEnv env;
  return env;
}
std::unique_ptr<ErrorUi>& ui_storage() {
  static std::unique_ptr<ErrorUi> ui;
  return ui;
}

std::string right_aligned(std::string s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string called_from(const CallSite& site) {
  return "Called from " + site.routine + "(" + std::to_string(site.line) + ")";
}

// The handler's use of the screen: a screen that fails (a broken terminal)
// must not keep the error from being logged and the program from ending, so
// the first failure silences the screen. An orderly end requested while the
// screen waited passes at once.
class Screen {
 public:
  explicit Screen(ErrorUi* ui) : ui_(ui) {}
  bool available() const { return ui_ != nullptr; }
  template <typename F>
  void run(F&& step) {
    if (!ui_) return;
    try {
      step(*ui_);
    } catch (const platform::core::ProgramExit&) {
      throw;
    } catch (...) {
      ui_ = nullptr;
    }
  }

 private:
  ErrorUi* ui_;
};

template <typename F>
void quietly(const F& f) {
  if (!f) return;
  try {
    f();
  } catch (...) {
    // The program is ending; a failing layer must not stop the others.
  }
}

[[noreturn]] void fatal_end(const ErrorInfo& e, std::string message,
                            const std::vector<CallSite>& stack, HandlerEnv& env,
                            const std::filesystem::path& log, Screen& screen) {
  if (e.os_code != 0) message += " (DOS Error " + std::to_string(e.os_code) + ") ";
  screen.run([](ErrorUi& ui) { ui.fatal_open(); });
  screen.run([&](ErrorUi& ui) { ui.fatal_push(message); });
  DOSAPPE(log, "----------");
  DOSAPPE(log, platform::core::Date::today().text());
  DOSAPPE(log, message);
  for (const CallSite& site : stack) {
    const std::string line = called_from(site);
    screen.run([&](ErrorUi& ui) { ui.fatal_push(line); });
    DOSAPPE(log, line);
  }
  screen.run([](ErrorUi& ui) { ui.fatal_wait(); });
  // The tables are closed before the workstation register is touched, so the
  // logout never runs beside half-written tables.
  bool register_open = false;
  if (env.hooks.register_open) {
    try {
      register_open = env.hooks.register_open();
    } catch (...) {
    }
  }
  quietly(env.hooks.close_tables);
  if (register_open && env.hooks.logout) {
    DOSAPPE(log, "chiudo log attivita errorsys:outlog()");
    quietly(env.hooks.logout);
  }
  screen.run([](ErrorUi& ui) { ui.fatal_leave(); });
  throw platform::core::ProgramExit(1);
}

// The chosen button; without a screen, "Quit".
int ask(Screen& screen, const std::string& text, const std::vector<std::string>& choices) {
  int answer = 0;
  while (screen.available() && (answer < 1 || answer > static_cast<int>(choices.size()))) {
    // Esc (0) asks again.
    screen.run([&](ErrorUi& ui) { answer = ui.alert(text, choices); });
  }
  return answer >= 1 && answer <= static_cast<int>(choices.size()) ? answer : 1;
}

std::string type_name(const std::type_info& t) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string out = status == 0 && demangled ? demangled : t.name();
  std::free(demangled);
  return out;
}

}  // namespace

Resolution DEFERROR(const ErrorInfo& e, const std::vector<CallSite>& stack, HandlerEnv& env) {
  ROUTINE("DEFERROR");
  const bool can_default = e.can_default && allows_default(e.kind);

  if (e.kind == Kind::kDivisionByZero) return {Answer::kSubstitute, 0};
  if (e.kind == Kind::kOpen && e.os_code == os_code::kSharingViolation && can_default) {
    set_network_error(true);
    return {Answer::kDefault, 0};
  }
  // Only an append held back by another workstation is answered quietly
  // (its caller tries again); any other refusal says why.
  if (e.kind == Kind::kAppendLock && e.os_code == os_code::kSharingViolation && can_default) {
    set_network_error(true);
    return {Answer::kDefault, 0};
  }

  const std::string message = error_message(e);
  std::vector<std::string> choices{"Quit"};
  if (e.can_retry) choices.push_back("Retry");
  if (can_default) choices.push_back("Default");

  const std::filesystem::path folder =
      env.log_folder.empty() ? std::filesystem::current_path() : env.log_folder;
  const std::filesystem::path log = error_log_path(folder);

  Screen screen(env.ui);
  if (e.subsystem == kIndexSubsystem && e.subcode == subcode::kIndex && can_default) {
    screen.run([](ErrorUi& ui) { ui.beep(); });
    DOSAPPE(log, "Probabile falso allarme DBFNTX/" + right_aligned(std::to_string(*e.subcode), 10) +
                     platform::core::Date::today().text());
    const CallSite where = stack.empty() ? CallSite{"", 0} : stack.front();
    DOSAPPE(log, " " + called_from(where));
    screen.run([](ErrorUi& ui) {
      ui.alert("Errore negli indici;Ricostruirli e contattare l'assistenza", {});
    });
  }

  const std::string text =
      e.os_code == 0 ? message : message + ";(DOS Error " + std::to_string(e.os_code) + ")";
  // A change given up for good has "Ok" alone, which answers Default.
  std::string chosen = "Default";
  if (e.given_up)
    (void)ask(screen, text, {"Ok"});
  else
    chosen = choices[static_cast<std::size_t>(ask(screen, text, choices) - 1)];
  // A record that could not be added, or a change dropped, is kept in the
  // log whatever the answer, as the end of the program keeps a refused write
  // (Quit logs it there).
  if ((e.kind == Kind::kAppendLock || e.given_up) && chosen != "Quit") {
    DOSAPPE(log, platform::core::Date::today().text() + " " + message +
                     (e.os_code == 0 ? "" : " (DOS Error " + std::to_string(e.os_code) + ")"));
    DOSAPPE(log, " " + called_from(stack.empty() ? CallSite{"", 0} : stack.front()));
  }
  if (chosen == "Retry") return {Answer::kRetry, 0};
  if (chosen == "Default") return {Answer::kDefault, 0};
  fatal_end(e, message, stack, env, log, screen);
}

Resolution raise(const ErrorInfo& e, std::source_location where) {
  const std::vector<CallSite> stack = active_routines(&where);
  struct Running {
    Running() { ++g_running; }
    ~Running() { --g_running; }
  } running;
  if (g_running > 1) {
    // An error while an error is being answered (the screen itself failed):
    // answer it without the screen.
    HandlerEnv bare = program_env();
    bare.ui = nullptr;
    return DEFERROR(e, stack, bare);
  }
  if (g_handler) return g_handler(e, stack);
  return DEFERROR(e, stack, program_env());
}

double quotient(double dividend, double divisor, std::source_location where) {
  if (divisor != 0) return dividend / divisor;
  ErrorInfo e;
  e.kind = Kind::kDivisionByZero;
  e.subsystem = "BASE";
  e.description = "Zero divisor";
  e.operation = "/";
  return raise(e, where).substitute;
}

ScopedHandler::ScopedHandler(Handler h) : previous_(std::move(g_handler)) {
  g_handler = std::move(h);
}
ScopedHandler::~ScopedHandler() {
  g_handler = std::move(previous_);
}

HandlerEnv& program_env() {
  return env_storage();
}

void set_fatal_hooks(FatalHooks hooks) {
  env_storage().hooks = std::move(hooks);
}

void set_program_ui(std::unique_ptr<ErrorUi> ui) {
  ui_storage() = std::move(ui);
  env_storage().ui = ui_storage().get();
}

Error::Error(ErrorInfo info) : std::runtime_error(error_message(info)), info_(std::move(info)) {}

ErrorInfo describe_exception(std::exception_ptr ex) {
  ErrorInfo e;
  e.severity = 3;
  e.kind = Kind::kException;
  e.subsystem = "C++";
  e.subcode = 0;
  try {
    std::rethrow_exception(ex);
  } catch (const Error& err) {
    e = err.info();
  } catch (const std::system_error& err) {
    e.subcode = err.code().value();
    if (err.code().category() == std::generic_category() ||
        err.code().category() == std::system_category()) {
      e.os_code = dos_code_from_errno(err.code().value());
    }
    e.description = err.what();
    e.operation = type_name(typeid(err));
  } catch (const std::exception& err) {
    e.description = err.what();
    e.operation = type_name(typeid(err));
  } catch (...) {
    e.description = "unknown exception";
  }
  // Nothing can be repeated or skipped once the exception has left the program.
  e.can_retry = false;
  e.can_default = false;
  return e;
}

int handle_escaped_exception(std::exception_ptr ex) {
  try {
    std::rethrow_exception(ex);
  } catch (const platform::core::ProgramExit& end) {
    return end.code();
  } catch (...) {
  }
  try {
    DEFERROR(describe_exception(ex), take_exception_trail(), program_env());
  } catch (const platform::core::ProgramExit& end) {
    return end.code();
  } catch (...) {
  }
  return 1;
}

}  // namespace errorhdl

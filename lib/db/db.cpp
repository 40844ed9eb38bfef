#include "lib/db/db.h"

#include <algorithm>

#include "lib/errorhdl/error.h"
#include "platform/os/files.h"

namespace db {

namespace pd = platform::dbf;

namespace {

pd::Workspace* g_installed = nullptr;
bool g_soft_seek = false;

pd::Workspace& program_workspace() {
  static pd::Workspace ws;
  return ws;
}

}  // namespace

pd::Workspace& workspace() {
  return g_installed ? *g_installed : program_workspace();
}

pd::WorkArea& area() {
  return workspace().current();
}

ScopedWorkspace::ScopedWorkspace(pd::Workspace& ws) : previous_(g_installed) {
  g_installed = &ws;
}

ScopedWorkspace::~ScopedWorkspace() {
  g_installed = previous_;
}

bool soft_seek() {
  return g_soft_seek;
}

bool set_soft_seek(bool on) {
  const bool previous = g_soft_seek;
  g_soft_seek = on;
  return previous;
}

int OrderRef::resolve(const pd::WorkArea& a) const {
  if (!named_) return number_.value_or(a.order());
  return a.order_number(name_);
}

OrderScope::OrderScope(pd::WorkArea& a, const OrderRef& order)
    : area_(a), entered_(a.order()), soft_(soft_seek()) {
  if (!order.given()) return;
  const int n = order.resolve(area_);
  // The order already controlling is left as it is: setting it again would
  // drop the place in the index and make the next move look it up.
  if (n == entered_) return;
  previous_ = area_.order_name(0);
  changed_ = true;
  (void)area_.set_order(n);
}

OrderScope::~OrderScope() {
  set_soft_seek(soft_);
  if (!area_.is_open()) return;
  if (changed_)
    (void)area_.set_order(previous_.empty() ? 0 : area_.order_number(previous_));
  else if (area_.order() != entered_)
    (void)area_.set_order(entered_);
}

namespace {

errorhdl::Resolution raise_status(const pd::Status& status, errorhdl::Kind kind,
                                  std::string operation, std::source_location where, bool final) {
  const bool refused = status.code() == pd::Code::lock_busy;
  std::string description = status.text();
  // The handler shows the file on a line of its own.
  const std::string prefix = status.file() + ": ";
  if (!status.file().empty() && description.starts_with(prefix))
    description.erase(0, prefix.size());
  errorhdl::ErrorInfo e = errorhdl::engine_error(kind, std::move(description), status.file(),
                                                 status.os_error(), refused, std::move(operation));
  // A table replaced under the program: the engine dropped what could
  // never be written and goes on with the table now under the name, so
  // there is nothing to try again and nothing to end the program for.
  if (final || status.code() == pd::Code::replaced) {
    e.can_retry = false;
    e.given_up = true;
  }
  const int err = status.os_error();
  errorhdl::set_file_error(
      e.os_code, platform::os::is_refusal(err) ? platform::os::file_error_reason(err) : "");
  return errorhdl::raise(e, where);
}

}  // namespace

errorhdl::Resolution report(const pd::Status& status, errorhdl::Kind kind, std::string operation,
                            std::source_location where) {
  return raise_status(status, kind, std::move(operation), where, false);
}

void tell(const pd::Status& status, errorhdl::Kind kind, std::string operation,
          std::source_location where) {
  (void)raise_status(status, kind, std::move(operation), where, true);
}

bool with_retry(errorhdl::Kind kind, const std::string& name,
                const std::function<pd::Status()>& operation, std::source_location where) {
  for (;;) {
    const pd::Status s = operation();
    if (s.ok()) return true;
    if (report(s, kind, name, where).answer != errorhdl::Answer::kRetry) return false;
  }
}

std::string native_path(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace db

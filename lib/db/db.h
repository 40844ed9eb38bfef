// What every routine of the table layer shares: the workspace in force (the
// work areas of this workstation), the program-wide soft-seek setting, the
// optional order argument, and the one place that hands an engine failure
// to the error handler.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>

#include "lib/errorhdl/handler.h"
#include "platform/dbf/workspace.h"

namespace db {

// The workspace in force: the program's own unless a test installed another.
platform::dbf::Workspace& workspace();
// The table of the current work area.
platform::dbf::WorkArea& area();

// Installs a workspace for the lifetime of this object, then puts the
// previous one back.
class ScopedWorkspace {
 public:
  explicit ScopedWorkspace(platform::dbf::Workspace& ws);
  ~ScopedWorkspace();
  ScopedWorkspace(const ScopedWorkspace&) = delete;
  ScopedWorkspace& operator=(const ScopedWorkspace&) = delete;

 private:
  platform::dbf::Workspace* previous_;
};

// SET SOFTSEEK: seeks that do not say otherwise stop on the first greater key.
bool soft_seek();
// Returns the previous setting.
bool set_soft_seek(bool on);

// An index order given by number (from 1; 0 is record order) or by name
// (its index file name, any case), or not given at all.
class OrderRef {
 public:
  OrderRef() = default;
  OrderRef(int number) : number_(number) {}
  OrderRef(std::string name) : name_(std::move(name)), named_(true) {}
  OrderRef(const char* name) : name_(name), named_(true) {}

  bool given() const { return named_ || number_.has_value(); }
  // The order number in `a`; an unknown name is record order (0).
  int resolve(const platform::dbf::WorkArea& a) const;

 private:
  std::optional<int> number_;
  std::string name_;
  bool named_ = false;
};

// Makes an order controlling for one operation and puts the caller's order
// (by name) and soft-seek setting back when it goes out of scope.
class OrderScope {
 public:
  OrderScope(platform::dbf::WorkArea& a, const OrderRef& order);
  ~OrderScope();
  OrderScope(const OrderScope&) = delete;
  OrderScope& operator=(const OrderScope&) = delete;

 private:
  platform::dbf::WorkArea& area_;
  int entered_;
  std::string previous_;  // by name, when the scope changed it
  bool changed_ = false;
  bool soft_;
};

// Hands a failed engine status to the error handler and returns its answer
// (kRetry or kDefault; "Quit" never returns). A refused lock or open is
// answered quietly and sets the network-error flag; a table replaced under
// the program is told with "Ok" alone (nothing to retry). Records the failure's
// operating-system code for ERRORCODE(). The caller's line is the one the
// error reports for the routine it arose in.
errorhdl::Resolution report(const platform::dbf::Status& status, errorhdl::Kind kind,
                            std::string operation = {},
                            std::source_location where = std::source_location::current());

// Tells a failure after which nothing can be tried again (an unlock: the
// lock, and a change the engine could not write, are gone): the box has
// "Ok" alone, and the failure is logged.
void tell(const platform::dbf::Status& status, errorhdl::Kind kind, std::string operation = {},
          std::source_location where = std::source_location::current());

// Runs `operation` until it succeeds or the error handler's answer to its
// failure is not Retry; true when it succeeded. `name` is the operation the
// handler names ("REPLACE", "COMMIT" ...).
bool with_retry(errorhdl::Kind kind, const std::string& name,
                const std::function<platform::dbf::Status()>& operation,
                std::source_location where = std::source_location::current());

// A path of the system's notation ("dati\movi") in this one's.
std::string native_path(std::string path);

}  // namespace db

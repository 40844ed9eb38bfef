// The chain of active routines the error handler prints ("Called from").
//
// Routines register themselves with a frame marker, so the names are the
// program's own and the same in every build type; no debug information or
// symbol lookup is needed. A frame that is left by an exception is kept in
// an "unwound" trail, so an exception caught in main still reports the
// routines it passed through, innermost first.
#pragma once

#include <source_location>
#include <string>
#include <vector>

namespace platform::core {

struct CallSite {
  std::string routine;
  int line = 0;
  bool operator==(const CallSite&) const = default;
};

// Registers a routine for the time it runs. Not copyable or movable: it
// lives on the stack of the routine it names.
class RoutineFrame {
 public:
  explicit RoutineFrame(const char* routine,
                        std::source_location where = std::source_location::current());
  ~RoutineFrame();
  RoutineFrame(const RoutineFrame&) = delete;
  RoutineFrame& operator=(const RoutineFrame&) = delete;

  // Moves the frame's reported line forward (a long routine may mark where it is).
  void at(std::source_location where = std::source_location::current());

 private:
  friend std::vector<CallSite> active_routines(const std::source_location*);
  const char* routine_;
  const char* file_;
  int line_;
  int uncaught_;
  RoutineFrame* outer_;
};

// The active routines, innermost first. When `raised_at` lies in the
// innermost routine's source file, that routine reports the raising line.
// With no routine registered the raising function stands alone.
std::vector<CallSite> active_routines(const std::source_location* raised_at = nullptr);

// The routines the last escaping exception unwound, innermost first,
// followed by the routines still active; taking it clears the trail.
std::vector<CallSite> take_exception_trail();

}  // namespace platform::core

#define PLANZOTI_CONCAT2(a, b) a##b
#define PLANZOTI_CONCAT(a, b) PLANZOTI_CONCAT2(a, b)
// ROUTINE("CLI_TAB"); at the top of a routine of the program.
#define ROUTINE(name)                                                        \
  ::platform::core::RoutineFrame PLANZOTI_CONCAT(routine_frame_, __LINE__) { \
    name                                                                     \
  }

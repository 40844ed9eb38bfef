#include "platform/core/callstack.h"

#include <cstring>
#include <exception>

namespace platform::core {

namespace {

RoutineFrame* g_innermost = nullptr;
int g_depth = 0;

// Frames left by an exception, innermost first, and the depth of the last
// one, so a frame that does not continue the chain starts a new trail.
std::vector<CallSite> g_trail;
int g_trail_depth = -1;

}  // namespace

RoutineFrame::RoutineFrame(const char* routine, std::source_location where)
    : routine_(routine),
      file_(where.file_name()),
      line_(static_cast<int>(where.line())),
      uncaught_(std::uncaught_exceptions()),
      outer_(g_innermost) {
  g_innermost = this;
  ++g_depth;
  // Code runs normally again: any earlier trail was handled.
  g_trail.clear();
  g_trail_depth = -1;
}

RoutineFrame::~RoutineFrame() {
  if (std::uncaught_exceptions() > uncaught_) {
    if (g_trail_depth != g_depth + 1) g_trail.clear();
    g_trail.push_back({routine_, line_});
    g_trail_depth = g_depth;
  }
  --g_depth;
  g_innermost = outer_;
}

void RoutineFrame::at(std::source_location where) {
  file_ = where.file_name();
  line_ = static_cast<int>(where.line());
}

std::vector<CallSite> active_routines(const std::source_location* raised_at) {
  std::vector<CallSite> out;
  for (const RoutineFrame* f = g_innermost; f; f = f->outer_) {
    int line = f->line_;
    if (f == g_innermost && raised_at && std::strcmp(raised_at->file_name(), f->file_) == 0) {
      line = static_cast<int>(raised_at->line());
    }
    out.push_back({f->routine_, line});
  }
  if (out.empty() && raised_at) {
    out.push_back({raised_at->function_name(), static_cast<int>(raised_at->line())});
  }
  return out;
}

std::vector<CallSite> take_exception_trail() {
  std::vector<CallSite> out = std::move(g_trail);
  g_trail.clear();
  g_trail_depth = -1;
  for (auto& site : active_routines()) out.push_back(std::move(site));
  return out;
}

}  // namespace platform::core

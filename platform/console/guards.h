// Guards that give back what a routine changed on the console when it
// leaves scope, on every path out (early returns and exceptions too).
#pragma once

#include <optional>
#include <string>

#include "platform/console/console.h"

namespace platform::console {

// The colour in force.
class ColourGuard {
 public:
  ColourGuard() : saved_(console().color()) {}
  ~ColourGuard() { console().set_color(saved_); }
  ColourGuard(const ColourGuard&) = delete;
  ColourGuard& operator=(const ColourGuard&) = delete;

 private:
  std::string saved_;
};

// The cursor's shape; the constructor may set a new one at once.
class CursorShapeGuard {
 public:
  CursorShapeGuard() : saved_(console().cursor_shape()) {}
  explicit CursorShapeGuard(CursorShape now) : saved_(console().set_cursor_shape(now)) {}
  ~CursorShapeGuard() { console().set_cursor_shape(saved_); }
  CursorShapeGuard(const CursorShapeGuard&) = delete;
  CursorShapeGuard& operator=(const CursorShapeGuard&) = delete;

 private:
  CursorShape saved_;
};

// The cursor's position, and its shape when asked.
class CursorGuard {
 public:
  enum class Keep { position, position_and_shape };
  explicit CursorGuard(Keep keep = Keep::position)
      : row_(console().cursor_row()), col_(console().cursor_col()) {
    if (keep == Keep::position_and_shape) shape_.emplace();
  }
  ~CursorGuard() {
    shape_.reset();
    console().set_cursor(row_, col_);
  }
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;

 private:
  int row_, col_;
  std::optional<CursorShapeGuard> shape_;
};

}  // namespace platform::console

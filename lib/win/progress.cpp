#include "lib/win/progress.h"

#include "platform/core/clock.h"

namespace win {

namespace {

std::int64_t now_ms() {
  return platform::core::clock().ticks_ms();
}

}  // namespace

void Progress::push(std::string_view prefix, std::string_view text) {
  pending_.assign(prefix);
  pending_.append(text);
  has_pending_ = true;
  if (now_ms() - last_push_ >= every_ms_) flush();
}

bool Progress::due() const {
  return now_ms() - last_push_ >= every_ms_;
}

void Progress::flush() {
  if (!has_pending_) return;
  WINPUSH(w_, pending_);
  has_pending_ = false;
  last_push_ = now_ms();
}

bool Progress::interrupted() {
  const std::int64_t now = now_ms();
  if (now - last_poll_ < every_ms_) return false;
  last_poll_ = now;
  // The window shows where the scan stands when the alert comes up.
  flush();
  return INTERRUZIONE();
}

}  // namespace win

#include "lib/win/progress.h"

#include <algorithm>

#include "platform/core/clock.h"

namespace win {

std::int64_t Progress::now_ms() {
  if (unread_ > 0) {
    --unread_;
    return now_;
  }
  const std::int64_t now = platform::core::clock().ticks_ms();
  // Calls that come much faster than the period share one reading, the
  // batch doubling while a whole one takes under a sixteenth of the period;
  // a slow batch goes back to a reading at every call, so a line is never
  // held much past its time.
  const std::int64_t took = now - now_;
  if (took < every_ms_ / 16)
    batch_ = std::min(batch_ * 2, kMaxBatch);
  else if (took >= every_ms_ / 4)
    batch_ = 1;
  now_ = now;
  unread_ = batch_ - 1;
  return now;
}

void Progress::push(std::string_view prefix, std::string_view text) {
  pending_.assign(prefix);
  pending_.append(text);
  has_pending_ = true;
  if (now_ms() - last_push_ >= every_ms_) flush();
}

bool Progress::due() {
  return now_ms() - last_push_ >= every_ms_;
}

void Progress::flush() {
  if (!has_pending_) return;
  WINPUSH(w_, pending_);
  has_pending_ = false;
  last_push_ = platform::core::clock().ticks_ms();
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

#include "platform/dbf/held_write.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dbf/guarded_copy.h"

namespace platform::dbf {

std::optional<std::uint64_t> SoundBytes::below(std::uint64_t offset) const {
  if (unit != 0 && offset > units_from) return units_from + (offset - 1 - units_from) / unit * unit;
  if (mark_before_units && units_from > 0 && offset > units_from - 1) return units_from - 1;
  if (at_start && offset > 0) return std::uint64_t{0};
  return std::nullopt;
}

bool SoundBytes::is_sound(std::uint64_t offset) const {
  if (unit != 0 && offset >= units_from) return (offset - units_from) % unit == 0;
  if (mark_before_units && units_from > 0 && offset == units_from - 1) return true;
  return at_start && offset == 0;
}

namespace {

// What a look at a file found: from `from`, the bytes it holds there now
// (fewer than asked where it ends).
struct Look {
  int error = 0;
  bool view_lost = false;
  std::uint64_t from = 0;
  std::string got;
};

Look look(os::RandomAccessFile& file, os::MappedView* view, std::uint64_t from, std::uint64_t to,
          bool by_call) {
  Look l;
  l.from = from;
  l.got.resize(static_cast<std::size_t>(to - from));
  if (!by_call && view != nullptr && to <= view->size()) {
    if (guarded_copy(l.got.data(), view->data() + from, l.got.size())) return l;
    l.view_lost = true;
  }
  const auto r = file.read_at(from, l.got.data(), l.got.size());
  if (!r.ok()) {
    l.error = r.error;
    return l;
  }
  l.got.resize(r.value);
  return l;
}

// The byte at `at` as the look found it; nothing past what the file holds.
std::optional<char> byte_at(const Look& l, std::uint64_t at) {
  if (at < l.from || at - l.from >= l.got.size()) return std::nullopt;
  return l.got[static_cast<std::size_t>(at - l.from)];
}

bool holds_bytes(const Look& l, std::uint64_t offset, const void* bytes, std::size_t n) {
  return offset >= l.from && offset + n <= l.from + l.got.size() &&
         std::memcmp(l.got.data() + (offset - l.from), bytes, n) == 0;
}

bool all_zero(os::RandomAccessFile& file, std::uint64_t from, std::uint64_t to) {
  constexpr std::size_t kChunk = 1 << 16;
  std::string buf;
  for (std::uint64_t at = from; at < to;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - at));
    buf.resize(n);
    const auto r = file.read_at(at, buf.data(), n);
    if (!r.ok() || r.value != n) return false;
    if (std::any_of(buf.begin(), buf.end(), [](char c) { return c != '\0'; })) return false;
    at += n;
  }
  return true;
}

// After a write call that grew the file over a cut (its sound byte at
// `sound_at` read sound before and zero after): cuts away again the bytes
// written and the whole units of zeros right below them, only while the
// file ends with those bytes and holds nothing but zeros from `sound_at` to
// them. False when it left them as they are.
bool cut_back(os::RandomAccessFile& file, const SoundBytes& sound, std::uint64_t sound_at,
              std::uint64_t offset, const void* bytes, std::size_t n) {
  const auto size = file.size();
  if (!size.ok() || size.value != offset + n) return false;
  std::string now(n, '\0');
  const auto r = file.read_at(offset, now.data(), n);
  if (!r.ok() || r.value != n || std::memcmp(now.data(), bytes, n) != 0) return false;
  if (!all_zero(file, sound_at, offset)) return false;
  std::uint64_t from = sound_at;
  while (sound.unit != 0 && from >= sound.units_from + sound.unit &&
         all_zero(file, from - sound.unit, from))
    from -= sound.unit;
  return file.truncate(from).ok();
}

}  // namespace

HeldWrite write_held(os::RandomAccessFile& file, os::MappedView* view, const SoundBytes& sound,
                     Place place, std::uint64_t offset, const void* bytes, std::size_t n,
                     const std::function<bool()>& grow_lock, bool below_held) {
  const std::uint64_t end = offset + n;
  HeldWrite w;
  if (place == Place::held && view != nullptr && view->writable() != nullptr &&
      end <= view->size()) {
    // A store never grows the file: past its end it faults.
    if (!guarded_store(view->writable() + offset, bytes, n)) {
      w.cut = w.view_lost = true;
      return w;
    }
    // Read back: a copy of the file put back over the bytes (older ones,
    // or zeros grown over a cut in their page) shows here.
    const Look seen = look(file, view, offset, end, false);
    if (holds_bytes(seen, offset, bytes, n)) return {};
    const Look now = look(file, view, offset, end, true);
    w.view_lost = seen.view_lost;
    w.error = now.error;
    w.cut = now.error == 0 && !holds_bytes(now, offset, bytes, n);
    return w;
  }
  // With a call: the sound bytes around the bytes are looked at before
  // and after. Bytes held in place must still be there before the call
  // (it would grow the file back to them).
  const std::optional<std::uint64_t> sound_below = sound.below(offset);
  const bool has_below = sound_below.has_value();
  const std::uint64_t below = sound_below.value_or(offset);
  // The unit below under this writer's lock: looked at whole.
  const bool unit_held = below_held && has_below && below < offset;
  const bool has_above = place == Place::held && sound.is_sound(end);
  const std::uint64_t to_before = place == Place::held ? end + (has_above ? 1 : 0)
                                  : unit_held          ? offset
                                  : has_below          ? below + 1
                                                       : offset;
  auto sound_in = [](const Look& l, std::uint64_t at) {
    const std::optional<char> c = byte_at(l, at);
    return c.has_value() && c.value() != '\0';
  };
  // Nothing to look at before a write past the end of a file without
  // sound bytes (a memo's new blocks).
  Look before;
  before.from = below;
  if (to_before > below) {
    before = look(file, view, below, to_before, false);
    w.view_lost = before.view_lost;
    // A mapping shows the rest of a last page past a cut end as zeros: a
    // held unit ending in a zero byte is read with a call.
    if (before.error == 0 &&
        (!has_below || !sound_in(before, below) || (unit_held && !sound_in(before, offset - 1))))
      before = look(file, view, below, to_before, true);
  }
  w.error = before.error;
  if (w.error != 0) return w;
  const bool below_sound = has_below && sound_in(before, below);
  // The file no longer reaches the bytes below (or the bytes themselves):
  // cut short, and nothing is written.
  if ((has_below && !byte_at(before, below).has_value()) ||
      (unit_held && before.from + before.got.size() < offset) ||
      (place == Place::held && before.from + before.got.size() < end)) {
    w.cut = true;
    return w;
  }
  const bool above_sound = has_above && sound_in(before, end);
  const auto wr = file.write_at(offset, bytes, n);
  w.error = wr.error;
  if (w.error != 0) return w;
  const std::uint64_t to_after = end + (above_sound ? 1 : 0);
  // Both looks start at `below`.
  const auto unit_length = static_cast<std::size_t>(offset - below);
  auto unit_kept = [&](const Look& l) {
    return !unit_held || (l.got.size() >= unit_length &&
                          l.got.compare(0, unit_length, before.got, 0, unit_length) == 0);
  };
  auto held = [&](const Look& l) {
    return holds_bytes(l, offset, bytes, n) && (!below_sound || sound_in(l, below)) &&
           (!above_sound || sound_in(l, end)) && unit_kept(l);
  };
  Look after = look(file, view, below, to_after, false);
  w.view_lost = w.view_lost || after.view_lost;
  if (after.error == 0 && !held(after)) after = look(file, view, below, to_after, true);
  w.error = after.error;
  if (w.error != 0) return w;
  if (held(after)) return w;
  w.cut = true;
  // Sound before and zero now: the call grew the file over a cut.
  if (below_sound && byte_at(after, below) == std::optional<char>('\0')) {
    if (!(grow_lock() && cut_back(file, sound, below, offset, bytes, n))) w.zeros_left = below;
  } else if (!unit_kept(after) && after.got.size() >= unit_length) {
    // The unit below changed under its lock: a cut inside it, grown back
    // with zeros from the first byte that changed. Nothing is cut: the
    // unit keeps what is left of it, and the refusal says where.
    std::size_t first = 0;
    while (after.got[first] == before.got[first]) ++first;
    if (std::all_of(after.got.begin() + static_cast<std::ptrdiff_t>(first),
                    after.got.begin() + static_cast<std::ptrdiff_t>(unit_length),
                    [](char c) { return c == '\0'; }))
      w.zeros_left = below + first;
  }
  return w;
}

Reach reaches(os::RandomAccessFile& file, os::MappedView* view, const SoundBytes& sound,
              std::uint64_t end) {
  Reach r;
  if (view != nullptr && sound.is_sound(end) && end < view->size()) {
    char c = 0;
    if (!guarded_copy(&c, view->data() + end, 1))
      r.view_lost = true;
    else if (c != '\0')
      return {.reached = true};
  }
  const auto size = file.size();
  if (!size.ok()) {
    r.error = size.error;
    return r;
  }
  r.reached = size.value >= end;
  return r;
}

}  // namespace platform::dbf

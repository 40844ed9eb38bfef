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
struct Seen {
  int error = 0;
  bool view_lost = false;
  std::uint64_t from = 0;
  std::string got;
  std::uint64_t to() const { return from + got.size(); }
};

Seen look(os::RandomAccessFile& file, os::MappedView* view, std::uint64_t from, std::uint64_t to,
          bool by_call) {
  Seen l;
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
std::optional<char> byte_at(const Seen& l, std::uint64_t at) {
  if (at < l.from || at >= l.to()) return std::nullopt;
  return l.got[static_cast<std::size_t>(at - l.from)];
}

bool sound_in(const Seen& l, std::uint64_t at) {
  const std::optional<char> c = byte_at(l, at);
  return c.has_value() && c.value() != '\0';
}

bool holds_bytes(const Seen& l, std::uint64_t offset, const void* bytes, std::size_t n) {
  return offset >= l.from && offset + n <= l.to() &&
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

// After a write call that grew the file over a cut: cuts away again the
// bytes written and the zeros from `zeros_from` to them, and with
// `whole_units` the whole units of zeros right below those and the zeros
// that end the unit below them, only while the file ends with the bytes
// written and holds nothing but zeros from `zeros_from` to them. False
// when it left them as they are.
bool cut_back(os::RandomAccessFile& file, const SoundBytes& sound, std::uint64_t zeros_from,
              bool whole_units, std::uint64_t offset, const void* bytes, std::size_t n) {
  const auto size = file.size();
  if (!size.ok() || size.value != offset + n) return false;
  std::string now(n, '\0');
  const auto r = file.read_at(offset, now.data(), n);
  if (!r.ok() || r.value != n || std::memcmp(now.data(), bytes, n) != 0) return false;
  if (!all_zero(file, zeros_from, offset)) return false;
  std::uint64_t from = zeros_from;
  if (whole_units && sound.unit != 0) {
    while (from >= sound.units_from + sound.unit && all_zero(file, from - sound.unit, from))
      from -= sound.unit;
    // The unit below them keeps its sound byte: the cut went into it (or
    // to its end), and its zeros at the end go too, so that it reads as
    // cut short rather than as a unit ending in zeros the call grew.
    if (sound.trim_cut_unit && from >= sound.units_from + sound.unit) {
      std::string unit(static_cast<std::size_t>(sound.unit), '\0');
      const auto u = file.read_at(from - sound.unit, unit.data(), unit.size());
      if (!u.ok() || u.value != unit.size()) return false;
      const auto last = unit.find_last_not_of('\0');
      if (last != std::string::npos) from = from - sound.unit + last + 1;
    }
  }
  return file.truncate(from).ok();
}

// Rule one: bytes the file holds, stored through a writable mapping. A
// store never grows the file: past its end it faults, and that is a cut.
HeldWrite store_in_view(os::RandomAccessFile& file, os::MappedView& view, std::uint64_t offset,
                        const void* bytes, std::size_t n) {
  const std::uint64_t end = offset + n;
  HeldWrite w;
  if (!guarded_store(view.writable() + offset, bytes, n)) {
    w.cut = w.view_lost = true;
    return w;
  }
  // Read back: a copy of the file put back over the bytes (older ones, or
  // zeros grown over a cut in their page) shows here.
  const Seen seen = look(file, &view, offset, end, false);
  if (holds_bytes(seen, offset, bytes, n)) return w;
  const Seen now = look(file, &view, offset, end, true);
  w.view_lost = seen.view_lost;
  w.error = now.error;
  w.cut = now.error == 0 && !holds_bytes(now, offset, bytes, n);
  return w;
}

// Rule three: the unit right below the bytes, read whole before a write
// call. Where it changed, the offset (inside it) from which it now holds
// only zeros: a cut inside it grown back by the call. Nothing when it is
// as it was, or changed to something else than zeros.
enum class UnitBelow { kept, zeros_from, changed };
UnitBelow unit_below(const Seen& before, const Seen& after, std::size_t length,
                     std::size_t& first) {
  if (after.got.size() < length || before.got.size() < length) return UnitBelow::changed;
  first = 0;
  while (first < length && after.got[first] == before.got[first]) ++first;
  if (first == length) return UnitBelow::kept;
  const auto from = after.got.begin() + static_cast<std::ptrdiff_t>(first);
  const auto to = after.got.begin() + static_cast<std::ptrdiff_t>(length);
  return std::all_of(from, to, [](char c) { return c == '\0'; }) ? UnitBelow::zeros_from
                                                                   : UnitBelow::changed;
}

// Rule two: a write call between two looks at the sound bytes around the
// bytes (right below, and right after bytes held in place), and at the
// unit right below where it is read whole (held under the writer's lock,
// or bytes held in place, whose look reaches over it anyway).
HeldWrite write_between_looks(os::RandomAccessFile& file, os::MappedView* view,
                              const SoundBytes& sound, Target target, std::uint64_t offset,
                              const void* bytes, std::size_t n,
                              const std::function<bool()>& grow_lock, bool below_held) {
  const std::uint64_t end = offset + n;
  HeldWrite w;
  const std::optional<std::uint64_t> sound_below = sound.below(offset);
  const bool has_below = sound_below.has_value();
  const std::uint64_t below = sound_below.value_or(offset);
  // The unit below under this writer's lock: any change of it is a cut.
  const bool unit_held = below_held && has_below && below < offset;
  // The unit below read whole: it says where zeros a cut left in it begin.
  const bool unit_known = unit_held || (target == Target::held && has_below && below < offset);
  const auto unit_length = static_cast<std::size_t>(offset - below);
  const bool has_above = target == Target::held && sound.is_sound(end);
  const std::uint64_t to_before = target == Target::held ? end + (has_above ? 1 : 0)
                                  : unit_held            ? offset
                                  : has_below            ? below + 1
                                                         : offset;
  // Nothing to look at before a write past the end of a file without
  // sound bytes (a memo's new blocks).
  Seen before;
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
      (unit_held && before.to() < offset) || (target == Target::held && before.to() < end)) {
    w.cut = true;
    return w;
  }
  const bool above_sound = has_above && sound_in(before, end);
  const auto wr = file.write_at(offset, bytes, n);
  w.error = wr.error;
  if (w.error != 0) return w;
  const std::uint64_t to_after = end + (above_sound ? 1 : 0);
  auto held = [&](const Seen& l) {
    std::size_t first = 0;
    return holds_bytes(l, offset, bytes, n) && (!below_sound || sound_in(l, below)) &&
           (!above_sound || sound_in(l, end)) &&
           (!unit_held || unit_below(before, l, unit_length, first) == UnitBelow::kept);
  };
  Seen after = look(file, view, below, to_after, false);
  w.view_lost = w.view_lost || after.view_lost;
  if (after.error == 0 && !held(after)) after = look(file, view, below, to_after, true);
  w.error = after.error;
  if (w.error != 0) return w;
  if (held(after)) return w;
  w.cut = true;
  // Sound before and zero now: the call grew the file over a cut below
  // that byte. Certain: the zeros go again with the whole units of zeros
  // below them.
  if (below_sound && byte_at(after, below) == std::optional<char>('\0')) {
    if (!(grow_lock() && cut_back(file, sound, below, true, offset, bytes, n)))
      w.zeros_left = below;
    return w;
  }
  // A cut inside the unit below, grown back with zeros: certain where the
  // writer holds that unit's lock (no legitimate write changes it), or
  // where the sound byte after the bytes went too. Cut away from the first
  // byte that changed: the unit is then as short as the cut left it.
  std::size_t first = 0;
  if (!unit_known || unit_below(before, after, unit_length, first) != UnitBelow::zeros_from ||
      !(unit_held || (above_sound && !sound_in(after, end))))
    return w;
  if (!(grow_lock() && cut_back(file, sound, below + first, false, offset, bytes, n)))
    w.zeros_left = below + first;
  return w;
}

}  // namespace

HeldWrite write_held(os::RandomAccessFile& file, os::MappedView* view, const SoundBytes& sound,
                     Target target, std::uint64_t offset, const void* bytes, std::size_t n,
                     const std::function<bool()>& grow_lock, bool below_held) {
  if (target == Target::held && view != nullptr && view->writable() != nullptr &&
      offset + n <= view->size())
    return store_in_view(file, *view, offset, bytes, n);
  return write_between_looks(file, view, sound, target, offset, bytes, n, grow_lock, below_held);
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

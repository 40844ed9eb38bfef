// Whether a file still holds what this process wrote into it: the one rule
// every write of the engine follows, for a table's records and header, an
// index's pages and header and a memo file's blocks alike.
//
// A write call past a file's end grows it, and one into a file another
// process cut short meanwhile grows it back with zeros below the bytes
// written. Zeros are no sign by themselves: a field may end in NUL bytes.
// What tells is a sound byte: one no legitimate write ever leaves zero (a
// table's version byte, the end mark of its header and every record's
// deletion flag; an index's magic and every page's type byte). The sound
// byte right below the bytes written, read sound before the write and zero
// after it, says the write grew the file over a cut: certain, and then only
// whole units of zeros (no record, no page) are cut away again with the
// bytes written. So does any change of the unit right below while the
// writer holds its lock (no legitimate write changes it then): certain,
// refused, and nothing cut. Anything else found wrong is refused and left
// as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/os/random_access_file.h"

namespace platform::dbf {

// Where a file's sound bytes lie: at 0 (`at_start`), right before the
// first unit (`mark_before_units`), and at the start of every unit of
// `unit` bytes from `units_from` (none when `unit` is 0). A memo file has
// none: a note may hold any byte.
struct SoundBytes {
  bool at_start = false;
  bool mark_before_units = false;
  std::uint64_t units_from = 0;
  std::uint64_t unit = 0;
  // The nearest sound byte below `offset`.
  std::optional<std::uint64_t> below(std::uint64_t offset) const;
  bool is_sound(std::uint64_t offset) const;
};

// Bytes the file was found to hold (rewritten in place), or written past
// its end (an append, new pages or blocks).
enum class Place { held, past_end };

// What a write came to.
struct HeldWrite {
  int error = 0;     // a call failed (errno)
  bool cut = false;  // the file does not hold the bytes: cut short, or put back
  // Refused, yet past what the file holds: the mapping is not to be used
  // again (it may end past the file).
  bool view_lost = false;
  // Zeros the write grew over a cut and left in the file (the caller could
  // not take the lock under which the file grows, or they were not whole
  // units of zeros): the first of them.
  std::optional<std::uint64_t> zeros_left;
  bool ok() const { return error == 0 && !cut; }
};

// Writes n bytes at `offset`, and looks right after whether the file holds
// them. Bytes the file held are stored through `view` where it is writable
// and covers them: a store never grows a file (a fault is a cut). Otherwise
// they are written with a call, between two looks at the sound bytes
// around them (right below, and right after where a sound byte starts
// there): one read sound before and not after is a cut, and bytes held in
// place (or a sound byte below) that the file no longer reaches are not
// written. After either, the bytes are read back (through `view` where it
// covers them, else with a call): another process's copy put back over
// them is a cut as well.
// Zeros the write grew are cut away again only under the lock every
// growth of the file takes (no other process appends meanwhile):
// `grow_lock` is asked for it when they are found, and answers whether it
// is held (taken without waiting, or held already).
// `below_held`: the writer holds the lock of the unit right below the
// bytes (the record before an append), so no legitimate write changes it
// meanwhile: its bytes are looked at whole before and after the call, and
// any change is a cut inside it grown back. Refused, and left as it is.
HeldWrite write_held(os::RandomAccessFile& file, os::MappedView* view, const SoundBytes& sound,
                     Place place, std::uint64_t offset, const void* bytes, std::size_t n,
                     const std::function<bool()>& grow_lock, bool below_held = false);

// Whether the file holds every byte below `end`, looked at after the last
// write: a sound byte at `end` read through `view` says so with no call
// (the rest of a last page past a cut end reads as zeros, a page wholly
// past it faults, and no store reaches a byte past what it writes);
// otherwise one look at the file's size.
struct Reach {
  int error = 0;
  bool reached = false;
  bool view_lost = false;
};
Reach reaches(os::RandomAccessFile& file, os::MappedView* view, const SoundBytes& sound,
              std::uint64_t end);

}  // namespace platform::dbf

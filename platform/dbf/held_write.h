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
// after it, says the write grew the file over a cut: certain, and then the
// whole units of zeros (no record, no page) are cut away again with the
// bytes written. The sound byte right after bytes rewritten in place, gone
// after the call, says a cut as well, and so does any change of the unit
// right below while the writer holds its lock (no legitimate write changes
// it then): the zeros grown into that unit are cut away from its first
// changed byte. Anything else found wrong is refused and left as it is.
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
  // A unit a cut went into would read as whole were it grown back (a
  // table's record: one of zeros): zeros grown are cut away with the
  // zeros that end it, so it reads as cut short. (An index's page is
  // rebuilt whatever it holds, and keeps what is left of it.)
  bool trim_cut_unit = false;
  // The nearest sound byte below `offset`.
  std::optional<std::uint64_t> below(std::uint64_t offset) const;
  bool is_sound(std::uint64_t offset) const;
};

// Where a write goes: over bytes the file was found to hold (rewritten in
// place), or past its end (an append, new pages or blocks).
enum class Target { held, past_end };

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
// them, by one of three rules:
// - Stored: bytes the file held, through `view` where it is writable and
//   covers them. A store never grows a file (a fault is a cut); the bytes
//   are read back.
// - Written by a call between two looks at the sound bytes around them
//   (right below, and right after where a sound byte starts there): one
//   read sound before and not after is a cut, and bytes held in place (or
//   a sound byte below) that the file no longer reaches are not written.
//   After the call the bytes are read back: another process's copy put
//   back over them is a cut as well.
// - The unit right below, read whole before such a call where the writer
//   holds its lock (`below_held`: the record before an append; no
//   legitimate write changes it then, so any change is a cut inside it
//   grown back) or where the bytes are held in place (the look reaches
//   over it anyway): with a cut found, it says where the zeros the call
//   grew begin. A unit below that changed while the sound byte after the
//   bytes stayed says nothing by itself: another writer may hold it.
// Zeros the write grew over a cut are cut away again (down to the first
// of them, or with the whole units of zeros below a sound byte they
// covered) only under the lock every growth of the file takes (no other
// process appends meanwhile): `grow_lock` is asked for it when they are
// found, and answers whether it is held (taken without waiting, or held
// already). Otherwise they are left and named (`zeros_left`).
HeldWrite write_held(os::RandomAccessFile& file, os::MappedView* view, const SoundBytes& sound,
                     Target target, std::uint64_t offset, const void* bytes, std::size_t n,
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

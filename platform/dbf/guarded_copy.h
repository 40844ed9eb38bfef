// Copies out of a shared mapping of a file that another process may cut
// short at any moment (a copy of an older file put over it, a restore): a
// page past the new end raises SIGBUS when touched, which here makes the
// copy fail instead of ending the program. And the one write of bytes a
// file was found to hold, through such a mapping or with a call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/random_access_file.h"

namespace platform::dbf {

// Copies n bytes of a mapping from `src`; false when the file no longer
// holds them (the caller reads the file instead and tells what it finds).
bool guarded_copy(void* dst, const char* src, std::size_t n);
// Stores n bytes into a writable mapping at `dst`; false when the file no
// longer holds them.
bool guarded_store(char* dst, const void* src, std::size_t n);

// What a write of bytes the file was found to hold came to.
struct HeldWrite {
  int error = 0;     // the write call failed (errno)
  bool cut = false;  // the file no longer holds them: it was cut short
  // Refused, yet past what the file holds: the mapping is not to be used
  // again (it may end past the file).
  bool view_lost = false;
  bool ok() const { return error == 0 && !cut; }
};

// Writes n bytes at `offset` that the file held when last looked at:
// stored through `view` where it is writable and covers them, else written
// with a call. Neither ever grows the file over a cut: a store past the end
// faults (a cut, never a reason to write anyway), and a write call that
// finds the file shorter than before cuts back what it added and answers
// cut. A store in the last page past a new end lands in no file without a
// fault: the caller looks at the file's size after its last store.
HeldWrite write_held(os::RandomAccessFile& file, os::MappedView* view, std::uint64_t offset,
                     const void* bytes, std::size_t n);

// After bytes were written at `offset` with a call over a file that may
// have been cut just before: the run of zeros right below `offset` that a
// cut and the write's growth left is cut away again, with what the write
// put after it. False when nothing needed it.
bool cut_back_grown_zeros(os::RandomAccessFile& file, std::uint64_t offset);

}  // namespace platform::dbf

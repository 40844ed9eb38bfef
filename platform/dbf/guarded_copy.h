// Copies out of a shared mapping of a file that another process may cut
// short at any moment (a copy of an older file put over it, a restore): a
// page past the new end raises SIGBUS when touched, which here makes the
// copy fail instead of ending the program.
#pragma once

#include <cstddef>

namespace platform::dbf {

// Copies n bytes of a mapping from `src`; false when the file no longer
// holds them (the caller reads the file instead and tells what it finds).
bool guarded_copy(void* dst, const char* src, std::size_t n);
// Stores n bytes into a writable mapping at `dst`; false when the file no
// longer holds them.
bool guarded_store(char* dst, const void* src, std::size_t n);

}  // namespace platform::dbf

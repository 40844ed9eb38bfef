// Files made under names other workstations may share: created exclusively,
// never through a symbolic link, with the program's file mode (files.h), and
// moved in whole so nobody ever opens half a copy. Part of the file seam of
// files.h.
#pragma once

#include <filesystem>

#include "platform/os/file.h"
#include "platform/os/files.h"

namespace platform::os {

// Creates `path` (new names in lower case) for reading and writing; fails
// with EEXIST when any entry, a link included, stands under that name.
[[nodiscard]] File create_new_file(const std::filesystem::path& path,
                                   unsigned mode = kSharedFileMode);

enum class CopyResult { copied, exists, failed };

// Copies `source` to `dest` unless a file of this user stands under that
// name (CopyResult::exists): the bytes go to a TemporaryFile (files.h),
// which is then renamed to dest without replacing anything. The source is
// opened as open_own_file does. A link,
// another user's file or other non-file under dest is removed, not trusted. The copy keeps
// the source's modification time. `error` gets the errno of a failure.
CopyResult copy_to_new(const std::filesystem::path& source, const std::filesystem::path& dest,
                       int* error = nullptr);

// Renames `from` to `to` only when nothing stands under `to` (else false
// with EEXIST): a file made whole under a name of its own takes its place
// without ever replacing what another process put there first, on file
// systems without rename flags too (rename_no_replace of files.h).
bool move_to_new(const std::filesystem::path& from, const std::filesystem::path& to,
                 int* error = nullptr);

// Removes a file or link (never what a link points to); true when nothing
// stands under the name afterwards.
bool remove_entry(const std::filesystem::path& path, int* error = nullptr);

}  // namespace platform::os

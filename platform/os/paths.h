// Paths as the program names them, the case-insensitive file resolver and
// folder helpers.
//
// The program spells one file in several cases ("ccli", "CCLI.dbf",
// "CCLI.DBF"); every name is matched against the folder without regard to
// ASCII letter case, and a new file or folder is created in lower case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"

namespace platform::os {

namespace fs = std::filesystem;

// $HOME, else the home folder of the password database, else the current folder.
fs::path home_folder();

// A path written the system's way as a Linux path: "\" becomes "/", and a
// drive letter ("c:\tmp\") or a leading "\" stands for the home folder, the
// one drive there is. "c:name" (no "\") is relative to the current folder.
// A trailing separator is kept ("bck/").
fs::path from_system_path(std::string_view text);

// The existing entry that `path` names, each component matched without
// regard to case (an exact match first, else the first in name order);
// nothing when a component has no match.
std::optional<fs::path> find_existing(const fs::path& path);

// The entry of the open folder `dir` that `name` names, matched as
// find_existing matches a component; nothing when none does.
std::optional<std::string> find_in_folder(int dir, const std::string& name);

// find_existing(path) when it exists; otherwise the path with its existing
// leading components resolved and the missing ones in lower case: the name
// under which a new file or folder is created.
fs::path resolve_path(const fs::path& path);

// True when `name` matches `mask` ("*" any run, "?" one character) without
// regard to case. "*.*" matches every name, with or without a dot.
bool wildcard_match(std::string_view mask, std::string_view name);

struct DirEntry {
  std::string name;
  std::uintmax_t size = 0;
  core::Date date;   // date of the last change
  std::string time;  // "hh:mm:ss" of the last change
};

// A name of a folder that matches a mask but holds no plain file, with the
// refusal that names what it holds (kind_refusal of files.h).
struct OtherEntry {
  std::string name;
  int refusal = 0;
};

// The plain files of `folder` that match `mask`, hidden names (".x") and
// links left out, sorted by name without regard to case. The folder is
// opened as open_folder (files.h) opens it; one that cannot be opened (a
// link in the working folder among them) gives none, and `error` why.
// `others`, when given, gets the matching names that are left out for not
// being plain files (links, FIFOs, folders ...), hidden names aside.
std::vector<DirEntry> list_matching(const fs::path& folder, std::string_view mask,
                                    int* error = nullptr,
                                    std::vector<OtherEntry>* others = nullptr);

// True when `path` names a folder that this process may enter.
bool is_enterable_folder(const fs::path& path);

// Whether this process can create files in `folder`: 0 when a probe file
// could be made there (and was removed at once), else the errno of the
// refusal (EACCES, EROFS, ENOSPC, ENOENT ...).
int folder_write_error(const fs::path& folder);

// The name of the file system `folder` lies on when it is one that several
// machines may mount ("NFS", "SMB/CIFS", "FUSE", "9P", "Ceph", "AFS",
// "Coda"), where the memory mappings and locks that share the tables among
// the terminals of one machine do not reach another machine; empty for any
// other file system, or when it cannot be told.
std::string network_file_system(const fs::path& folder);
// The same for the type number statfs answers.
std::string network_file_system_name(unsigned long type);

// Creates the one folder `path` exactly as named, mode 0770 whatever the
// umask, 2770 in a folder with the setgid bit: it keeps that bit, so what is
// made in it takes the folder's group, as in the folder it is made in. False
// with `ec` set when it was not made (EEXIST when anything already stands
// under that name).
bool make_folder(const fs::path& path, std::error_code& ec);

// A folder for this user alone (0700, keeping the setgid bit as make_folder
// does) at `path` (exactly as named, trailing
// separators aside): made when nothing stands there, used when it is already
// this user's own closed folder (checked through the folder opened without
// following a link). When anything else holds the name (a link, another
// user's folder, a folder open to others) a new private folder beside it,
// under a name nobody holds, is made instead. The folder to use, or nothing
// with `error` set when none could be made.
std::optional<fs::path> private_folder(const fs::path& path, int* error = nullptr);

// Creates every missing level of `path` (new levels in lower case, made as
// make_folder makes them). A level
// that cannot be created makes the result false, the following levels are
// still tried; false too when the whole path is not a folder at the end.
bool make_folders(const fs::path& path);

}  // namespace platform::os

// The file seam: every file the program reads or writes goes through
// platform/os, and the rest of the program calls no open, fopen, fstream,
// mkstemp, fcntl or rename of its own.
//
// Which header serves what:
// - random_access_file.h: the table engine's files (positioned reads and
//   writes, truncation, sync, byte-range locks), behind the FileSystem
//   interface so tests can swap in MemFileSystem or FaultyFileSystem
//   (mem_file_system.h).
// - file.h: a handle on one open file read or written in sequence or by
//   position (the low-level text-file functions, the text-file viewer).
// - this header: whole-file operations for everything else: atomic
//   replacement, locked appends, copies, renames, reading a file whole,
//   handing over a file a library wrote.
// - new_file.h: files made under names other workstations may share,
//   created exclusively and moved in without replacing anything; removal.
// - paths.h: names found whatever their case; folders (made 0770).
//
// File modes are decided here and nowhere else, whatever the umask: a secret
// file is 0640 with the group of its folder (every user of the practice
// reads it, nobody else; 0600 when that group cannot be given), every other
// new file 0660 (workstations sharing the data folder through a common
// group), a new folder 0770 keeping the setgid bit of the folder it is made
// in (so what goes into it takes the practice's group). A file replaced
// whole takes the mode of its kind, never one of whatever stood under its
// name; a file changed in place keeps its mode.
//
// Names: an existing file is found whatever the case of its name. A new file
// takes its name as given, except where a function says it is created in
// lower case (open_or_create, append_to_file, the target of rename_file).
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/random_access_file.h"

namespace platform::os {

enum class FileKind {
  shared,  // tables, logs, print files, documents, archives, settings
  secret,  // files holding passwords
};

inline constexpr mode_t kSharedFileMode = 0660;
inline constexpr mode_t kSecretFileMode = 0640;
// A secret whose folder's group cannot be given to it stays with its owner.
inline constexpr mode_t kSecretOwnerOnlyMode = 0600;
inline constexpr mode_t kFolderMode = 0770;

constexpr mode_t new_file_mode(FileKind kind) {
  return kind == FileKind::secret ? kSecretFileMode : kSharedFileMode;
}

// The working folder and the folders the program writes are shared with
// the practice's group, whose members can put anything under any name there.
// A name where the program expects a file of its own is therefore opened
// without following a link and checked through the descriptor; what is not
// the program's file is refused with one of these errors, and nothing is
// read, written, copied or given a mode through it. They lie above every
// errno the system answers, so a system's own EINVAL or ESTALE (a network
// file system's) is never told as one of them.
inline constexpr int kFirstRefusal = 0x10000;
inline constexpr int kLinkRefused = kFirstRefusal + 1;  // a symbolic link
inline constexpr int kNotAFile = kFirstRefusal + 2;     // not a regular file, of no kind below
inline constexpr int kSharedLink = kFirstRefusal + 3;   // a hard link where the mode is set
inline constexpr int kTooLarge = kFirstRefusal + 4;  // larger than any file the program reads whole
inline constexpr int kSwapped = kFirstRefusal + 5;   // a temporary file replaced under its name
inline constexpr int kFolderLink = kFirstRefusal + 6;  // a folder on the way is a symbolic link
inline constexpr int kNotADevice = kFirstRefusal + 7;  // a printer path that is no device
// What stands where a file of the program should be, named in the words.
inline constexpr int kIsAFolder = kFirstRefusal + 8;
inline constexpr int kIsAFifo = kFirstRefusal + 9;
inline constexpr int kIsADevice = kFirstRefusal + 10;
inline constexpr int kIsASocket = kFirstRefusal + 11;
inline constexpr int kDanglingLink =
    kFirstRefusal + 12;  // a link to nothing where a folder should be
inline constexpr int kLastRefusal = kDanglingLink;

constexpr bool is_refusal(int error) {
  return error >= kFirstRefusal && error <= kLastRefusal;
}

// Anything but a regular file where a file of the program should be.
constexpr bool is_not_a_file(int error) {
  return error == kNotAFile || (error >= kIsAFolder && error <= kIsASocket);
}

// The refusal that names what a file of mode `mode` is when it is no
// regular file: kLinkRefused, kIsAFolder, kIsAFifo, kIsADevice, kIsASocket
// (kNotAFile for another kind); 0 for a regular file.
int kind_refusal(mode_t mode);
// What stands at `path`, not followed: 0 for a regular file, else the
// refusal that names it (kind_refusal), or the errno of the look (ENOENT
// when nothing does).
int plain_file_error(const std::filesystem::path& path);

// Why a file call failed, in words for the user: the refusals above, any
// other error as the system says it.
std::string file_error_reason(int error);
// The name of the file and why: "name: reason".
std::string file_error_text(const std::filesystem::path& path, int error);

// Opens the folder `folder` to act on names relative to it (O_RDONLY, so it
// can be listed and synced). Every level of it inside the working folder (a
// relative path, or an absolute one under the current folder) is opened
// without following a link: a member of the group who puts a link in place
// of xml/ or a folder in it reaches nothing through it. Such a level is
// refused with kFolderLink, and `link` gets its name (as file_error_reason
// of kFolderLink then tells it). Levels outside the working folder are the
// user's own and followed. The descriptor, or -1 with errno set.
int open_folder(const std::filesystem::path& folder, std::filesystem::path* link = nullptr);

// Why the folder `folder` cannot be opened as open_folder opens it, 0 when
// it can: kFolderLink for a link refused inside the working folder (as
// file_error_reason then tells it), kDanglingLink for a link elsewhere
// that leads to nothing, else the errno.
int folder_error(const std::filesystem::path& folder);

// Opens an existing file of the program (found whatever its case) with
// `flags` (O_RDONLY, O_RDWR, plus O_APPEND or O_TRUNC), never through a link
// under its name and never waiting on a FIFO; anything but a regular file is
// refused; its folder is opened as open_folder opens it. The descriptor
// (close-on-exec, blocking), or -1 with errno set.
int open_own_file(const std::filesystem::path& path, int flags);

// Opens the printer device `path` for writing: never through a link under
// its name (kLinkRefused), and only a character device (kNotADevice), so a
// regular file is never written nor created there. The descriptor
// (close-on-exec, blocking), or -1 with errno set.
int open_device(const std::filesystem::path& path);

// Opens `path` for reading and writing, creating it with the mode of `kind`
// when missing and emptying it when `truncate`. An existing file is found
// whatever its case and keeps its mode; a new one gets a lower-case name.
// The descriptor (close-on-exec), or -1 with errno set.
int open_or_create(const std::filesystem::path& path, FileKind kind, bool truncate);

// Creates `path` exactly as named for reading and writing (plus `flags`)
// with `mode` whatever the umask; EEXIST when anything stands under that
// name, a link included. The descriptor (close-on-exec), or -1 with errno set.
int create_exclusive(const std::filesystem::path& path, mode_t mode, int flags = 0);

struct WriteOptions {
  FileKind kind = FileKind::shared;
  // The new file and its folder are on the disk before the call returns, so
  // a power cut leaves the old content or the new, never an empty file.
  bool sync = true;
};

// Replaces the file whole: the bytes go to a temporary name in the same
// folder, then a rename puts them in place, so a reader sees the old file or
// the new one, never a part. The file takes the mode of its kind whatever
// the old one had (a secret also its folder's group). A link or anything but a regular file
// under the name is refused (kLinkRefused, or is_not_a_file) and left as it is.
IoStatus write_file(const std::filesystem::path& path, std::string_view bytes,
                    const WriteOptions& options = {});

// What tells one version of a file from another: a replaced file is a new
// inode, a file changed in place has a new size or time.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file `path` names (found whatever its case); a missing
// file has a stamp too.
FileStamp stamp_of(const std::filesystem::path& path);

// What the descriptors a file was read through said of it before the first
// byte: the version read, and whether no user but this one could have
// written it or put it under its name then. That holds when the file
// belongs to this user and has no write bit for others, and a write bit for
// its group only when that group is this user's own (named as the user,
// with no other member); and its folder, which held it under the name, is
// such a folder too, so nobody else could have renamed another file into
// its place. A name looked at later may lead to another file; this goes
// with the bytes read.
struct FileOrigin {
  FileStamp stamp;
  bool only_this_user = false;
};

// The new content for the current one (nothing when the file is missing);
// nothing to leave the file as it is.
using FileChange = std::function<std::optional<std::string>(const std::optional<std::string>&)>;

// Changes a file that several workstations rewrite: under a lock that every
// update of the file waits for, the current content is read, `change` makes
// the new one, and it replaces the file atomically (as write_file). The lock
// is taken on the file opened for reading and writing (the NFS client
// refuses an exclusive lock on a file opened for reading only), or for
// reading only by a user who may not write it, so users who cannot write
// each other's file still wait for each other on a local file system. A link under the name
// is never followed (kLinkRefused), a secret with more than one name is
// refused (kSharedLink). The stamp of the file as this update left it;
// `read_from` gets the origin of the content `change` was given (left as it
// is when the file was missing).
IoResult<FileStamp> update_file(const std::filesystem::path& path, const FileChange& change,
                                const WriteOptions& options = {}, FileOrigin* read_from = nullptr);

// Gives an existing secret file of this user the secret mode and its
// folder's group, through the file itself, never a link under its name.
// Nothing is done to another user's file, to what is not a plain file or to
// a file with more than one name (another name may be a table).
IoStatus settle_secret_file(const std::filesystem::path& path);

// Far above any settings file, template or text the program reads whole.
inline constexpr std::uint64_t kMaxWholeRead = 64ull << 20;

// The whole content of a regular file (open_own_file); ENOENT when the file
// is missing, kTooLarge past `max_size` bytes. `origin`, when given, gets
// where the bytes came from.
IoResult<std::string> read_file(const std::filesystem::path& path,
                                std::uint64_t max_size = kMaxWholeRead,
                                FileOrigin* origin = nullptr);

// The whole content of a file of this user's own settings: the file and
// its folder belong to this user, are writable by nobody else, and neither
// is a link. ENOENT when missing, EPERM when another user could have
// written it, kLinkRefused for a link at the file, kFolderLink for one at
// its folder.
IoResult<std::string> read_user_file(const std::filesystem::path& path);

struct AppendOptions {
  // A run of this byte at the end of the file (the first byte excepted) is
  // cut before the append, as DOS text files end in Ctrl-Z; 0 for none.
  char trailing_filler = 0;
};

// Appends `bytes` under a short lock of the whole file, so lines from
// several workstations never interleave. The file is created when missing,
// in lower case.
// When the lock cannot be had within a moment the bytes are still appended
// (a log line matters more than its neighbour) but no filler is cut.
IoStatus append_to_file(const std::filesystem::path& path, std::string_view bytes,
                        const AppendOptions& options = {});

// A file held open for a run of appends (the log of a long check): each
// append is append_to_file's, without finding and opening the file again.
// The file is opened (created when missing) at the first append.
class AppendFile {
 public:
  explicit AppendFile(std::filesystem::path path, const AppendOptions& options = {});
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  IoStatus append(std::string_view bytes);

 private:
  std::filesystem::path path_;
  AppendOptions options_;
  int fd_ = -1;
};

struct CopyOptions {
  FileKind kind = FileKind::shared;
  bool keep_times = false;  // the copy takes the source's modification time
  bool sync = false;        // on disk before it takes the target's name
};

// Copies `from` onto `to` atomically (temporary name, then rename): on
// failure the old `to` stays as it was. The target gets the mode of `kind`,
// as write_file gives it. The source is opened as
// open_own_file does; the target is refused as write_file refuses it.
IoStatus copy_whole_file(const std::filesystem::path& from, const std::filesystem::path& to,
                         const CopyOptions& options = {});

// Renames `from` to `to`, replacing an existing `to`; a new name is lower case.
IoStatus rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `from` (relative to the folder descriptor `from_dir`, or
// AT_FDCWD) the name `to` (relative to `to_dir`, on the same file system)
// only when nothing stands under `to`: 0, EEXIST when the name is taken,
// else the errno. Where the file system takes no rename flags (NFS, FUSE,
// older ZFS) the name is taken by a hard link, refused there too when the
// name is taken, and the old name is then removed; `from` must then be a
// name of this process's own that nobody else removes or reuses. Where hard
// links are refused too, by a plain rename under a lock of the folder
// `to_dir`, once the name is seen free.
int rename_no_replace(int from_dir, const char* from, int to_dir, const char* to);

// A new file for bytes that will replace `path`: created beside it (in its
// folder) exclusively, without following a link, readable by its owner only,
// and used only through its descriptor, so whoever swaps something in for
// its name changes nothing written through it. Removed unless adopted.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& path);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }  // why it could not be made
  int fd() const { return fd_; }
  // The name it has (had, once adopted or dropped), for messages.
  std::filesystem::path name() const { return folder_ / leaf_; }

  struct Adopt {
    FileKind kind = FileKind::shared;
    bool sync = true;              // the file, then its folder, on the disk
    bool keep_existing = false;    // EEXIST when anything stands under the name
    FileStamp* written = nullptr;  // the stamp of the file put in place
  };
  // Gives the file the mode of `kind` through its descriptor and renames it
  // onto `path` (same folder) relative to the folder's descriptor; a new
  // name is taken without replacing anything (keep_existing) as
  // rename_no_replace takes it. Refused when the target is a
  // link or not a regular file, or when the temporary name no longer holds
  // this file (kSwapped). The descriptor is closed either way.
  IoStatus adopt(const std::filesystem::path& path, const Adopt& how);
  IoStatus adopt(const std::filesystem::path& path) { return adopt(path, Adopt{}); }

  // Closes the descriptors and keeps the file, so that many can wait for
  // adoption without holding a descriptor each; adopt() opens it again by
  // name, provided the name still holds this very file (else kSwapped).
  IoStatus set_aside();

 private:
  void discard();
  int take_back();
  int dir_ = -1;
  int fd_ = -1;
  int error_ = 0;
  bool aside_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::filesystem::path folder_;
  std::string leaf_;
};

// For tests: told the name of every file and folder the seam forces to the
// disk (a file under the name it is about to take). Empty to stop.
void set_sync_observer(std::function<void(const std::filesystem::path&)> observer);

}  // namespace platform::os

// The file seam of the table engine: positioned reads and writes, size,
// truncation, sync and byte-range locks on open file descriptions.
//
// The engine never reaches the operating system except through these two
// interfaces, so tests can put an in-memory or fault-injecting file system in
// place of the real one (mem_file_system.h). Which file header serves what:
// files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::os {

// The outcome of a file call: an errno value (0 on success) and, for calls
// that produce one, a value.
template <class T>
struct [[nodiscard]] IoResult {
  T value{};
  int error = 0;
  bool ok() const { return error == 0; }
};

struct [[nodiscard]] IoStatus {
  int error = 0;
  bool ok() const { return error == 0; }
};

enum class LockKind { shared, exclusive };

// What an open file is now.
struct FileState {
  std::uint64_t size = 0;
  // The name the file was opened by still leads to this file: no other file
  // was renamed over it, and it was not removed.
  bool under_name = true;
};

// A read-only view of the start of a file, shared with every writer of it:
// a write made through any open of the file (in this process or another)
// shows in it at once, as it does to read_at. Only bytes the file holds may
// be read through it; it goes away with this object.
class MappedView {
 public:
  virtual ~MappedView() = default;
  virtual const char* data() const = 0;
  virtual std::uint64_t size() const = 0;
  // Where the view may be written (a view made by map_writable_view), else
  // nullptr. A store there is a write to the file, seen at once by every
  // reader as a write_at is; only bytes the file holds may be written.
  virtual char* writable() { return nullptr; }
};

// One open file. Locks belong to this open file description: two objects
// opened on the same file in one process exclude each other like two
// processes do, and every lock goes away when the object is destroyed.
class RandomAccessFile {
 public:
  virtual ~RandomAccessFile() = default;
  // Reads up to n bytes at offset; the value is the count read (short at the
  // end of the file).
  virtual IoResult<std::size_t> read_at(std::uint64_t offset, void* buffer, std::size_t n) = 0;
  // Writes all n bytes at offset or fails (ENOSPC on a full disk).
  virtual IoStatus write_at(std::uint64_t offset, const void* data, std::size_t n) = 0;
  virtual IoResult<std::uint64_t> size() = 0;
  // The size and whether the file is still the one under its name (looked
  // up without following a link): one call where it is. A file system that
  // cannot tell answers that it is.
  virtual IoResult<FileState> state() {
    const auto s = size();
    return {{s.value, true}, s.error};
  }
  virtual IoStatus truncate(std::uint64_t length) = 0;
  virtual IoStatus sync() = 0;
  // Takes a lock on [offset, offset + length) without waiting: EAGAIN when
  // another open file description holds a conflicting lock. Taking a range
  // already held changes its kind.
  virtual IoStatus try_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) = 0;
  // Same, waiting until the range is free. Used only for short locks that
  // every holder releases within one operation.
  virtual IoStatus wait_lock(std::uint64_t offset, std::uint64_t length, LockKind kind) = 0;
  virtual IoStatus unlock(std::uint64_t offset, std::uint64_t length) = 0;
  // A view of the first `length` bytes, or nullptr where the file system
  // has none (or mapping failed): read_at serves then.
  virtual std::unique_ptr<MappedView> map_view(std::uint64_t /*length*/) { return nullptr; }
  // The same, writable: small headers rewritten often are stored into it
  // without a call each.
  virtual std::unique_ptr<MappedView> map_writable_view(std::uint64_t /*length*/) {
    return nullptr;
  }
};

// Set (to anything but empty) in the environment, it makes map_view of the
// real file system answer nullptr, as a file system without mappings does:
// tests run the callers' other path on real files and processes.
inline constexpr const char* kNoMappingsVariable = "PLANZOTI_NO_MAPPINGS";

enum class OpenMode {
  existing,  // the file must exist
  create,    // created empty (mode of files.h), or truncated when it exists
  fresh,     // created new (mode of files.h): EEXIST when anything, a link
             // included, has the name
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens read-write. An existing file is looked up without regard to letter
  // case when the exact name is missing.
  virtual IoResult<std::unique_ptr<RandomAccessFile>> open(const std::string& path,
                                                           OpenMode mode) = 0;
  // The existing file's real name (case-insensitive lookup), or empty.
  virtual std::string resolve(const std::string& path) = 0;
  virtual IoStatus rename(const std::string& from, const std::string& to) = 0;
  virtual IoStatus remove(const std::string& path) = 0;
};

// The operating system's file system (open-file-description locks).
FileSystem& real_file_system();

}  // namespace platform::os

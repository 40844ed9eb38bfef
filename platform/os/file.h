// An open file: the handle of the low-level text-file functions and of
// files read in sequence. Which file header serves what: files.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::os {

// Owns one file descriptor; closed when destroyed. Movable, not copyable.
class File {
 public:
  enum class Mode { read, write, read_write };
  enum class Origin { start, current, end };

  File() = default;  // not open
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file, its name matched without regard to case. Read
  // and read_write open only a regular file, never through a link
  // (open_own_file of files.h); write opens only a device (open_device).
  // Check is_open(); error_text() says why it failed.
  [[nodiscard]] static File open(const std::filesystem::path& path, Mode mode);
  // Creates the file for reading and writing, or empties an existing one
  // (found whatever its case). A new file gets a lower-case name and the
  // mode of files.h; an existing one keeps its mode.
  [[nodiscard]] static File create(const std::filesystem::path& path);

  bool is_open() const { return fd_ >= 0; }
  // The errno of the last failure, 0 when none.
  int error() const { return error_; }
  std::string error_text() const;  // file_error_text of files.h
  // The path as opened (after case resolution).
  const std::filesystem::path& path() const { return path_; }

  // The current position; -1 when not open.
  std::int64_t position() const;
  // Moves the position; the new position, or -1 on failure.
  std::int64_t seek(std::int64_t offset, Origin origin = Origin::start);
  // The length; the position is unchanged. -1 when not open.
  std::int64_t size() const;
  // The time of the last change of the open file, in seconds since the
  // epoch; -1 when not open.
  std::int64_t modified() const;
  // Reads up to n bytes at the position: the count read (0 at the end), -1 on failure.
  std::int64_t read(char* buffer, std::size_t n);
  // Writes all of data at the position: the count written, -1 on failure.
  std::int64_t write(std::string_view data);
  void close();

 private:
  friend File create_new_file(const std::filesystem::path& path, unsigned mode);
  File(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  int error_ = 0;
  std::filesystem::path path_;
};

}  // namespace platform::os

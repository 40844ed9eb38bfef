// The peer's side of a print: the same number of bytes written to a file the
// way the print stream writes them, lines gathered into blocks of 64 KiB.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/file.h"

namespace bench {

// `total` bytes, the size of the print beside it: a line of a report's
// width for each row the walk reads while they fit, then what is left.
class PrintPeer {
 public:
  PrintPeer(const std::filesystem::path& path, std::uintmax_t total)
      : file_(platform::os::File::create(path)), line_("\r\n" + std::string(128, ' ')),
        total_(total) {
    if (!file_.is_open()) fail();
  }
  void row() {
    if (left() >= line_.size()) put(line_);
  }
  void finish() {
    while (left() > 0) put(std::string_view(line_).substr(0, std::min<std::uintmax_t>(line_.size(), left())));
    write();
  }

 private:
  void put(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= 64 * 1024) write();
  }
  void write() {
    if (file_.write(pending_) < 0) fail();
    written_ += pending_.size();
    pending_.clear();
  }
  [[noreturn]] static void fail() {
    std::fprintf(stderr, "the peer's file was not written\n");
    std::exit(1);
  }
  std::uintmax_t left() const { return total_ - written_ - pending_.size(); }
  platform::os::File file_;
  std::string line_;
  std::uintmax_t total_;
  std::string pending_;
  std::uintmax_t written_ = 0;
};

}  // namespace bench

// The files the table and index drivers make of an input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/mem_file_system.h"
#include "platform/os/random_access_file.h"

namespace fuzz {

// Set by the build: 1 for the drivers on real files.
inline constexpr bool kRealFiles = PLANZOTI_FUZZ_REAL_FILES != 0;

// The files made of one input. In memory, where the engine reads every
// byte with a call; or on real files in a folder of their own (in memory
// too where /dev/shm is there), where it reads tables and index headers
// through shared mappings. Removed with this object.
class InputFiles {
 public:
  InputFiles() {
    if (!kRealFiles) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string folder = base + "/planzoti-fuzz-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) std::abort();
    folder_ = folder;
  }
  ~InputFiles() {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;

  platform::os::FileSystem& fs() { return kRealFiles ? platform::os::real_file_system() : mem_; }
  std::string path(const std::string& name) const {
    return kRealFiles ? folder_ + "/" + name : name;
  }
  // Makes the file `name` hold exactly `bytes`.
  void put(const std::string& name, std::string_view bytes) {
    auto f = fs().open(path(name), platform::os::OpenMode::create);
    if (!f.ok() || !f.value->write_at(0, bytes.data(), bytes.size()).ok()) std::abort();
  }
  // Cuts the file short in place while the engine has it open, as an older
  // copy put over it would: what was mapped past the new end is gone.
  void cut(const std::string& name, std::uint64_t length) {
    auto f = fs().open(path(name), platform::os::OpenMode::existing);
    if (!f.ok() || !f.value->truncate(length).ok()) std::abort();
  }

 private:
  platform::os::MemFileSystem mem_;
  std::string folder_;
};

}  // namespace fuzz

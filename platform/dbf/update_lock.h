// The short update lock of an index or memo file (lock_map::kUpdateByte):
// held for one read or update and given back on release() or destruction,
// so no path out of an update leaves it behind.
#pragma once

#include "platform/dbf/lock_map.h"
#include "platform/os/random_access_file.h"

namespace platform::dbf {

class UpdateLock {
 public:
  UpdateLock() = default;
  ~UpdateLock() { release(); }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;

  // Waits for the lock on `file` (a lock already held is given back first).
  os::IoStatus take(os::RandomAccessFile& file, os::LockKind kind) {
    release();
    const os::IoStatus s = file.wait_lock(lock_map::kUpdateByte, 1, kind);
    if (s.ok()) file_ = &file;
    return s;
  }
  void release() {
    if (file_ != nullptr) (void)file_->unlock(lock_map::kUpdateByte, 1);
    file_ = nullptr;
  }
  bool held() const { return file_ != nullptr; }

 private:
  os::RandomAccessFile* file_ = nullptr;
};

}  // namespace platform::dbf

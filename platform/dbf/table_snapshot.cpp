#include "platform/dbf/table_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/dbf/dbf_format.h"
#include "platform/dbf/little_endian.h"
#include "platform/dbf/lock_map.h"

namespace platform::dbf {
namespace {

namespace F = dbf_format;
using Clock = std::chrono::steady_clock;

// A shared lock of one byte, tried until it is had or the wait is over:
// the takers it waits for (an append, pack, a note's write) hold it briefly,
// and a lock held on and on must not stop a backup for good.
class SharedByte {
 public:
  SharedByte(int fd, std::uint64_t byte, Clock::time_point until) : fd_(fd), byte_(byte) {
    for (;;) {
      if (set(F_RDLCK) == 0) {
        held_ = true;
        return;
      }
      if ((errno != EAGAIN && errno != EACCES) || Clock::now() >= until) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SharedByte() {
    if (held_) (void)set(F_UNLCK);
  }
  SharedByte(const SharedByte&) = delete;
  SharedByte& operator=(const SharedByte&) = delete;
  bool held() const { return held_; }

 private:
  int set(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(byte_);
    fl.l_len = 1;
    return ::fcntl(fd_, F_OFD_SETLK, &fl);
  }
  int fd_;
  std::uint64_t byte_;
  bool held_ = false;
};

// Reads n bytes at `at`: false on a refusal or when the file ends first.
bool read_at(int fd, char* out, std::size_t n, std::uint64_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got, n -= static_cast<std::size_t>(got), at += static_cast<std::uint64_t>(got);
  }
  return true;
}

Status io_error(const std::string& name) {
  const int e = errno;
  return Status(Code::io_error, name, std::strerror(e), e);
}

Status busy(const std::string& name, const std::string& what) {
  return Status(Code::lock_busy, name, what);
}

// Reads [at, at + n) until two reads in a row agree: a write of another
// workstation that crossed the first read shows as a difference.
bool read_settled(int fd, char* out, std::size_t n, std::uint64_t at, std::string& again) {
  again.resize(n);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    if (!read_at(fd, again.data(), n, at)) return false;
    if (std::memcmp(out, again.data(), n) == 0) return true;
    std::memcpy(out, again.data(), n);
    if (attempt > 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  errno = EBUSY;  // a record rewritten without pause for seconds
  return false;
}

Result<std::string> read_whole(int fd, const std::string& name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return io_error(name);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  if (!read_at(fd, bytes.data(), bytes.size(), 0)) {
    if (errno == 0) errno = EIO;
    return io_error(name);
  }
  return bytes;
}

}  // namespace

Result<TableSnapshot> snapshot_table(int table_fd, int memo_fd, const std::string& name,
                                     const SnapshotWaits& waits) {
  const auto until = Clock::now() + waits.limit;
  const SharedByte open_mode(table_fd, lock_map::kOpenModeByte, until);
  if (!open_mode.held()) return busy(name, "in use exclusively by another workstation");
  const SharedByte append(table_fd, lock_map::kAppendByte, until);
  if (!append.held()) return busy(name, "an append of another workstation goes on");

  TableSnapshot snap;
  struct stat st {};
  if (::fstat(table_fd, &st) != 0) return io_error(name);
  snap.modified = st.st_mtim.tv_sec;
  auto bad = [&](const std::string& why) { return Status(Code::corruption, name, why); };
  char head[F::kHeaderSize];
  errno = 0;
  if (!read_at(table_fd, head, sizeof head, 0))
    return errno != 0 ? io_error(name) : bad("file shorter than a table header");
  const auto version = static_cast<unsigned char>(head[F::kVersionOffset]);
  const std::size_t header_length = get_u16(&head[F::kHeaderLengthOffset]);
  const std::size_t record_length = get_u16(&head[F::kRecordLengthOffset]);
  if ((version & 0x07) != 0x03 || header_length < F::kHeaderSize + 1 || record_length < 1)
    return bad("not a dBASE III table");
  // Under the append byte and the open mode the count stays as it is.
  const std::uint32_t count = get_u32(&head[F::kRecordCountOffset]);
  const std::uint64_t records_end = header_length + std::uint64_t{count} * record_length;
  if (count > F::kMaxRecords || static_cast<std::uint64_t>(st.st_size) < records_end)
    return bad("holds fewer records than it counts");

  std::string again;
  // The end mark and whatever follows it are kept as they stand: a quiet
  // table is copied byte for byte.
  snap.table.resize(static_cast<std::size_t>(st.st_size));
  char* out = snap.table.data();
  // The header (its date and stamp may move) and then the records, a run
  // at a time, each read twice.
  errno = 0;
  if (!read_at(table_fd, out, header_length, 0) ||
      !read_settled(table_fd, out, header_length, 0, again))
    return errno != 0 ? io_error(name) : bad("cut short while read");
  if (get_u32(out + F::kRecordCountOffset) != count) return bad("count moved while read");
  constexpr std::size_t kRun = 1 << 20;
  const std::size_t per_run = std::max<std::size_t>(1, kRun / record_length);
  std::string second;
  for (std::uint32_t first = 0; first < count;) {
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(per_run, count - first));
    const std::uint64_t at = header_length + std::uint64_t{first} * record_length;
    char* run = out + at;
    const std::size_t bytes = std::size_t{n} * record_length;
    second.resize(bytes);
    errno = 0;
    if (!read_at(table_fd, run, bytes, at) || !read_at(table_fd, second.data(), bytes, at))
      return errno != 0 ? io_error(name) : bad("cut short while read");
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::size_t off = std::size_t{i} * record_length;
      if (std::memcmp(run + off, second.data() + off, record_length) == 0) continue;
      errno = 0;
      if (!read_settled(table_fd, run + off, record_length, at + off, again))
        return errno != 0 ? io_error(name) : bad("cut short while read");
    }
    first += n;
  }
  errno = 0;
  if (!read_at(table_fd, out + records_end, snap.table.size() - records_end, records_end))
    return errno != 0 ? io_error(name) : bad("cut short while read");

  // After the records: every note they point to was written before them.
  if (memo_fd >= 0) {
    auto memo = snapshot_locked_file(memo_fd, name,
                                     {std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::max(until - Clock::now(), Clock::duration::zero()))});
    if (!memo.ok()) return memo.status();
    snap.memo = memo.take();
  }
  return snap;
}

Result<std::string> snapshot_locked_file(int fd, const std::string& name,
                                         const SnapshotWaits& waits) {
  const SharedByte update(fd, lock_map::kUpdateByte, Clock::now() + waits.limit);
  if (!update.held()) return busy(name, "an update of another workstation goes on");
  return read_whole(fd, name);
}

}  // namespace platform::dbf

// A copy of a table (and its memo file) as it stands on disk, taken while
// other workstations keep it open, hold record locks and write: for
// backups. Nothing is written and no record or file lock is waited for.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/dbf/result.h"

namespace platform::dbf {

struct TableSnapshot {
  // Header, the records it counts, and the end mark and anything after it
  // as they stood.
  std::string table;
  // The memo file whole (empty when none was given).
  std::string memo;
  // The table file's time of last change, seconds since the epoch.
  std::int64_t modified = 0;
};

struct SnapshotWaits {
  // How long an append, an exclusive open (pack, zap) or a memo or index
  // update of another workstation is waited for before giving up.
  std::chrono::milliseconds limit{10'000};
};

// Reads the table open at `table_fd` (read-only is enough) and, when
// `memo_fd` is not -1, its memo file. Under a shared lock of the open-mode
// byte (no pack or zap runs) and of the append byte (the count stays put),
// every counted record is read whole and read again; one a write crossed
// (the two reads differ) is read until two reads agree. The memo file is
// read after the records, under its update lock: a note is written to new
// blocks before a record points at it, so every note the copied records
// point to is in the copy. Answers `lock_busy` when an append, an exclusive
// open or a memo update outlasts the wait, `corruption` for a file that is
// not a table or holds fewer records than it counts, `io_error` for a read
// refused. `name` names the table in a status.
Result<TableSnapshot> snapshot_table(int table_fd, int memo_fd, const std::string& name,
                                     const SnapshotWaits& waits = {});

// An index or memo file read whole under its update lock, shared: never
// caught half-way through one update. Statuses as above.
Result<std::string> snapshot_locked_file(int fd, const std::string& name,
                                         const SnapshotWaits& waits = {});

}  // namespace platform::dbf

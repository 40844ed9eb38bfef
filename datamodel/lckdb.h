// The semaphore table LCK: one row per table whose new records are added
// one workstation at a time. Holding a row's record lock is the semaphore;
// the row's N field keeps the highest key ever given for that table (its
// high-water mark), so a key is never given twice, even after the record
// that carried it was deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Takes the semaphore row of `table` ("CCLI", "CFAT", "PA" ...). The row is
// made the first time a name is asked for, under the LCK file lock and after
// looking it up again, so two workstations never make two rows.
// True when the row is held (release it with LCKFREE). False when another
// workstation held it for 3 seconds (no message), when the row could not be
// made (after the alert "Impossibile appendere un record a LCK.DBF"), or
// while a row this workstation holds keeps a change not written yet (see
// LCKFREE) that still cannot be written.
// The caller's work area stays selected.
bool LCKDB(std::string_view table);

// Releases the row held since the last LCKDB; the other rows of LCK this
// workstation holds stay held. A row of LCK whose write failed (here, in
// LCKRAISE or in a LckNumber or LckMark) is never let go with its change
// pending: it stays held until a later LCKDB, LCKFREE or unlock writes the
// change, so no other workstation numbers from the number it held before.
// A change the engine dropped with the row's lock (LCK replaced under its
// name) is told in the error box and no longer kept: it is in no table.
void LCKFREE();

// The high-water mark of the row held since the last LCKDB; 0 when none is
// held, -1 when it cannot be read (after the error box).
long LCKHIGH();

// Raises the held row's high-water mark to `key` (never lowers it) and
// commits it. False when no row is held, or when the mark could not be read
// or written (after the error box; the write stays pending with the row's
// lock, so no later numbering reads a mark older than the one given).
bool LCKRAISE(long key);

// A number kept beside the semaphores, in a row of LCK of its own whose name
// is no table's alias. The row's record lock guards the number: it is held,
// beside the rows already held, while the object lives.
class LckNumber {
 public:
  // Makes the row when it is missing. Only while this workstation holds no
  // row of LCK (making a row lets go of the rows held); false otherwise or
  // when it cannot be made.
  static bool make(std::string_view name);

  // Locks the row, waiting up to `seconds`. Not held when the row is
  // missing or stayed locked by another workstation.
  LckNumber(std::string_view name, double seconds);
  ~LckNumber();
  LckNumber(const LckNumber&) = delete;
  LckNumber& operator=(const LckNumber&) = delete;

  bool held() const { return row_ != 0; }
  // 0 when not held.
  long value() const;
  // Writes and commits the number; false when not held or refused.
  bool store(long value);

 private:
  std::uint32_t row_ = 0;
};

// A mark kept beside the semaphores: two rows of LCK of their own,
// "<family>+nnn" with the key of the record it marks (0: free) and
// "<family>=nnn" with a number kept with it. A mark is claimed, read again
// and written only under the record lock of both rows, which is held for a
// moment; the rows are made the first time they are needed.
class LckMark {
 public:
  // The marks of `family` (four characters), in name order, none held.
  static std::vector<LckMark> all(std::string_view family);
  // A free mark of `family`, held; one is made when none is free. Only while
  // this workstation holds no row of LCK (making a row lets go of the rows
  // held). Nothing when none could be had.
  static std::optional<LckMark> claim(std::string_view family);

  // Takes the two rows, at once when `seconds` is 0, else waiting up to
  // that; false when another workstation (or this one) holds them. A mark
  // made before it had a number's row is its key's row alone, whose number
  // reads 0.
  bool lock(double seconds);
  // Lets them go (a failed write is told in the error box).
  void unlock();
  bool held() const { return held_; }

  // As stored; 0 when unreadable.
  long key() const;
  long number() const;
  // Writes and commits both, the number first; false (after the error box)
  // when not held or refused.
  bool store(long key, long number);

 private:
  LckMark(std::uint32_t key_row, std::uint32_t number_row)
      : key_row_(key_row), number_row_(number_row) {}
  std::uint32_t key_row_ = 0;
  std::uint32_t number_row_ = 0;
  bool held_ = false;
};

// The semaphore table LCK: one row per table whose new records are added
// one workstation at a time. Holding a row's record lock is the semaphore;
// the row's N field keeps the highest key ever given for that table (its
// high-water mark), so a key is never given twice, even after the record
// that carried it was deleted.
#pragma once

#include <cstdint>
#include <string_view>

// Takes the semaphore row of `table` ("CCLI", "CFAT", "PA" ...). The row is
// made the first time a name is asked for, under the LCK file lock and after
// looking it up again, so two workstations never make two rows.
// True when the row is held (release it with LCKFREE). False when another
// workstation held it for 3 seconds (no message), or when the row could not
// be made (after the alert "Impossibile appendere un record a LCK.DBF").
// The caller's work area stays selected.
bool LCKDB(std::string_view table);

// Releases the row held since the last LCKDB; the other rows of LCK this
// workstation holds stay held.
void LCKFREE();

// The high-water mark of the row held since the last LCKDB; 0 when none is
// held.
long LCKHIGH();

// Raises the held row's high-water mark to `key` (never lowers it) and
// commits it. False when no row is held or the write failed.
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

// The fields of a work area's current record as the screens read and write
// them: a value, text, a whole number or an amount, REPLACE and COMMIT that
// go back to the error handler until they succeed or the user gives up, and
// the unlock that tells a change it could not save.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "lib/errorhdl/handler.h"
#include "platform/core/money.h"
#include "platform/core/value.h"
#include "platform/dbf/status.h"
#include "platform/dbf/work_area.h"

namespace db {

// A field whose stored bytes hold no value of its type (letters or a
// non-finite number in a numeric field, an amount beyond any money, an
// unreadable memo). The readers below throw it rather than hand out an empty
// value, which would show or print as a true 0. A printout or a screen that
// can go without the record catches it and says so (alert_damaged); one that
// does not ends the program through main like any engine error.
class DamagedField : public errorhdl::Error {
 public:
  explicit DamagedField(platform::dbf::Status status);
  const platform::dbf::Status& status() const { return status_; }

 private:
  platform::dbf::Status status_;
};

// "ERRORE: campo danneggiato, <outcome>", the table and what is wrong, in an
// alert box.
void alert_damaged(const DamagedField& e, const std::string& outcome);

// The field's value; an empty value when the table has no such field.
// Throws DamagedField when the stored value cannot be read. Without a work
// area, the current one's.
platform::core::Value field(platform::dbf::WorkArea& a, std::string_view name);
platform::core::Value field(std::string_view name);
// The same by the field's number (from field_index: -1 when there is none).
platform::core::Value field(platform::dbf::WorkArea& a, int index);
// An N field's number and a D field's date by the field's number, read from
// the stored bytes without making a value; anything else goes the way of
// field(), which reads the same and throws on a damaged field.
double number_at(platform::dbf::WorkArea& a, int index);
platform::core::Date date_at(platform::dbf::WorkArea& a, int index);

// The text of a character or memo field; empty text for any other value.
std::string text(platform::dbf::WorkArea& a, std::string_view name);
std::string text(std::string_view name);

// A numeric field as a whole number (the fraction dropped); 0 when it is no
// number.
long number(platform::dbf::WorkArea& a, std::string_view name);
long number(std::string_view name);

// A numeric field as euros; an amount beyond any money is a DamagedField.
platform::core::Money money(platform::dbf::WorkArea& a, std::string_view name);
// The same by the field's number (from field_index).
platform::core::Money money(platform::dbf::WorkArea& a, int index);

// Fills `out` with the texts of the numbered fields `prefix``first`,
// `prefix``first+1` and on (the sender lines M1-M7 and the like), each passed
// through `shape` when one is given.
template <std::size_t N, typename Shape>
void numbered_texts(platform::dbf::WorkArea& a, std::string_view prefix, int first,
                    std::array<std::string, N>& out, Shape shape) {
  for (std::size_t i = 0; i < N; ++i)
    out[i] = shape(
        field(a, std::string(prefix) + std::to_string(first + static_cast<int>(i))).as_text());
}
template <std::size_t N>
void numbered_texts(platform::dbf::WorkArea& a, std::string_view prefix, int first,
                    std::array<std::string, N>& out) {
  numbered_texts(a, prefix, first, out, [](std::string s) { return s; });
}

// Writes the field of the current record (locked by the caller); a failure
// goes to the error handler until it is not answered Retry. True when written.
bool store(platform::dbf::WorkArea& a, std::string_view name, const platform::core::Value& v,
           std::source_location where = std::source_location::current());
// Commits the work area the same way.
bool commit(platform::dbf::WorkArea& a,
            std::source_location where = std::source_location::current());

// Lets go of the lock of record `recno` (unlock_record) or of every lock of
// the area (unlock_all). The engine writes a pending change first; one it
// cannot write goes with the lock. Any failure, above all such a dropped
// change, is told in the error box with "Ok" alone: the lock is gone, so
// there is nothing to try again. True when let go with nothing lost.
bool unlock_record(platform::dbf::WorkArea& a, std::uint32_t recno,
                   std::source_location where = std::source_location::current());
bool unlock_all(platform::dbf::WorkArea& a,
                std::source_location where = std::source_location::current());

}  // namespace db

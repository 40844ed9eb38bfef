/*
 * Reads the fields of a work area's current record and turns engine failures into either an empty
 * value or a thrown DamagedField. A missing field or a missing table reads as empty, and stored
 * bytes that hold no value throw. The whole-number and money readers add range checks that throw
 * the same error, with a message that names the record and the field. REPLACE and COMMIT go
 * through with_retry so the user can try again. A failed unlock is passed to tell, which offers no
 * retry.
 */
#include "lib/db/fields.h"

#include <cmath>
#include <optional>

#include "lib/db/db.h"
#include "lib/win/alert.h"
#include "platform/core/names.h"

namespace db {

namespace {

// The handler sees a read error with the corruption subcode, under the operation "campo" and
// marked as not refused. An uncaught DamagedField is therefore shown and logged as an engine read
// error.
errorhdl::ErrorInfo damaged_info(const pd::Status& s) {
  errorhdl::ErrorInfo e = errorhdl::engine_error(errorhdl::Kind::kRead, s.message(), s.file(),
                                                 s.os_error(), false, "campo");
  e.subcode = errorhdl::subcode::kCorruption;
  return e;
}

// The message reads "record N, field NAME: what". The file is the table's path when the area has a
// table, and otherwise its alias.
[[noreturn]] void out_of_range(pd::WorkArea& a, std::string_view name, const char* what) {
  throw DamagedField(pd::Status(
      pd::Code::corruption, a.table() ? a.table()->path() : a.alias(),
      "record " + std::to_string(a.recno()) + ", field " + std::string(name) + ": " + what));
}

}  // namespace

DamagedField::DamagedField(pd::Status status)
    : errorhdl::Error(damaged_info(status)), status_(std::move(status)) {}

void alert_damaged(const DamagedField& e, const std::string& outcome) {
  ALERT("ERRORE: campo danneggiato, " + outcome + ";" + e.status().file() + ";" +
        e.status().message());
}

namespace {

// Only invalid_argument (no such field) and no_table become an empty value. Any other failure,
// such as the "nan" bytes of a numeric field, throws.
Value checked(pd::Result<Value> v) {
  if (v.ok()) return v.take();
  // A table without the field (an older layout) or no table at all reads as
  // empty; stored bytes that are no value never do.
  const pd::Code code = v.status().code();
  if (code == pd::Code::invalid_argument || code == pd::Code::no_table) return Value{};
  throw DamagedField(v.status());
}

}  // namespace

Value field(pd::WorkArea& a, std::string_view name) {
  return checked(a.get(name));
}

Value field(pd::WorkArea& a, int index) {
  return checked(a.get(index));
}

// When a.number gives no value (a missing field, another type or damaged bytes), field() reads it
// instead. A missing field then gives 0 through as_double, and damage still throws.
double number_at(pd::WorkArea& a, int index) {
  if (const auto v = a.number(index)) return *v;
  return field(a, index).as_double();
}

platform::core::Date date_at(pd::WorkArea& a, int index) {
  if (const auto d = a.date(index)) return *d;
  return field(a, index).as_date();
}

Value field(std::string_view name) {
  return field(area(), name);
}

std::string text(pd::WorkArea& a, std::string_view name) {
  return field(a, name).as_text();
}

std::string text(std::string_view name) {
  return text(area(), name);
}

// The negated test is also true for NaN. A COUNT holding 9999999999999999999 (about 1e19) fails it
// and throws. A missing field reads as 0 and passes.
long number(pd::WorkArea& a, std::string_view name) {
  const double d = field(a, name).as_double();
  // The widest numeric field holds more than a long.
  if (!(std::fabs(d) < 9.2e18)) out_of_range(a, name, "a number out of range");
  return static_cast<long>(d);
}

long number(std::string_view name) {
  return number(area(), name);
}

// Money::checked gives no value for an amount it cannot hold. A missing field reads as 0, which it
// accepts, so "NOPE" gives zero.
Money money(pd::WorkArea& a, std::string_view name) {
  if (const auto m = Money::checked(field(a, name).as_double())) return *m;
  out_of_range(a, name, "an amount out of range");
}

// For a missing field, field_index gives -1 and number_at gives 0, which Money::checked accepts.
// The fields() lookup below is therefore reached only with a valid index.
Money money(pd::WorkArea& a, int index) {
  if (const auto m = Money::checked(number_at(a, index))) return *m;
  // Only a field that exists holds a value out of range.
  out_of_range(a, a.table()->fields()[static_cast<std::size_t>(index)].name,
               "an amount out of range");
}

// The lambda refers to `a`, `name` and `v`, so each Retry calls put again with the same value.
bool store(pd::WorkArea& a, std::string_view name, const Value& v, std::source_location where) {
  return with_retry(
      errorhdl::Kind::kWrite, "REPLACE", [&] { return a.put(name, v); }, where);
}

bool commit(pd::WorkArea& a, std::source_location where) {
  return with_retry(
      errorhdl::Kind::kCommit, "COMMIT", [&] { return a.commit(); }, where);
}

namespace {

// Each failure is told once, as a commit-kind error under the operation "UNLOCK", and gives false
// without a retry.
bool told(const pd::Status& s, std::source_location where) {
  if (s.ok()) return true;
  tell(s, errorhdl::Kind::kCommit, "UNLOCK", where);
  return false;
}

}  // namespace

bool unlock_record(pd::WorkArea& a, std::uint32_t recno, std::source_location where) {
  return told(a.unlock_record(recno), where);
}

bool unlock_all(pd::WorkArea& a, std::source_location where) {
  return told(a.unlock_all(), where);
}

}  // namespace db

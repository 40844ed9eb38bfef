#include "lib/db/fields.h"

#include "lib/db/db.h"
#include "platform/core/names.h"

namespace db {

Value field(pd::WorkArea& a, std::string_view name) {
  auto v = a.get(name);
  return v.ok() ? v.take() : Value{};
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

long number(pd::WorkArea& a, std::string_view name) {
  return static_cast<long>(field(a, name).as_double());
}

long number(std::string_view name) {
  return number(area(), name);
}

Money money(pd::WorkArea& a, std::string_view name) {
  return Money::from_double(field(a, name).as_double());
}

bool store(pd::WorkArea& a, std::string_view name, const Value& v, std::source_location where) {
  return with_retry(
      errorhdl::Kind::kWrite, "REPLACE", [&] { return a.put(name, v); }, where);
}

bool commit(pd::WorkArea& a, std::source_location where) {
  return with_retry(
      errorhdl::Kind::kCommit, "COMMIT", [&] { return a.commit(); }, where);
}

}  // namespace db

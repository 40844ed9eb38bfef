// CSV lines of any bytes; the first two bytes choose the separator and the
// quote, the third whether every step is traced.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/csv/csv.h"
#include "seed_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScopedCsvReporter quiet([](const std::string&) {});
  if (size < 3) return fuzz::refused("no option bytes");
  const std::string_view line(reinterpret_cast<const char*>(data) + 3, size - 3);
  (void)CSV2AR(line, static_cast<char>(data[0]), static_cast<char>(data[1]), (data[2] & 1) != 0);
  (void)CSV2AR(line);
  return 0;
}

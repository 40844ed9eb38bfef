// Key texts of any bytes compiled against a table structure; a text that
// compiles then makes keys of a record and of seek values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/value.h"
#include "platform/dbf/key_expr.h"
#include "seed_check.h"

using namespace platform::dbf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Structure fields = {{"NOME", 'C', 20, 0}, {"IMPORTO", 'N', 12, 2},
                                   {"DATA", 'D', 8, 0},  {"FLAG", 'L', 1, 0},
                                   {"NOTE", 'M', 10, 0}, {"COD", 'C', 254, 0}};
  static const std::vector<std::size_t> offsets = {1, 21, 33, 41, 42, 52};
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto compiled = KeyExpr::compile(text, fields);
  if (!compiled.ok()) return fuzz::refused(compiled.status().text());
  const KeyExpr& k = compiled.value();
  std::string record(1 + 306, ' ');
  for (std::size_t i = 0; i < record.size() && i < size; ++i) record[i] = text[i];
  const std::string key = k.key(fields, offsets, record);
  (void)k.decode(key);
  (void)k.seek_key(platform::core::Value(text));
  (void)k.seek_key(platform::core::Value(platform::core::Number{123.45, 12, 2}));
  return 0;
}

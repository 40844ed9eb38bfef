// Terminal input of any bytes, fed in pieces at times the input chooses:
// each piece is a length byte, a time step byte and the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::console::KeyDecoder decoder;
  std::int64_t now = 0;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t len = std::min<std::size_t>(data[at], size - at - 2);
    now += data[at + 1];
    const std::string_view piece(reinterpret_cast<const char*>(data) + at + 2, len);
    for (const auto& e : decoder.feed(piece, now)) {
      if (e.code == 0 || e.row < -1 || e.col < -1) std::abort();
    }
    at += 2 + len;
  }
  (void)decoder.flush(now + 1000);
  if (decoder.pending()) std::abort();  // nothing may stay after the timeout
  return 0;
}

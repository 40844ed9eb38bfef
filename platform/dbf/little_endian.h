// Little-endian integers of the file headers (.dbf, .dbt and index files).
#pragma once

#include <cstdint>

namespace platform::dbf {

// Writes the low `bytes` bytes of v, least significant first.
template <class T>
void put_le(char* p, T v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    p[i] = static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xFF);
}

inline std::uint64_t get_le(const char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

inline void put_u16(char* p, unsigned v) {
  put_le(p, v, 2);
}
inline void put_u32(char* p, std::uint32_t v) {
  put_le(p, v, 4);
}
inline void put_u64(char* p, std::uint64_t v) {
  put_le(p, v, 8);
}
inline unsigned get_u16(const char* p) {
  return static_cast<unsigned>(get_le(p, 2));
}
inline std::uint32_t get_u32(const char* p) {
  return static_cast<std::uint32_t>(get_le(p, 4));
}
inline std::uint64_t get_u64(const char* p) {
  return get_le(p, 8);
}

}  // namespace platform::dbf

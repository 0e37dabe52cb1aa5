// Little-endian fields of the vendor formats, read from and written to bytes.
// Readers check the bounds before they call these.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zmx::le {

inline uint32_t U32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
inline uint64_t U64(std::string_view b, size_t at) { return uint64_t(U32(b, at)) | uint64_t(U32(b, at + 4)) << 32; }
inline double F64(std::string_view b, size_t at) {
  uint64_t u = U64(b, at);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}
inline void PutU32(std::string& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b += char((v >> (8 * k)) & 0xFF);
}
inline void PutU64(std::string& b, uint64_t v) {
  PutU32(b, uint32_t(v));
  PutU32(b, uint32_t(v >> 32));
}
inline void PutF64(std::string& b, double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  PutU64(b, u);
}

}  // namespace zmx::le

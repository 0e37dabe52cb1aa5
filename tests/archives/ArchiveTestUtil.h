// Vendor files built field by field, as the formats describe them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace zmx::test {

inline std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += char(b);
  return s;
}

// Little-endian fields, written here apart from the readers' own code.
inline void PutU32(std::string& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b += char((v >> (8 * k)) & 0xFF);
}
inline void PutU64(std::string& b, uint64_t v) {
  PutU32(b, uint32_t(v));
  PutU32(b, uint32_t(v >> 32));
}

// One version-1004 entry, built field by field as the format describes it.
inline std::string Entry1004(const std::string& name, const std::string& data, bool lzw, uint64_t original,
                             uint32_t flag = 2, uint32_t type = 0) {
  std::string e;
  PutU32(e, 1004);
  PutU32(e, type);
  PutU32(e, flag == 2 ? (lzw ? 1 : 0) : flag);
  PutU32(e, 0);
  PutU64(e, data.size());
  PutU64(e, original);
  PutU64(e, 0x01D58A7AD7005D4EULL);
  PutU64(e, 0);
  std::string n;
  for (char c : name) n += c, n += '\0';
  n.resize(600, '\0');
  return e + n + data;
}

}  // namespace zmx::test

// Vendor files built field by field, as the formats describe them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zmxwrk/archives/ZmfCatalog.h"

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
inline void PutF64(std::string& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  PutU64(b, u);
}

// The inverse of DecodeLzw as the readers' own code would write it (the
// widths the decoder will use), for round trips.
inline std::string EncodeLzw(std::string_view in) {
  std::unordered_map<uint64_t, uint32_t> dict;  // (prefix << 8 | byte) -> code
  uint64_t entries = 256;
  std::string out;
  uint64_t acc = 0;
  int accBits = 0;
  size_t codesWritten = 0;
  auto put = [&](uint32_t code) {
    // The width the decoder will use for this code: entries it holds then.
    uint64_t decoderEntries = codesWritten < 2 ? 256 : 255 + codesWritten;
    int w = 9;
    while ((uint64_t(1) << w) <= decoderEntries) ++w;
    acc = (acc << w) | code;
    accBits += w;
    while (accBits >= 8) {
      out += char((acc >> (accBits - 8)) & 0xFF);
      accBits -= 8;
    }
    acc &= (uint64_t(1) << accBits) - 1;
    ++codesWritten;
  };
  if (in.empty()) return out;
  uint32_t cur = uint8_t(in[0]);
  for (size_t k = 1; k < in.size(); ++k) {
    uint8_t b = uint8_t(in[k]);
    auto it = dict.find(uint64_t(cur) << 8 | b);
    if (it != dict.end()) {
      cur = it->second;
      continue;
    }
    put(cur);
    dict.emplace(uint64_t(cur) << 8 | b, uint32_t(entries++));
    cur = b;
  }
  put(cur);
  out += char((acc << (8 - accBits)) & 0xFF);  // the last byte padded with zero bits (1 to 8 of them)
  return out;
}


// A binary lens catalog of these lenses, with the readers' own key stream.
inline std::string WriteLensCatalog(const std::vector<TCatalogLens>& lenses) {
  std::string out;
  PutU32(out, 1001);
  for (const TCatalogLens& l : lenses) {
    std::string name = l.name.substr(0, 99);
    name.resize(100, '\0');
    out += name;
    for (uint32_t v : {l.version, l.elements, l.shape, l.aspheric, l.grin, l.toroidal, uint32_t(l.text.size())})
      PutU32(out, v);
    PutF64(out, l.efl);
    PutF64(out, l.enpd);
    out += ApplyLensKey(l.text, l.efl, l.enpd);
  }
  return out;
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

// One version-1002 entry: no original size, an 8-bit name.
inline std::string Entry1002(const std::string& name, const std::string& data, bool lzw, uint32_t type = 0) {
  std::string e;
  PutU32(e, 1002);
  PutU32(e, type);
  PutU32(e, lzw ? 1 : 0);
  PutU32(e, uint32_t(data.size()));
  PutU64(e, 0x01CB000000000000ULL);
  PutU64(e, 0);
  std::string n = name;
  n.resize(300, '\0');
  return e + n + data;
}

// Codes written most significant bit first, each as wide as the bit length
// of the decoder's dictionary size then (never below 9): 256 entries for the
// first two codes, 255 + k for code k after them. The last byte is padded
// with 1 to 8 zero bits.
class LzwBits {
 public:
  void Put(uint32_t code) {
    const uint64_t entries = codes_ < 2 ? 256 : 255 + codes_;
    int w = 0;
    while ((uint64_t(1) << w) <= entries) ++w;
    for (int b = (w < 9 ? 9 : w) - 1; b >= 0; --b) Bit((code >> b) & 1);
    ++codes_;
  }
  std::string Take() {
    do Bit(0);
    while (used_ != 0);
    return std::move(out_);
  }
  uint64_t codes() const { return codes_; }

 private:
  void Bit(uint32_t b) {
    if (used_ == 0) out_ += '\0';
    if (b) out_.back() = char(uint8_t(out_.back()) | (0x80 >> used_));
    used_ = (used_ + 1) % 8;
  }
  std::string out_;
  int used_ = 0;
  uint64_t codes_ = 0;
};

// The textbook LZW of any bytes, its strings kept whole: a working of its
// own beside the product's encoder. codes, when given, receives their number.
inline std::string TextbookLzw(std::string_view in, uint64_t* codes = nullptr) {
  std::unordered_map<std::string, uint32_t> dict;
  for (int c = 0; c < 256; ++c) dict[std::string(1, char(c))] = uint32_t(c);
  LzwBits bits;
  std::string w;
  for (char c : in) {
    std::string wc = w + c;
    if (dict.count(wc)) {
      w = wc;
      continue;
    }
    bits.Put(dict[w]);
    const uint32_t next = uint32_t(dict.size());
    dict[wc] = next;
    w = std::string(1, c);
  }
  if (!w.empty()) bits.Put(dict[w]);
  if (codes) *codes = bits.codes();
  return in.empty() ? std::string() : bits.Take();
}

// n copies of one byte, without a dictionary: code k (from 1) is the
// dictionary's newest entry, k + 1 bytes long; the rest is an earlier code.
inline std::string RunLzw(char byte, uint64_t n) {
  LzwBits bits;
  bits.Put(uint8_t(byte));
  uint64_t done = 1, k = 1;
  while (n - done >= k + 1) {
    bits.Put(uint32_t(255 + k));
    done += k + 1;
    ++k;
  }
  const uint64_t rest = n - done;  // at most k: an entry of that length is there
  if (rest == 1) bits.Put(uint8_t(byte));
  if (rest >= 2) bits.Put(uint32_t(256 + rest - 2));
  return bits.Take();
}

}  // namespace zmx::test

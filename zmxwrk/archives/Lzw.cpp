#include "zmxwrk/archives/Lzw.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "zmxwrk/archives/VendorResult.h"

namespace zmx {

namespace {

int BitLength(uint64_t n) {
  int b = 0;
  while (n) ++b, n >>= 1;
  return b;
}

}  // namespace

int DecodeLzw(std::string_view in, uint64_t limit, std::string& out) {
  out.clear();
  // Entries as (prefix code, last byte, length); a string is written backwards.
  std::vector<uint32_t> prefix(256, UINT32_MAX), length(256, 1);
  std::vector<uint8_t> last(256);
  for (uint32_t k = 0; k < 256; ++k) last[k] = uint8_t(k);
  const uint64_t totalBits = uint64_t(in.size()) * 8;
  uint64_t bitPos = 0;
  int64_t prev = -1;
  while (true) {
    const uint64_t entries = prefix.size();
    const int w = std::max(9, BitLength(entries));
    if (w > 24) return int(VendorResult::TooLarge);
    if (totalBits - bitPos < uint64_t(w)) break;
    uint32_t c = 0;
    for (int k = 0; k < w; ++k, ++bitPos) c = (c << 1) | ((uint8_t(in[bitPos >> 3]) >> (7 - (bitPos & 7))) & 1);
    uint8_t first;
    size_t start = out.size();
    if (c < entries) {
      if (prev < 0 && c >= 256) return int(VendorResult::CorruptLzw);
      if (out.size() + length[c] > limit) return int(VendorResult::TooLarge);
      out.resize(out.size() + length[c]);
      for (uint32_t p = c, at = uint32_t(out.size()); p != UINT32_MAX; p = prefix[p]) out[--at] = char(last[p]);
      first = uint8_t(out[start]);
    } else if (c == entries && prev >= 0) {
      // The string of the code being made: prev and its own first byte.
      uint32_t n = length[size_t(prev)];
      if (out.size() + n + 1 > limit) return int(VendorResult::TooLarge);
      out.resize(out.size() + n);
      for (uint32_t p = uint32_t(prev), at = uint32_t(out.size()); p != UINT32_MAX; p = prefix[p]) out[--at] = char(last[p]);
      first = uint8_t(out[start]);
      out += char(first);
    } else {
      return int(VendorResult::CorruptLzw);
    }
    if (prev >= 0) {
      prefix.push_back(uint32_t(prev));
      last.push_back(first);
      length.push_back(length[size_t(prev)] + 1);
    }
    prev = c;  // in the KwKwK case entry c was just made
  }
  return int(VendorResult::Ok);
}

std::string EncodeLzw(std::string_view in) {
  std::unordered_map<uint64_t, uint32_t> dict;  // (prefix << 8 | byte) -> code
  uint64_t entries = 256;
  std::string out;
  uint64_t acc = 0;
  int accBits = 0;
  size_t codesWritten = 0;
  auto put = [&](uint32_t code) {
    // The width the decoder will use for this code: entries it holds then.
    uint64_t decoderEntries = codesWritten < 2 ? 256 : 255 + codesWritten;
    int w = std::max(9, BitLength(decoderEntries));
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

}  // namespace zmx

#include "zmxwrk/archives/Lzw.h"

#include <algorithm>
#include <cstring>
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
  // Every string of the dictionary beyond the 256 single bytes is already in
  // the output, where it was first written (the string before it and the
  // first byte after): an entry is where it starts there and its length, and
  // a code is one copy from earlier output, never overlapping the copy.
  std::vector<uint64_t> start;
  std::vector<uint32_t> length;
  const uint64_t totalBits = uint64_t(in.size()) * 8;
  uint64_t bitPos = 0;
  int64_t prev = -1;
  size_t prevAt = 0, prevLength = 0;  // where the string of prev was written
  int w = 9;                          // the width of a code: the bits of the entries' count
  while (true) {
    const uint64_t entries = 256 + start.size();
    while ((uint64_t(1) << w) <= entries) ++w;
    if (w > 24) return int(VendorResult::TooLarge);
    if (totalBits - bitPos < uint64_t(w)) break;
    // The next w bits, most significant first: at most 7 + 24 of the 32 read.
    uint32_t window = 0;
    for (size_t k = 0, at = size_t(bitPos >> 3); k < 4; ++k)
      window = window << 8 | (at + k < in.size() ? uint8_t(in[at + k]) : 0u);
    const uint32_t c = (window >> (32 - (bitPos & 7) - uint32_t(w))) & ((1u << w) - 1);
    bitPos += uint64_t(w);
    const size_t at = out.size();
    if (c < entries) {
      if (prev < 0 && c >= 256) return int(VendorResult::CorruptLzw);
      const size_t n = c < 256 ? 1 : length[c - 256];
      if (out.size() + n > limit) return int(VendorResult::TooLarge);
      out.resize(at + n);
      if (c < 256) out[at] = char(c);
      else std::memcpy(&out[at], &out[size_t(start[c - 256])], n);
    } else if (c == entries && prev >= 0) {
      // The string of the code being made: prev and its own first byte.
      if (out.size() + prevLength + 1 > limit) return int(VendorResult::TooLarge);
      out.resize(at + prevLength + 1);
      std::memcpy(&out[at], &out[prevAt], prevLength);
      out[at + prevLength] = out[prevAt];
    } else {
      return int(VendorResult::CorruptLzw);
    }
    if (prev >= 0) {
      start.push_back(prevAt);
      length.push_back(uint32_t(prevLength + 1));
    }
    prev = c;  // in the KwKwK case entry c was just made
    prevAt = at;
    prevLength = out.size() - at;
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

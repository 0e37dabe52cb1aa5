#include "zmxwrk/archives/Lzw.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "zmxwrk/Words.h"
#include "zmxwrk/archives/VendorResult.h"

namespace zmx {

namespace {

// The widest code read: real members stay below 17 bits (the largest
// decodes to 482 KB).
constexpr int kWidestCode = 24;

// n bytes from from to to, in blocks of 16: to may lie within 16 bytes
// after from + n, so a block may read bytes an earlier block wrote, but only
// beyond the n, which the caller leaves as room to spare.
void CopyBlocks(char* to, const char* from, size_t n) {
  for (size_t k = 0; k < n; k += 16) {
    char block[16];
    std::memcpy(block, from + k, 16);
    std::memcpy(to + k, block, 16);
  }
}

}  // namespace

TResult DecodeLzw(std::string_view in, uint64_t limit, std::string& out) {
  out.clear();
  // Every string of the dictionary beyond the 256 single bytes is already in
  // the output, where it was first written (the string before it and the
  // first byte after): an entry is where it starts there and its length, and
  // a code is one copy from earlier output, never overlapping the copy.
  struct Entry {
    uint64_t start;
    uint32_t length;
  };
  std::vector<Entry> dict;
  dict.reserve(std::min<size_t>(in.size() + 1, size_t(1) << 16));
  // The output is written at its end, with room to spare: a copy goes in
  // whole blocks of kBlock bytes, whose bytes beyond the string the next
  // codes write over. The room is made at once for what real members give
  // (up to 16 bytes a byte in, or the limit, when it says what comes out),
  // and grows by doubling, never past the limit.
  constexpr size_t kBlock = 16;
  size_t at = 0;
  out.resize(std::min<uint64_t>(limit, std::max<uint64_t>(uint64_t(in.size()) * 16, 4096)) + kBlock);
  auto room = [&](size_t n) {
    if (at + n + kBlock <= out.size()) return;
    out.resize(std::max<uint64_t>(at + n + kBlock, std::min<uint64_t>(2 * out.size(), limit + kBlock)));
  };
  const uint64_t totalBits = uint64_t(in.size()) * 8;
  uint64_t bitPos = 0;
  size_t next = 0;    // the next input byte to enter the window
  uint64_t bits = 0;  // the window: its low `held` bits are the next ones, most significant first
  int held = 0;
  int64_t prev = -1;
  size_t prevAt = 0, prevLength = 0;  // where the string of prev was written
  int w = 9;                          // the width of a code: the bits of the entries' count
  uint64_t codeAt = 0;  // where the code being decoded begins, in bits
  auto fail = [&](VendorResult r, const TWords& detail = {}) {
    out.clear();
    TResult failed{ResultSource::Archive, int(r), 0, int64_t(codeAt >> 3), detail.english};
    failed.detailRu = detail.russian;
    return failed;
  };
  while (true) {
    const uint64_t entries = 256 + dict.size();
    while ((uint64_t(1) << w) <= entries) ++w;
    codeAt = bitPos;
    // What is left is the last byte's padding: a stream may end just as its
    // dictionary fills the widest codes.
    if (totalBits - bitPos < uint64_t(w)) break;
    if (w > kWidestCode) return fail(VendorResult::TooLarge, WideCodesWords());
    // The next w bits, most significant first: each byte enters the window once.
    while (held < w) bits = bits << 8 | uint8_t(in[next++]), held += 8;
    const uint32_t c = uint32_t(bits >> (held - w)) & ((1u << w) - 1);
    held -= w;
    bitPos += uint64_t(w);
    const size_t from = at;
    if (c < entries) {
      if (prev < 0 && c >= 256) return fail(VendorResult::CorruptLzw);
      const size_t n = c < 256 ? 1 : dict[c - 256].length;
      if (at + n > limit) return fail(VendorResult::TooLarge);
      room(n);
      if (c < 256) out[at] = char(c);
      else CopyBlocks(&out[at], &out[size_t(dict[c - 256].start)], n);
      at += n;
    } else if (c == entries && prev >= 0) {
      // The string of the code being made: prev and its own first byte.
      if (at + prevLength + 1 > limit) return fail(VendorResult::TooLarge);
      room(prevLength + 1);
      CopyBlocks(&out[at], &out[prevAt], prevLength);
      out[at + prevLength] = out[prevAt];
      at += prevLength + 1;
    } else {
      return fail(VendorResult::CorruptLzw);
    }
    if (prev >= 0) dict.push_back({prevAt, uint32_t(prevLength + 1)});
    prev = c;  // in the KwKwK case entry c was just made
    prevAt = from;
    prevLength = at - from;
  }
  out.resize(at);
  return {ResultSource::Archive, int(VendorResult::Ok)};
}

}  // namespace zmx

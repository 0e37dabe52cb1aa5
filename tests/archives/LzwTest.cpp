#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archives/ArchiveTestUtil.h"
#include "zmxwrk/archives/Lzw.h"
#include "zmxwrk/archives/VendorResult.h"
#include "zmxwrk/archives/ZarArchive.h"

namespace zmx {
namespace {

using test::Bytes;

TEST(Lzw, WorkedExampleAndRoundTrips) {
  // The first bytes of LA1024-Zemax.zar's lens member: 0xFF 0xFE 'V' 0x00 as 9-bit codes.
  std::string out;
  EXPECT_EQ(DecodeLzw(Bytes({0x7f, 0xbf, 0x8a, 0xc0, 0x02, 0x28, 0x00, 0xa4}), 100, out).status, 0);
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out.substr(0, 4), Bytes({0xFF, 0xFE, 'V', 0}));
  // Round trips across the code widths, with the KwKwK case (a run of one byte).
  for (const std::string& text : {std::string("A"), std::string(1000, 'a'), std::string("TOBEORNOTTOBEORTOBEORNOT#"),
                                  [] {
                                    std::string s;
                                    for (int k = 0; k < 200000; ++k) s += char('A' + (k * 7919 % 23) + (k % 3));
                                    return s;
                                  }()}) {
    std::string back;
    ASSERT_EQ(DecodeLzw(test::EncodeLzw(text), 1 << 24, back).status, 0);
    EXPECT_EQ(back, text) << text.size();
  }
  // A first code above 255, a code beyond the dictionary, output beyond the
  // limit: each told at the byte where its code begins, nothing put out.
  const struct {
    const char* what;
    std::string in;
    uint64_t limit;
    VendorResult result;
    int64_t at;
  } bad[] = {
      {"256 first", Bytes({0x80, 0x00}), 100, VendorResult::CorruptLzw, 0},
      {"'A', then 300 of 256", Bytes({0x20, 0xCB, 0x00}), 100, VendorResult::CorruptLzw, 1},  // from bit 9
      {"'A', then 257 before it is made", Bytes({0x20, 0xC0, 0x40}), 100, VendorResult::CorruptLzw, 1},
      // 100 x's are 14 codes of 9 bits: runs of 1 to 13 x's (91 bytes), then
      // one of 9, whose code begins at bit 117.
      {"a second x beyond one byte", test::EncodeLzw(std::string(100, 'x')), 1, VendorResult::TooLarge, 1},
      {"100 x's beyond 99", test::EncodeLzw(std::string(100, 'x')), 99, VendorResult::TooLarge, 117 / 8},
      {"100 x's beyond 91", test::EncodeLzw(std::string(100, 'x')), 91, VendorResult::TooLarge, 117 / 8},
      {"100 x's beyond 90", test::EncodeLzw(std::string(100, 'x')), 90, VendorResult::TooLarge, 108 / 8},
  };
  for (const auto& c : bad) {
    std::string out = "stale";
    const TResult r = DecodeLzw(c.in, c.limit, out);
    EXPECT_EQ(r.source, ResultSource::Archive) << c.what;
    EXPECT_EQ(r.status, int(c.result)) << c.what;
    EXPECT_EQ(r.offset, c.at) << c.what;
    EXPECT_EQ(out, "") << c.what;
  }
}

// Data without repeats wide enough to need codes of 17 bits and more, and
// long runs that cross every width from 9 to 16 bits at its code: both
// encoded by the tests' own workings, not by EncodeLzw.
TEST(Lzw, WideCodesOfNonPeriodicDataAndLongRuns) {
  std::string text;
  uint32_t x = 12345;
  for (int k = 0; k < 400000; ++k) {
    x = x * 1103515245u + 12345u;
    text += char(' ' + (x >> 16) % 60);
  }
  uint64_t codes = 0;
  const std::string packed = test::TextbookLzw(text, &codes);
  ASSERT_GT(codes, 65281u);  // from code 65281 on, codes are 17 bits wide
  std::string out;
  ASSERT_EQ(DecodeLzw(packed, text.size(), out).status, 0);
  EXPECT_EQ(out.size(), text.size());
  EXPECT_TRUE(out == text);
  EXPECT_EQ(test::EncodeLzw(text), packed);  // the product's encoder writes the same stream
  // Runs whose last code is the last of its width (9 to 13 bits), and the first of the next.
  for (uint64_t n : {1ull, 2ull, 3ull, 33153ull, 33154ull, 296065ull, 296066ull, 1608321ull, 7378561ull, 31501953ull,
                     31501954ull}) {
    ASSERT_EQ(DecodeLzw(test::RunLzw('q', n), n, out).status, 0) << n;
    EXPECT_EQ(out.size(), n);
    EXPECT_EQ(out.find_first_not_of('q'), std::string::npos) << n;
  }
  // The limit: exactly its bytes come out, one more is refused.
  EXPECT_EQ(DecodeLzw(packed, text.size() - 1, out).status, int(VendorResult::TooLarge));
  EXPECT_EQ(DecodeLzw(test::RunLzw('q', 1000), 999, out).status, int(VendorResult::TooLarge));
  EXPECT_EQ(DecodeLzw(test::RunLzw('q', 1000), 1000, out).status, 0);
  // The same where the last code is the one being made (KwKwK).
  for (uint64_t n : {3ull, 33153ull}) {
    EXPECT_EQ(DecodeLzw(test::RunLzw('q', n), n - 1, out).status, int(VendorResult::TooLarge)) << n;
    EXPECT_EQ(DecodeLzw(test::RunLzw('q', n), n, out).status, 0) << n;
  }
}

// Codes of single bytes alone: the dictionary grows by one a code, and
// after 2^24 - 255 codes holds 2^24 entries, so that a next code would be 25
// bits wide. A stream may end there; one more code is refused, saying why.
TEST(Lzw, ADictionaryBeyondTheWidestCodeIsRefusedSayingSo) {
  const uint64_t full = (uint64_t(1) << 24) - 255;
  test::LzwBits bits;
  uint64_t bitsBefore = 0;  // the bits of the first full codes: 9 for the first two, then those of 255 + i
  for (uint64_t i = 0; i <= full; ++i) {
    if (i < full) {
      int w = 0;
      while ((uint64_t(1) << w) <= (i < 2 ? 256 : 255 + i)) ++w;
      bitsBefore += uint64_t(w);
    }
    bits.Put(uint32_t(i * 7919 % 256));
  }
  const std::string more = bits.Take();
  std::string out;
  const std::string ends = more.substr(0, size_t((bitsBefore + 7) / 8));
  ASSERT_EQ(DecodeLzw(ends, uint64_t(1) << 26, out).status, 0);
  EXPECT_EQ(out.size(), full);
  EXPECT_EQ(out[size_t(full - 1)], char((full - 1) * 7919 % 256));
  const TResult r = DecodeLzw(more, uint64_t(1) << 26, out);
  EXPECT_EQ(r.status, int(VendorResult::TooLarge));
  EXPECT_EQ(r.detail, "its dictionary outgrows 24-bit codes");
  EXPECT_EQ(r.offset, int64_t(bitsBefore / 8));
  EXPECT_TRUE(out.empty());
  // As an archive's member: named, and told where the code is in the archive.
  std::vector<TArchiveMember> m;
  const TResult member = ReadArchive(test::Entry1002("wide.dat.LZW", more, true), m);
  EXPECT_EQ(member.status, int(VendorResult::TooLarge));
  EXPECT_EQ(member.detail, "member wide.dat: its dictionary outgrows 24-bit codes");
  EXPECT_EQ(member.DetailIn(Language::Russian), "запись wide.dat: её словарь не умещается в 24-битных кодах");
  EXPECT_EQ(member.offset, int64_t(0x14C + bitsBefore / 8));
}

}  // namespace
}  // namespace zmx

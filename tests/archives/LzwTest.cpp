#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archives/ArchiveTestUtil.h"
#include "zmxwrk/archives/Lzw.h"
#include "zmxwrk/archives/VendorResult.h"

namespace zmx {
namespace {

using test::Bytes;

TEST(Lzw, WorkedExampleAndRoundTrips) {
  // The first bytes of LA1024-Zemax.zar's lens member: 0xFF 0xFE 'V' 0x00 as 9-bit codes.
  std::string out;
  EXPECT_EQ(DecodeLzw(Bytes({0x7f, 0xbf, 0x8a, 0xc0, 0x02, 0x28, 0x00, 0xa4}), 100, out), 0);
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
    ASSERT_EQ(DecodeLzw(EncodeLzw(text), 1 << 24, back), 0);
    EXPECT_EQ(back, text) << text.size();
  }
  // A first code above 255, a code beyond the dictionary, output beyond the limit.
  std::string bad;
  EXPECT_EQ(DecodeLzw(Bytes({0x80, 0x00}), 100, bad), int(VendorResult::CorruptLzw));  // 9 bits: 256
  EXPECT_EQ(DecodeLzw(Bytes({0x20, 0xCB, 0x00}), 100, bad), int(VendorResult::CorruptLzw));  // 'A', then 300 of 256
  EXPECT_EQ(DecodeLzw(EncodeLzw(std::string(100, 'x')), 99, bad), int(VendorResult::TooLarge));
}

}  // namespace
}  // namespace zmx

#include <gtest/gtest.h>

#include <string>

#include "zmxwrk/Codec.h"

namespace zmx {
namespace {

TEST(Codec, ByteOrderMarksAndWindows1251) {
  // "Линза" in UTF-16 LE and BE and UTF-8, each with its mark.
  const std::string cp = "\xCB\xE8\xED\xE7\xE0";
  std::string le = "\xFF\xFE\x1B\x04\x38\x04\x3D\x04\x37\x04\x30\x04";
  std::string be = "\xFE\xFF\x04\x1B\x04\x38\x04\x3D\x04\x37\x04\x30";
  std::string u8 = "\xEF\xBB\xBF" + std::string("Линза");
  EXPECT_EQ(DecodeToSingleByte(le), TextEncoding::Utf16Le);
  EXPECT_EQ(le, cp);
  EXPECT_EQ(DecodeToSingleByte(be), TextEncoding::Utf16Be);
  EXPECT_EQ(be, cp);
  EXPECT_EQ(DecodeToSingleByte(u8), TextEncoding::Utf8Bom);
  EXPECT_EQ(u8, cp);
  std::string plain = "NM A\xB0";
  EXPECT_EQ(DecodeToSingleByte(plain), TextEncoding::Bytes);
  EXPECT_EQ(plain, "NM A\xB0");
  // Characters the code page lacks become '?'; a pair beyond the basic plane too.
  std::string other("\xFF\xFE\x41\x00\x00\x4E\x3D\xD8\x00\xDE", 10);
  DecodeToSingleByte(other);
  EXPECT_EQ(other, "A??");
  // ASCII as it stands, in either byte order; a unit beyond it by the code
  // page, also where its low byte alone would be ASCII (U+0141) or Latin-1
  // (U+00E9, which the page lacks, beside U+00B0, which it has).
  std::string latin("\xFF\xFE\x41\x00\x41\x01\xE9\x00\xB0\x00\x7E\x00", 12);
  DecodeToSingleByte(latin);
  EXPECT_EQ(latin, "A??\xB0~");
  std::string latinBe("\xFE\xFF\x00\x41\x01\x41\x00\xE9\x00\xB0\x00\x7E", 12);
  DecodeToSingleByte(latinBe);
  EXPECT_EQ(latinBe, "A??\xB0~");
  EXPECT_EQ(Cp1251ToUtf8(cp), "Линза");
  EXPECT_EQ(Utf8ToCp1251("Ø µ №", '_'), "_ \xB5 \xB9");
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");  // the one byte without a character
  EXPECT_EQ(Utf8ToCp1251("a\xC3", '?'), "a?");       // a cut sequence
}

}  // namespace
}  // namespace zmx

/*
 * Checks the number formatting and the text decoding by exact strings. The formatting cases fix
 * digits, width and padding, and then repeat some of them under a locale with a decimal comma,
 * where the output must not change. The codec cases turn marked UTF-16 and UTF-8 text into
 * Windows-1251 in place and convert back to UTF-8, with substitutes for what has no counterpart.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "app/sys/Format.h"
#include "zmxwrk/Codec.h"

namespace zmx {
namespace {

// FormatG18 gives what printf gives for %-#18.15G: 15 significant digits, zeros kept, padded on
// the right to 18 characters. 1.5168 takes 16 characters and gets two blanks, while 1e-5 needs 20
// and is not cut. 9.999999999999999 has 16 digits and rounds up to 10.
TEST(Format, G18LikePrintf) {
  const std::pair<double, const char*> cases[] = {
      {1.5168, "1.51680000000000  "},   {-1, "-1.00000000000000 "},    {0.5, "0.500000000000000 "},
      {0, "0.00000000000000  "},        {50, "50.0000000000000  "},     {100, "100.000000000000  "},
      {1e-5, "1.00000000000000E-05"},   {0.0001, "0.000100000000000000"}, {1e15, "1.00000000000000E+15"},
      {123456789012345, "123456789012345.  "}, {9.999999999999999, "10.0000000000000  "},
      {-2.5e-300, "-2.50000000000000E-300"},
  };
  for (auto [v, s] : cases) EXPECT_EQ(FormatG18(v), s) << v;
  EXPECT_EQ(FormatE(-0.1040762, 20, 13), "-1.0407620000000e-01");
  EXPECT_EQ(FormatE(0.4963118, 20, 13), " 4.9631180000000e-01");
  EXPECT_EQ(FormatF(1.5168, 6, 4), "1.5168");
  EXPECT_EQ(FormatF(64.17, 6, 4), "64.1700");
  EXPECT_EQ(FormatF(5, 3, 1), "5.0");
  EXPECT_EQ(FormatF(0.25, 6, 4), "0.2500");
}

TEST(Format, PointWhateverTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text its pointer leads
  // to.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8") && !std::setlocale(LC_ALL, "de_DE.UTF-8"))
    GTEST_SKIP() << "no comma locale installed";
  EXPECT_EQ(FormatG18(1.5168), "1.51680000000000  ");
  EXPECT_EQ(FormatE(0.5, 20, 13), " 5.0000000000000e-01");
  EXPECT_EQ(FormatF(25.4, 3, 1), "25.4");
  std::setlocale(LC_ALL, saved.c_str());
}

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
  // The ten bytes are a mark, A, U+4E00 and the surrogate pair D83D DE00. The pair counts as one
  // character and gives one question mark, not two.
  DecodeToSingleByte(other);
  EXPECT_EQ(other, "A??");
  EXPECT_EQ(Cp1251ToUtf8(cp), "Линза");
  EXPECT_EQ(Utf8ToCp1251("Ø µ №", '_'), "_ \xB5 \xB9");
  EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");  // the one byte without a character
  EXPECT_EQ(Utf8ToCp1251("a\xC3", '?'), "a?");       // a cut sequence
}

}  // namespace
}  // namespace zmx

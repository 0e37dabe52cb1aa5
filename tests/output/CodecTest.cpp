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

TEST(Codec, TheCodePageOfEightBitTextFromItsLetters) {
  struct Case {
    const char* what;
    std::string bytes;
    CodePage page;
  } cases[] = {
      {"ASCII alone", "NAME AC254-050-A f=50 mm", CodePage::Unknown},
      {"a symbol both pages share", "WAVL 0.55 \xB5m, 25\xB0" "C \xB1 1", CodePage::Unknown},
      {"a Thorlabs name: a letter alone beside a digit", "NAME LA1002-A \xD8" "25 mm N-BK7", CodePage::Windows1252},
      {"the digit before it", "NAME 25\xD8 mm", CodePage::Windows1252},
      {"letters within ASCII words", "NOTE 0 M\xFCller, Z\xFCrich", CodePage::Windows1252},
      {"a letter at a word's start", "NOTE 0 \xC9tude", CodePage::Windows1252},
      {"Cyrillic words", "NAME \xCB\xE8\xED\xE7\xE0 \xE4\xEB\xFF \xF2\xE5\xF1\xF2\xE0", CodePage::Windows1251},
      {"a unit after a number", "NOTE 0 f=50\xEC\xEC", CodePage::Windows1251},
      {"a one-letter Russian word alone says nothing", "NOTE 0 \xE2 25", CodePage::Unknown},
      {"a one-letter word among words", "NOTE 0 \xEB\xE8\xED\xE7\xE0 \xE2 \xEE\xEF\xF0\xE0\xE2\xE5", CodePage::Windows1251},
      {"both, neither three times the other", "NAME \xD8" "25 \xD8" "30 \xCB\xE8\xED", CodePage::Unknown},
      {"one Latin letter among many Cyrillic", "NAME \xD8" "25 \xCB\xE8\xED\xE7\xE0 \xE4\xEB\xFF", CodePage::Windows1251},
      {"a byte 1251 lacks", "NOTE 0 \x98", CodePage::Windows1252},
      {"a byte 1252 lacks", "NOTE 0 \x81", CodePage::Windows1251},
      {"a letter at the very start", "\xD8" "25", CodePage::Windows1252},
      {"and at the very end", "25\xD8", CodePage::Windows1252},
      {"the empty text", "", CodePage::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(GuessCodePage(c.bytes), c.page) << c.what;
  EXPECT_EQ(Cp1252ToUtf8("\xD8" "25 \x80 \x9F \xFF"), "Ø25 € Ÿ ÿ");
  EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xEF\xBF\xBD");
  EXPECT_EQ(LensTextToUtf8("\xD8", CodePage::Windows1252), "Ø");
  EXPECT_EQ(LensTextToUtf8("\xD8", CodePage::Windows1251), "Ш");
  EXPECT_EQ(LensTextToUtf8("\xD8", CodePage::Unknown), "Ш");
}

}  // namespace
}  // namespace zmx

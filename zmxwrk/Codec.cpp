/*
 * Converts text among Windows-1251, Windows-1252, UTF-8 and UTF-16, keeping no state between
 * calls. One table of the upper half of Windows-1251 serves both directions: indexed by byte on
 * the way to Unicode, searched by value on the way back. Input with a byte-order mark is brought
 * to Windows-1251 bytes first; unmarked bytes stay as they are, and their page can then be guessed
 * from their letters and handed to the conversion to UTF-8. Malformed or unmapped input never
 * stops a conversion: a substitute character takes its place.
 */
#include "zmxwrk/Codec.h"

#include <algorithm>
#include <array>

#include "base/CText.h"

namespace zmx {

namespace {

// Unicode of the Windows-1251 bytes 0x80 to 0xFF (0 where the page has none).
constexpr std::array<uint16_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Unicode of the Windows-1252 bytes 0x80 to 0x9F (0 where the page has
// none); from 0xA0 on the page is Latin-1.
constexpr std::array<uint16_t, 32> kCp1252 = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
};

// A byte beyond ASCII that is a letter in Windows-1251 or in Windows-1252.
bool HighLetter(unsigned char c) {
  if (c >= 0xC0) return true;  // every one is a Cyrillic letter in 1251 (x and / of 1252 among them)
  if (c < 0x80) return false;
  const uint16_t u = kCp1251[c - 0x80];
  // Keeps the letters between 0x80 and 0xBF and drops the signs among them: 0xB8 maps to U+0451
  // and counts, 0xB9 maps to U+2116 and does not.
  const bool cyrillic = u >= 0x0400 && u < 0x0500;
  const bool latin = c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F ||
                     c == 0xAA || c == 0xBA;
  return cyrillic || latin;
}

// Setting bit 0x20 folds capitals onto small letters; a byte from 0x80 up keeps its high bit, so
// it stays above 'z' and never passes.
bool AsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
bool AsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Decodes one UTF-8 sequence at s[i]; malformed input gives U+FFFD and one byte.
uint32_t NextUtf8(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The lead byte's top bits give the number of continuation bytes; -1 marks a byte that cannot
  // lead, such as a stray continuation byte.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra == 0) {
    ++i;
    return c;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (extra < 0 || i + size_t(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // continuation bytes.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
    // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh: D0 41
    // gives U+FFFD, then 'A'.
    if ((d & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += size_t(extra) + 1;
  return cp;
}

}  // namespace

int UnicodeToCp1251(uint32_t cp) {
  if (cp < 0x80) return int(cp);
  // The position in the table is the byte less 0x80: U+0416 stands at 0x46 and gives 0xC6. The
  // table's 0 for an unassigned byte cannot match here, since code 0 has already returned as
  // ASCII.
  for (size_t k = 0; k < kCp1251.size(); ++k)
    if (kCp1251[k] == cp) return int(0x80 + k);
  return -1;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else if (uint16_t u = kCp1251[c - 0x80]) AppendUtf8(out, u);
    else AppendUtf8(out, 0xFFFD);
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8, char missing) {
  std::string out;
  out.reserve(utf8.size());
  // NextUtf8 moves i on by at least one byte even on malformed input, so the loop ends; U+FFFD is
  // not in the table and comes out as missing.
  for (size_t i = 0; i < utf8.size();) {
    int b = UnicodeToCp1251(NextUtf8(utf8, i));
    out += b < 0 ? missing : char(b);
  }
  return out;
}

CodePage GuessCodePage(std::string_view bytes) {
  long cyrillic = 0, latin = 0;
  const size_t n = bytes.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = at(i);
    if (c < 0x80) continue;
    // Bytes one page has no character for.
    if (c == 0x98) latin += 4;
    // Weight 4 lets a single such byte decide when nothing speaks against it, while two letters of
    // Latin evidence leave the result Unknown (4 is not above 6).
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) cyrillic += 4;
    if (!HighLetter(c)) continue;
    const unsigned char before = i > 0 ? at(i - 1) : ' ', after = i + 1 < n ? at(i + 1) : ' ';
    // The order of the tests matters: an ASCII neighbour outweighs a high one, so both high
    // letters of "Größe" count as Latin. A letter with none of these neighbours counts for neither
    // page.
    if (AsciiLetter(before) || AsciiLetter(after)) ++latin;
    else if (HighLetter(before) || HighLetter(after)) ++cyrillic;
    else if (AsciiDigit(before) || AsciiDigit(after)) ++latin;
  }
  // The comparison is strict: 4 to 1 decides, 3 to 1 does not, and 0 to 0 falls through to
  // Unknown.
  if (latin > 3 * cyrillic) return CodePage::Windows1252;
  if (cyrillic > 3 * latin) return CodePage::Windows1251;
  return CodePage::Unknown;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Must come before the table lookup, which has entries only for 0x80 to 0x9F.
    if (c < 0x80) out += ch;
    else if (c >= 0xA0) AppendUtf8(out, c);
    else if (uint16_t u = kCp1252[c - 0x80]) AppendUtf8(out, u);
    else AppendUtf8(out, 0xFFFD);
  }
  return out;
}

std::string LensTextToUtf8(std::string_view bytes, CodePage page) {
  return page == CodePage::Windows1252 ? Cp1252ToUtf8(bytes) : Cp1251ToUtf8(bytes);
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (NextUtf8(s, i) == 0xFFFD) return false;
  return true;
}

TextEncoding DecodeToSingleByte(std::string& bytes) {
  // compare() shortens its range to the text's length, so a text shorter than the mark is simply
  // unequal.
  auto starts = [&](std::string_view bom) { return bytes.compare(0, bom.size(), bom) == 0; };
  if (starts("\xEF\xBB\xBF")) {
    bytes = Utf8ToCp1251(std::string_view(bytes).substr(3), '?');
    return TextEncoding::Utf8Bom;
  }
  bool le = starts("\xFF\xFE"), be = starts("\xFE\xFF");
  if (!le && !be) return TextEncoding::Bytes;
  // The mark guarantees two bytes, so the subtraction cannot wrap; an odd last byte is dropped: 7
  // bytes give 2 units.
  size_t n = (bytes.size() - 2) / 2;
  std::string out(n, '\0');  // a byte a unit at most
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
  const int hi = le ? 1 : 0;  // the byte of each unit that holds its high bits
  auto unit = [&](size_t k) -> uint32_t { return uint32_t(p[2 * k + size_t(hi)]) << 8 | p[2 * k + size_t(1 - hi)]; };
  size_t o = 0;
  for (size_t k = 0; k < n; ++k) {
    if (p[2 * k + size_t(hi)] == 0 && p[2 * k + size_t(1 - hi)] < 0x80) {  // ASCII, most of every catalog
      out[o++] = char(p[2 * k + size_t(1 - hi)]);
      continue;
    }
    uint32_t u = unit(k);
    // Both halves of a pair become one '?'; a lone surrogate falls through to the table search,
    // which fails and gives '?' too.
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < n) {
      uint32_t v = unit(k + 1);
      if (v >= 0xDC00 && v < 0xE000) {
        ++k;  // a pair outside the basic plane: no Windows-1251 byte for it
        out[o++] = '?';
        continue;
      }
    }
    int b = UnicodeToCp1251(u);
    out[o++] = b < 0 ? '?' : char(b);
  }
  // Each surrogate pair filled one place instead of two, so the unused end is cut off.
  out.resize(o);
  bytes.swap(out);
  return le ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
}

}  // namespace zmx

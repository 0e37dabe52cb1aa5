/*
 * Reads and compares text without consulting the locale. The case-insensitive comparisons fold
 * ASCII letters alone, while UpperFileName splits its text with Utf8Length, looks each two- or
 * three-byte character up through UpperOf in a table of ranges, and writes the result with
 * AppendUtf8. ReadDouble and ReadInt share a convention: they skip white space, take the sign
 * themselves, and return the start position unchanged when no number is there. Nothing here keeps
 * state between calls.
 */
#include "base/CText.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace zmx {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsPrefixOfNoCase(std::string_view word, std::string_view keyword) {
  return word.size() <= keyword.size() && EqualsNoCase(word, keyword.substr(0, word.size()));
}

namespace {

// One run covers count code points spaced stride apart, and each maps to itself plus delta. With
// first 10, count 3 and stride 2 it holds 10, 12 and 14; 11 and 16 are left as they are.
struct UpperRun {
  uint16_t first, count, stride;
  int32_t delta;
};
constexpr UpperRun kUpperRuns[] = {
#include "base/UpperCase.inc"
};

uint32_t UpperOf(uint32_t cp) {
  // The runs are in increasing order of their first code point.
  size_t lo = 0, hi = std::size(kUpperRuns);
  // Ends with lo at the first run that begins above cp, so lo - 1 is the last one that could hold
  // it; lo of 0 means cp precedes the whole table.
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kUpperRuns[mid].first <= cp) lo = mid + 1;
    else hi = mid;
  }
  if (lo == 0) return cp;
  const UpperRun& r = kUpperRuns[lo - 1];
  const uint32_t k = cp - r.first;
  return k % r.stride == 0 && k / r.stride < r.count ? uint32_t(int32_t(cp) + r.delta) : cp;
}

}  // namespace

size_t Utf8Length(std::string_view s, size_t i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  const size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t cp = b & (0x7Fu >> n);
  for (size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3Fu);
  }
  // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0,
  // below 0x80, and is refused as overlong.
  static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool IsWellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string UpperFileName(std::string_view s) {
  std::string u;
  u.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t n = Utf8Length(s, i);
    // A character of the plane is folded (NTFS folds UTF-16 units, and a
    // character beyond the plane is two of them that fold to themselves);
    // anything else is kept as it is.
    if (n == 1) {
      u += AsciiUpper(s[i++]);
      continue;
    }
    if (n == 0 || n == 4) {
      u.append(s.substr(i, n ? n : 1));
      i += n ? n : 1;
      continue;
    }
    uint32_t cp = static_cast<unsigned char>(s[i]) & (n == 2 ? 0x1Fu : 0x0Fu);
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    AppendUtf8(u, UpperOf(cp));
    i += n;
  }
  return u;
}

namespace {
constexpr std::string_view kCSpace = " \t\n\v\f\r";
}

size_t ReadDouble(std::string_view s, size_t pos, double& value) {
  value = 0.0;
  size_t p = SkipSet(s, pos, kCSpace);
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    negative = s[p] == '-';
    ++p;
  }
  // A number starts with a digit, or a point followed by a digit.
  if (p >= s.size()) return pos;
  // from_chars would also take inf and nan, so this test has to come first.
  if (!IsDigit(s[p]) && !(s[p] == '.' && p + 1 < s.size() && IsDigit(s[p + 1]))) return pos;
  const char* first = s.data() + p;
  const char* last = s.data() + s.size();
  double v = 0.0;
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // strtod gives HUGE_VAL on overflow and 0 on underflow; tell them apart
    // by the sign of the exponent.
    const char* e = first;
    while (e < r.ptr && *e != 'e' && *e != 'E') ++e;
    bool tiny = e + 1 < r.ptr && e[1] == '-';
    v = tiny ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    return pos;
  }
  value = negative ? -v : v;
  return size_t(r.ptr - s.data());
}

size_t ReadInt(std::string_view s, size_t pos, long& value) {
  value = 0;
  size_t p = SkipSet(s, pos, kCSpace);
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    negative = s[p] == '-';
    ++p;
  }
  if (p >= s.size() || !IsDigit(s[p])) return pos;
  long v = 0;
  bool overflow = false;
  for (; p < s.size() && IsDigit(s[p]); ++p) {
    int d = s[p] - '0';
    // Tests before multiplying, since signed overflow is undefined. Digits past the limit are
    // still consumed, so the returned position is after the whole number.
    if (!overflow && v > (LONG_MAX - d) / 10) overflow = true;
    if (!overflow) v = v * 10 + d;
  }
  // LONG_MIN itself also arrives here, its magnitude being one above LONG_MAX, and comes out
  // exact.
  if (overflow) v = negative ? LONG_MIN : LONG_MAX;
  else if (negative) v = -v;
  value = v;
  return p;
}

// Does not check cp, so callers must pass a valid code point. U+0416 takes the two-byte branch and
// becomes D0 96.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace zmx

// Byte-text helpers shared by every reader: separator sets, ASCII case rules
// and C decimal numbers read without the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zmx {

// Blanks, tabs, CR and LF: what every reader skips between lines.
inline constexpr std::string_view kLineBlanks = " \t\r\n";

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Sets are a handful of characters: a plain loop beats a library search.
inline bool IsOneOf(char c, std::string_view set) {
  for (char x : set)
    if (x == c) return true;
  return false;
}

// Position of the first character at or after pos that is not in set.
inline size_t SkipSet(std::string_view s, size_t pos, std::string_view set) {
  while (pos < s.size() && IsOneOf(s[pos], set)) ++pos;
  return pos;
}
// Position of the first character at or after pos that is in set (or s.size()).
inline size_t FindSet(std::string_view s, size_t pos, std::string_view set) {
  while (pos < s.size() && !IsOneOf(s[pos], set)) ++pos;
  return pos;
}
// End of the line that starts at pos: its first CR or LF (or s.size()).
inline size_t LineEnd(std::string_view s, size_t pos) {
  while (pos < s.size() && s[pos] != '\r' && s[pos] != '\n') ++pos;
  return pos;
}

// The line scan of every reader: a line ends at its first CR or LF, the
// blanks, tabs, CR and LF before a line are skipped (so blank lines and
// leading blanks vanish), and the text ends at its first NUL as a C string
// would. line(text, number) is called for each line, number counting the
// text's lines from 1 (CR LF once); it returns false to stop the scan.
template <class F>
void ForEachLine(std::string_view t, F&& line) {
  int number = 1;
  auto skipBlanks = [&](size_t p) {
    for (; p < t.size() && IsOneOf(t[p], kLineBlanks); ++p) {
      if (t[p] == '\r') {
        ++number;
        if (p + 1 < t.size() && t[p + 1] == '\n') ++p;
      } else if (t[p] == '\n') {
        ++number;
      }
    }
    return p;
  };
  size_t pos = skipBlanks(0);
  while (pos < t.size() && t[pos] != '\0') {
    size_t end = LineEnd(t, pos);
    std::string_view text = t.substr(pos, end - pos);
    if (!line(text.substr(0, text.find('\0')), number)) return;
    pos = skipBlanks(end);
  }
}

bool EqualsNoCase(std::string_view a, std::string_view b);
// s with its ASCII letters in upper case: the key of every name compared ignoring case.
inline std::string UpperAscii(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = AsciiUpper(c);
  return u;
}
// The length of the well-formed UTF-8 character at s[i] (1 to 4 bytes; no
// overlong form, surrogate or code point beyond U+10FFFF), or 0 when the
// bytes there are none.
size_t Utf8Length(std::string_view s, size_t i);
// Whether every byte of s is part of a well-formed UTF-8 character.
bool IsWellFormedUtf8(std::string_view s);
// s in upper case as NTFS compares file names: each UTF-8 character of the
// Basic Multilingual Plane by Unicode's simple upper-case mapping ("линза"
// and "ЛИНЗА", "ödem" and "ÖDEM" get one key); other bytes unchanged.
std::string UpperFileName(std::string_view s);
inline bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}
// True when text begins with prefix, ignoring ASCII letter case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// True when word equals keyword over the word's own length ("/R" matches
// "/RECALC_COEFFICIENTS", a longer word never matches).
bool IsPrefixOfNoCase(std::string_view word, std::string_view keyword);

// Reads a C decimal number (leading white space, optional sign, digits with an
// optional point and fraction, optional exponent) from s at pos, whatever the
// locale. INFINITY, NAN and hexadecimal forms are no numbers. Returns the
// position after the number, or pos when none was read (value then 0).
size_t ReadDouble(std::string_view s, size_t pos, double& value);
// Reads a base-10 integer with optional sign, like strtol. Returns the
// position after it, or pos when none was read (value then 0). Saturates.
size_t ReadInt(std::string_view s, size_t pos, long& value);

// The first max characters of s: every cut to a field limit goes through here.
// Appends the UTF-8 bytes of a Unicode code point.
void AppendUtf8(std::string& out, uint32_t cp);

inline std::string CutTo(std::string_view s, size_t max) { return std::string(s.substr(0, max)); }

}  // namespace zmx

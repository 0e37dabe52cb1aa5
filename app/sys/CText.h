// Byte-text helpers shared by every reader: separator sets, ASCII case rules
// and C decimal numbers read without the locale.
#pragma once

#include <cstddef>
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

bool EqualsNoCase(std::string_view a, std::string_view b);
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
inline std::string CutTo(std::string_view s, size_t max) { return std::string(s.substr(0, max)); }

}  // namespace zmx

// An independent reading of a written model or group file: is it well
// formed? Used on the writers' own test systems and on every model the
// corpus gives.
#pragma once

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace zmx::test {

inline std::vector<std::string_view> SplitCrlf(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find("\r\n", p);
    if (e == std::string_view::npos) e = text.size();
    lines.push_back(text.substr(p, e - p));
    p = e + 2;
  }
  return lines;
}

// The end of the LISP string that starts at text[p] == '"'; npos when open.
inline size_t StringEnd(std::string_view text, size_t p) {
  for (size_t k = p + 1; k < text.size(); ++k) {
    if (text[k] == '\\') ++k;
    else if (text[k] == '"') return k;
  }
  return std::string_view::npos;
}

// Empty when text is a well-formed .LNZ (group false) or .VSG (group true)
// of that many wavelengths and bodies; otherwise what is wrong.
inline std::string CheckModelText(std::string_view text, bool group, int waves, int bodies) {
  int depth = 0;
  std::string token;  // outside strings: a number must be a number
  auto endToken = [&]() {
    std::string up;
    for (char c : token) up += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    bool bad = up.find("INF") != std::string::npos || up.find("NAN") != std::string::npos;
    // A number read back as a reader would: a finite double that prints as
    // one beyond the range is no number.
    if (!bad && !up.empty() && (std::isdigit(static_cast<unsigned char>(up[0])) || up[0] == '-' || up[0] == '.')) {
      double v = 0;
      auto r = std::from_chars(up.data() + (up[0] == '-'), up.data() + up.size(), v);
      const size_t e = up.find('E');
      const bool tiny = e != std::string::npos && e + 1 < up.size() && up[e + 1] == '-';
      bad = (r.ec == std::errc::result_out_of_range && !tiny) || (r.ec == std::errc() && !std::isfinite(v));
    }
    token.clear();
    return bad;
  };
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (c != '"' && c != '(' && c != ')' && c != ' ' && c != '\r' && c != '\n') {
      token += c;
      continue;
    }
    if (endToken()) return "a number that is not finite before byte " + std::to_string(k);
    if (text[k] == '"') {
      k = StringEnd(text, k);
      if (k == std::string_view::npos) return "a string is not closed";
    } else if (text[k] == '(') {
      ++depth;
    } else if (text[k] == ')' && --depth < 0) {
      return "a ')' closes nothing at byte " + std::to_string(k);
    }
  }
  if (depth != 0) return std::to_string(depth) + " parentheses are left open";
  const std::string_view ending = group ? "\\n\")\r\n)" : ")\r\n'LOADED\r\n";
  if (text.size() < ending.size() || text.substr(text.size() - ending.size()) != ending)
    return "the file does not end as the template does";

  auto lines = SplitCrlf(text);
  // Body entries: from the name line (or VSPARAMLNS) to the closing line.
  const std::string_view open = group ? "    (VSPARAMLNS" : "   (\"Zmx_";
  const std::string_view close = group ? "    )" : "   )";
  const size_t want = group ? 38 : 37;
  int entries = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].substr(0, open.size()) != open) continue;
    size_t e = k + 1;
    while (e < lines.size() && lines[e] != close) ++e;
    if (e - k + 1 != want) return "body entry " + std::to_string(entries + 1) + " has " + std::to_string(e - k + 1) +
                                  " lines, not " + std::to_string(want);
    ++entries;
    k = e;
  }
  if (entries != bodies) return std::to_string(entries) + " body entries for " + std::to_string(bodies) + " bodies";

  // Glass rows: a quoted name, then one index per wavelength.
  bool inGlasses = false;
  int rows = 0;
  for (std::string_view l : lines) {
    if (l.find(group ? "(SETQ VSGLASSES" : "vsglasses") != std::string_view::npos) inGlasses = true;
    if (!inGlasses) continue;
    size_t q = l.find("(\"");
    if (q == std::string_view::npos) {
      if (rows > 0) break;  // the rows end at the first line without one
      continue;
    }
    size_t e = StringEnd(l, q + 1);
    if (e == std::string_view::npos) return "a glass row's name is not closed";
    std::string_view rest = l.substr(e + 1);
    if (rest.empty() || rest.back() != ')') return "a glass row does not end in ')'";
    rest.remove_suffix(1);
    int values = 0;
    for (size_t p = 0; p < rest.size();) {
      while (p < rest.size() && rest[p] == ' ') ++p;
      if (p < rest.size()) ++values;
      while (p < rest.size() && rest[p] != ' ') ++p;
    }
    if (values != waves)
      return "glass row " + std::string(l.substr(q, e - q + 1)) + " has " + std::to_string(values) + " indices for " +
             std::to_string(waves) + " wavelengths";
    ++rows;
  }
  if (waves > 0 && rows < 3) return "fewer than the three fixed glass rows";
  return "";
}

}  // namespace zmx::test

#include "app/window/TextFit.h"

#include <algorithm>

namespace zmx {

namespace {

// The length of the UTF-8 character that begins with byte c.
size_t CharLength(unsigned char c) { return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1; }

// Breaks a word wider than width: the longest head that fits, ending after
// a separator or hyphen where one is in it; at least one character.
size_t HeadOfWord(const std::string& word, int width, const TMeasure& measure) {
  size_t fits = 0, soft = 0;
  for (size_t i = 0; i < word.size();) {
    const size_t next = i + CharLength(static_cast<unsigned char>(word[i]));
    if (measure(word.substr(0, next)) > width) break;
    if (word[i] == '/' || word[i] == '\\' || word[i] == '-') soft = next;
    fits = next;
    i = next;
  }
  if (fits == 0) return std::min(word.size(), CharLength(static_cast<unsigned char>(word[0])));
  return soft > 0 && fits < word.size() ? soft : fits;
}

}  // namespace

std::vector<std::string> WrapWords(const std::string& text, int width, const TMeasure& measure) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (true) {
    const size_t end = text.find('\n', from);
    const std::string para = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    std::string line;
    size_t at = 0;
    bool any = false;
    while (at <= para.size()) {
      size_t blank = para.find(' ', at);
      if (blank == std::string::npos) blank = para.size();
      std::string word = para.substr(at, blank - at);
      at = blank + 1;
      if (word.empty()) {
        if (at > para.size()) break;
        continue;
      }
      const std::string joined = line.empty() ? word : line + " " + word;
      if (measure(joined) <= width) {
        line = joined;
        continue;
      }
      if (!line.empty()) {
        lines.push_back(line);
        any = true;
        line.clear();
      }
      // A word wider than a whole line goes in pieces.
      while (measure(word) > width && word.size() > 1) {
        const size_t head = HeadOfWord(word, width, measure);
        if (head >= word.size()) break;
        lines.push_back(word.substr(0, head));
        any = true;
        word.erase(0, head);
      }
      line = word;
    }
    if (!line.empty() || !any) lines.push_back(line);
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return lines;
}

std::string FitText(const std::string& text, int width, int maxLines, const TMeasure& measure, bool* cut) {
  std::vector<std::string> lines = WrapWords(text, width, measure);
  *cut = false;
  if (maxLines < 1) maxLines = 1;
  if (int(lines.size()) > maxLines) {
    *cut = true;
    lines.resize(size_t(maxLines));
  }
  std::string& last = lines.back();
  if (*cut || measure(last) > width) {
    *cut = true;
    const std::string dots = "\xE2\x80\xA6";  // …
    // The longest head of the last line that fits with the dots, on a character's end.
    std::string head = last;
    while (!head.empty() && measure(head + dots) > width) {
      size_t k = head.size() - 1;
      while (k > 0 && (static_cast<unsigned char>(head[k]) & 0xC0) == 0x80) --k;
      head.erase(k);
    }
    while (!head.empty() && head.back() == ' ') head.pop_back();
    last = head + dots;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

}  // namespace zmx

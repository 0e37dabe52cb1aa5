/*
 * Renders a subset of roff as plain text in one pass over the lines. Text lines and font requests
 * gather words into a pending paragraph, which the next break writes out as a single line; a
 * heading or tag goes straight to the output, so it has to come after that break. Three flags
 * carry over from line to line: whether the next text is a tag, whether the paragraph is indented,
 * and whether a heading still awaits its text.
 */
#include "app/window/Manual.h"

#include <vector>

namespace zmx {

namespace {

// The text of a roff line: escapes resolved, font changes dropped.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash that ends the line has nothing to escape and is copied as it stands.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'f') {
      if (i + 1 < s.size()) ++i;  // \fB, \fI, \fR, \fP
    } else if (c == '-' || c == '\\' || c == 'e') {
      out += c == '-' ? '-' : '\\';
    } else if (c == '&') {
    } else if (c == ' ') {
      out += ' ';
    } else if (c == '(' && i + 2 < s.size()) {
      const std::string name = s.substr(i + 1, 2);
      // Leaves i on the name's second letter, since the loop steps once more; a name other than
      // aq, em or en yields nothing.
      i += 2;
      out += name == "aq" ? "'" : name == "em" ? "\xE2\x80\x94" : name == "en" ? "\xE2\x80\x93" : "";
    } else {
      out += c;
    }
  }
  return out;
}

// The arguments of a request line, quotes honoured.
std::vector<std::string> Arguments(const std::string& line) {
  std::vector<std::string> args;
  size_t i = line.find_first_of(" \t");
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string a;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) a += line[i];
      // Passes the closing quote; where there is none, i ends beyond the size and the outer test
      // stops the loop. An empty pair of quotes still counts as an argument.
      ++i;
    } else {
      for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; ++i) a += line[i];
    }
    args.push_back(Unescape(a));
  }
  return args;
}

}  // namespace

std::string ManualText(const std::string& roff) {
  std::string out, para;
  bool tagNext = false, indented = false, headed = false;
  auto flush = [&] {
    if (para.empty()) return;
    out += (indented ? "    " : "") + para + "\n";
    para.clear();
  };
  auto breakPara = [&](bool indent) {
    // Flushed before indented changes, so that the finished paragraph keeps its own indent.
    flush();
    // One blank line between paragraphs; none right under a heading.
    if (!headed && !out.empty() && out.back() == '\n' && !(out.size() >= 2 && out[out.size() - 2] == '\n')) out += "\n";
    indented = indent;
  };
  auto add = [&](const std::string& text) {
    if (text.empty()) return;
    headed = false;
    // The first text after .TP is the tag: it gets its own line at once, and what follows is
    // gathered as the indented body.
    if (tagNext) {
      out += text + "\n";
      tagNext = false;
      headed = false;
      indented = true;
      return;
    }
    para += (para.empty() ? "" : " ") + text;
  };
  size_t from = 0;
  bool inMacro = false;
  while (from < roff.size()) {
    size_t end = roff.find('\n', from);
    if (end == std::string::npos) end = roff.size();
    std::string line = roff.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (inMacro) {
      // A macro's body is dropped up to a line that is exactly two dots; its requests would
      // otherwise act on the page.
      inMacro = line != "..";
      continue;
    }
    if (line.empty()) {
      breakPara(false);
      continue;
    }
    if (line[0] != '.' && line[0] != '\'') {
      add(Unescape(line));
      continue;
    }
    if (line.compare(0, 3, ".\\\"") == 0 || line.compare(0, 3, "'\\\"") == 0) continue;
    // The name between the dot and the first blank: in ".SH NAME" the blank is at 3, so two
    // characters from 1 give SH.
    const std::string request = line.substr(1, line.find_first_of(" \t") == std::string::npos
                                                    ? std::string::npos
                                                    : line.find_first_of(" \t") - 1);
    const std::vector<std::string> args = Arguments(line);
    if (request == "de") {
      inMacro = true;
    } else if (request == "SH" || request == "SS") {
      breakPara(false);
      std::string heading;
      for (const std::string& a : args) heading += (heading.empty() ? "" : " ") + a;
      out += heading + "\n";
      headed = true;
      continue;
    } else if (request == "PP" || request == "LP" || request == "P") {
      breakPara(false);
    } else if (request == "IP") {
      breakPara(true);
      if (!args.empty() && !args[0].empty()) out += args[0] + "\n";
    } else if (request == "TP") {
      breakPara(false);
      tagNext = true;
    } else if (request == "BUTTON" || request == "WORDS") {
      // The page's own tagged paragraphs: a button's Russian caption and
      // its meaning, or a message of the window.
      breakPara(false);
      std::string tag = args.empty() ? "" : args[0];
      if (request == "BUTTON" && args.size() > 1) tag += " (" + args[1] + ")";
      out += tag + "\n";
      indented = true;
      headed = false;
    } else if (request == "B" || request == "I" || request == "SM") {
      std::string t;
      for (const std::string& a : args) t += (t.empty() ? "" : " ") + a;
      add(t);
    } else if (request == "BR" || request == "RB" || request == "IR" || request == "RI" || request == "BI" ||
               request == "IB") {
      std::string t;
      // Alternating fonts join without blanks: .BR man (1) gives man(1), where .B man (1) gives
      // man (1).
      for (const std::string& a : args) t += a;
      add(t);
    }
    // Other requests (.TH, .RS, .RE, .ie, .el, ...) carry no words of their own.
  }
  // No break follows the last paragraph, so it is written here.
  flush();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out + "\n";
}

std::string WindowManualText() { return ManualText(kWindowManualPage); }

}  // namespace zmx

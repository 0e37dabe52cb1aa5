// What the command line's lines and JSON say: the run's language, counts,
// names made printable, results and reasons in words, the JSON's shared
// parts, the nearest names for "did you mean".
#include "app/cli/CliCommon.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/CText.h"
#include "base/FsPath.h"
#include "base/PathUtil.h"
#include "base/SysServices.h"
#ifndef _WIN32
#include "base/WineRegistry.h"
#endif
#include "zmxwrk/Words.h"
#include "zmxwrk/Codec.h"
#include "zmxwrk/Startup.h"
#include "zmxwrk/materials/CoefFile.h"
#include "zmxwrk/archives/LensInput.h"

namespace zmx::cli {


namespace {
Language g_language = Language::English;
}  // namespace

Language MessageLanguage() { return g_language; }
void SetMessageLanguage(Language language) { g_language = language; }

const char* Say(const char* english, const char* russian) {
  return g_language == Language::Russian ? russian : english;
}

std::string Counted(long n, const char* one, const char* many) {
  if (MessageLanguage() == Language::Russian) return std::to_string(n);
  return std::to_string(n) + " " + (n == 1 || n == -1 ? one : many);
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string text;
  auto next = args.begin();
  for (size_t p = 0; p < pattern.size(); ++p) {
    if (pattern.compare(p, 2, "{}") == 0 && next != args.end()) {
      text += *next++;
      ++p;
    } else {
      text += pattern[p];
    }
  }
  return text;
}

// The table is the core's, which the window words its reasons with too.
std::string SystemWords(const std::string& english) { return SystemReasonWords(english, g_language); }

Json BestConicJson(const TConicFit& f) {
  return {{"curvature", f.curvature}, {"conic", f.conic}, {"departure", f.departure}};
}

Json DroppedJson(const std::vector<TDropReason>& dropped) {
  Json a = Json::Array();
  for (const TDropReason& d : dropped) {
    Json entry = {{"code", d.code},
                  {"codeText", ResultMeaning(TResult{ResultSource::Lens, d.code})},
                  {"line", d.line},
                  {"text", Cp1251ToUtf8(d.text)},
                  {"design", d.design},
                  {"name", Cp1251ToUtf8(d.name)}};
    if (d.bestConic.departure >= 0)
      entry.Set("asphereDeparture", d.asphereDeparture).Set("bestConic", BestConicJson(d.bestConic));
    // Every blocker, the reason above first (info reads a refused design to its end).
    Json blockers = Json::Array();
    for (const TBlocker& b : d.blockers) {
      Json one = {{"code", b.code}, {"codeText", ResultMeaning(TResult{ResultSource::Lens, b.code})}, {"line", b.line}, {"text", Cp1251ToUtf8(b.text)}};
      if (b.bestConic.departure >= 0)
        one.Set("asphereDeparture", b.asphereDeparture).Set("bestConic", BestConicJson(b.bestConic));
      blockers.Push(std::move(one));
    }
    entry.Set("blockers", blockers);
    a.Push(std::move(entry));
  }
  return a;
}

Json JsonHead(const std::string& input) {
  Json j = {{"schema", kJsonSchema}};
  if (!input.empty()) SetPath(j, "file", AbsolutePath(input));
  return j;
}

void SetPath(Json& j, const std::string& key, const std::string& path) {
  j.Set(key, path);
  if (IsWellFormedUtf8(path)) return;
  // JSON text is Unicode: a name of other bytes keeps them here, two hexadecimal digits each.
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : path) hex += std::string(1, kHex[c >> 4]) + kHex[c & 15];
  j.Set(key + "Bytes", hex);
}

std::string ResultMeaning(const TResult& r) { return r.Failed() ? r.Describe(Language::English) : ""; }

int JsonResultCode(const TResult& r) { return r.FromContainer() && r.Failed() ? -100 + r.status : r.status; }

std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A byte that is no part of a UTF-8 character (a file name of another
    // code page) is escaped as a control character is.
    if (c >= 0x80) {
      const size_t n = Utf8Length(text, i);
      if (n == 0) {
        out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
      } else {
        out.append(text, i, n);
        i += n - 1;
      }
      continue;
    }
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    // A backslash is escaped so that the escapes stay unambiguous, except
    // where it is the separator (Windows names hold no control characters).
    else if (c == '\\' && kNativeSeparator != '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    else out += char(c);
  }
  return out;
}

std::string WindowsPathText(const std::string& path) {
  // As Printable, but a Windows path's separators stay single.
  std::string t = Printable(path);
  for (size_t k = t.find("\\\\"); k != std::string::npos; k = t.find("\\\\", k + 1)) t.erase(k, 1);
  return t;
}

std::string ResultText(int result, const std::string& file) {
  return ResultText(TResult{ResultSource::Lens, result}, file);
}

std::string ResultText(const TResult& r, const std::string& file) {
  if (r.FromContainer() && r.Failed()) {
    TResult shown = r;
    shown.detail = Printable(r.detail);  // escaped as every name zmxconv shows
    shown.detailRu = Printable(r.detailRu);
    return NamedResultText(shown, MessageLanguage());
  }
  const std::string meaning = r.Failed() ? r.Describe(MessageLanguage()) : "";
  std::string text = std::to_string(r.status) + (meaning.empty() ? std::string() : " " + meaning);
  if (r.source == ResultSource::Lens && r.status == int(ZmxResult::CannotOpen) && !file.empty())
    text += ": " + SystemWords(Sys().ReadErrorCause(file));
  if (!r.detail.empty()) text += ": " + Printable(r.detail);
  return text;
}

std::string WhyNotWritten(const TResult& saved) { return saved.detail.empty() ? saved.Describe() : saved.detail; }

std::string WhyNotWrittenWords(const TResult& saved) {
  return saved.detail.empty() ? saved.Describe(MessageLanguage()) : SystemWords(saved.detail);
}

size_t EditDistanceNoCase(std::string_view a, std::string_view b) {
  // Insertions, deletions, substitutions and swaps of two neighbours (SK61
  // for SK16), each one edit; rows i - 2, i - 1 and i of the table.
  std::vector<size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) last[j] = j;
  auto same = [&](size_t i, size_t j) { return AsciiUpper(a[i]) == AsciiUpper(b[j]); };
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same(i - 1, j - 1) ? 0 : 1)});
      if (i > 1 && j > 1 && same(i - 1, j - 2) && same(i - 2, j - 1)) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    before.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

std::vector<std::string> NearestNames(std::string_view word, const std::vector<std::string>& names, size_t limit,
                                      size_t most) {
  size_t best = limit;
  std::vector<std::string> near;
  for (const std::string& n : names) {
    size_t d = EditDistanceNoCase(word, n);
    if (d > best) continue;
    if (d < best) best = d, near.clear();
    bool seen = false;
    for (const std::string& m : near) seen = seen || EqualsNoCase(m, n);
    if (!seen && near.size() < most) near.push_back(n);
  }
  return near;
}

std::string DesignText(int design, const std::string& name) {
  return Say("design ", "Дизайн ") + std::to_string(design) +
         (name.empty() ? "" : Fill(Say(" '{}'", " «{}»"), {Printable(Cp1251ToUtf8(name))}));
}

std::string DesignReasonText(const TDropReason& d) { return DesignText(d.design, d.name) + ": " + ReasonText(d); }

std::string ReasonText(const TDropReason& d) {
  TBlocker b;
  b.code = d.code, b.line = d.line, b.text = d.text, b.textRu = d.textRu;
  return ReasonText(b);
}

std::string ReasonText(const TBlocker& b) {
  const std::string& text = MessageLanguage() == Language::Russian && !b.textRu.empty() ? b.textRu : b.text;
  return Say("line ", "строка ") + std::to_string(b.line) + ": " + Printable(Cp1251ToUtf8(text)) + " (" +
         ResultText(b.code) + ")";
}

}  // namespace zmx::cli

#include "base/WineRegistry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "base/CText.h"
#include "base/SysServices.h"

namespace zmx {

std::string WinePrefix() {
  if (std::string p = EnvironmentValue("WINEPREFIX"); !p.empty()) return p;
  if (std::string h = EnvironmentValue("HOME"); !h.empty()) return h + "/.wine";
  return {};
}

namespace {

bool Exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// The entry of folder whose name equals name ignoring ASCII case; the first
// in byte order when several do, so the choice does not depend on readdir.
std::string MatchNoCase(const std::string& folder, const std::string& name) {
  std::vector<std::string> hits;
  if (DIR* d = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(d))
      if (EqualsNoCase(e->d_name, name)) hits.emplace_back(e->d_name);
    closedir(d);
  }
  if (hits.empty()) return name;
  return *std::min_element(hits.begin(), hits.end());
}

// UTF-16 code units, one at a time, to UTF-8; a lone surrogate becomes
// U+FFFD. Streamed, since the registry's megabytes of key names go through it.
class TUtf16Decoder {
 public:
  void Put(uint32_t u) {
    if (high_) {
      const uint32_t high = high_;
      high_ = 0;
      if (u >= 0xDC00 && u < 0xE000) return AppendUtf8(out_, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
      AppendUtf8(out_, 0xFFFD);
    }
    if (u >= 0xD800 && u < 0xDC00) high_ = u;
    else if (u >= 0xDC00 && u < 0xE000) AppendUtf8(out_, 0xFFFD);
    else if (u < 0x80) out_ += char(u);
    else AppendUtf8(out_, u);
  }
  std::string Take() {
    if (high_) AppendUtf8(out_, 0xFFFD), high_ = 0;
    return std::move(out_);
  }

 private:
  std::string out_;
  uint32_t high_ = 0;  // a high surrogate waiting for its low one
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes the escapes of Wine's registry text up to the closing character
// (a '"' of a string, a ']' of a key name); pos ends on it, or at the end
// of s when it is missing (closed false).
std::string Unescape(std::string_view s, size_t& pos, char closing, bool& closed) {
  TUtf16Decoder out;
  closed = false;
  while (pos < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c == static_cast<unsigned char>(closing)) {
      closed = true;
      break;
    }
    ++pos;
    if (c != '\\' || pos >= s.size()) {
      out.Put(c);  // the files are ASCII; anything else is kept as Latin-1
      continue;
    }
    char e = s[pos++];
    switch (e) {
      case 'a': out.Put('\a'); break;
      case 'b': out.Put('\b'); break;
      case 'e': out.Put(0x1B); break;
      case 'f': out.Put('\f'); break;
      case 'n': out.Put('\n'); break;
      case 'r': out.Put('\r'); break;
      case 't': out.Put('\t'); break;
      case 'v': out.Put('\v'); break;
      case 'x': {
        uint32_t v = 0;
        int n = 0;
        while (n < 4 && pos < s.size() && HexDigit(s[pos]) >= 0) v = v * 16 + uint32_t(HexDigit(s[pos++])), ++n;
        out.Put(n ? v : 'x');
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          uint32_t v = uint32_t(e - '0');
          for (int n = 1; n < 3 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++n) v = v * 8 + uint32_t(s[pos++] - '0');
          out.Put(v);
        } else {
          out.Put(static_cast<unsigned char>(e));
        }
    }
  }
  return out.Take();
}

// The text after "hex(1):" or "hex(2):": UTF-16 LE bytes as hex pairs, the
// lines joined where they end in '\'. Nothing when a pair is malformed.
std::optional<std::string> HexString(std::string_view t, size_t pos) {
  std::vector<uint8_t> bytes;
  while (pos < t.size()) {
    char c = t[pos];
    if (c == '\n') break;
    if (c == '\\') {  // continuation: skip to the next line's first digit
      size_t eol = t.find('\n', pos);
      if (eol == std::string_view::npos) break;
      pos = eol + 1;
      while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) ++pos;
      continue;
    }
    if (c == ',' || c == ' ' || c == '\r') {
      ++pos;
      continue;
    }
    if (pos + 1 >= t.size() || HexDigit(c) < 0 || HexDigit(t[pos + 1]) < 0) return std::nullopt;
    bytes.push_back(uint8_t(HexDigit(c) * 16 + HexDigit(t[pos + 1])));
    pos += 2;
  }
  size_t n = bytes.size() / 2;
  while (n > 0 && bytes[2 * n - 2] == 0 && bytes[2 * n - 1] == 0) --n;  // the stored terminator
  TUtf16Decoder text;
  for (size_t i = 0; i < n; ++i) text.Put(bytes[2 * i] | uint32_t(bytes[2 * i + 1]) << 8);
  return text.Take();
}

}  // namespace

std::string WinePathToNative(const std::string& path) {
  if (path.size() < 2 || path[1] != ':') return path;
  char d = path[0];
  if (!((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z'))) return path;
  std::string prefix = WinePrefix();
  if (prefix.empty()) return path;
  std::string out = prefix + "/dosdevices/" + char(d | 0x20) + ":";
  // Through the drive's link, so that folders show as the user knows them
  // (~/.wine/drive_c/...); "z:" is the root itself.
  if (char* real = realpath(out.c_str(), nullptr)) {
    out = std::string(real) == "/" ? std::string() : std::string(real);
    std::free(real);
  }
  std::string rest = path.substr(2);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  if (!rest.empty() && rest[0] != '/') rest.insert(0, 1, '/');
  if (rest.empty()) rest = "/";
  if (Exists(out + rest)) return out + rest;
  // Component by component, each looked up ignoring case where it is not
  // there as written.
  size_t pos = 0;
  bool trailing = !rest.empty() && rest.back() == '/';
  while (pos < rest.size()) {
    size_t slash = rest.find('/', pos);
    if (slash == std::string::npos) slash = rest.size();
    std::string part = rest.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    std::string exact = out + "/" + part;
    out = Exists(exact) || part == ".." ? exact : out + "/" + MatchNoCase(out.empty() ? "/" : out, part);
  }
  if (trailing || out.empty()) out += '/';
  return out;
}

std::string NativeToWinePath(const std::string& path) {
  std::string prefix = WinePrefix();
  char* real = realpath(path.c_str(), nullptr);
  if (prefix.empty() || !real) {
    std::free(real);
    return path;
  }
  const std::string file(real);
  std::free(real);
  // The drive whose folder holds the file most closely: drive_c before the
  // root that z: usually is.
  std::string best, bestRoot;
  const std::string devices = prefix + "/dosdevices";
  if (DIR* d = opendir(devices.c_str())) {
    while (struct dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() != 2 || name[1] != ':' || !std::isalpha(static_cast<unsigned char>(name[0]))) continue;
      char* target = realpath((devices + "/" + name).c_str(), nullptr);
      if (!target) continue;
      std::string root(target);
      std::free(target);
      if (root != "/" && !root.empty()) root += '/';
      const bool inside = file.compare(0, root.size(), root) == 0 || file + "/" == root;
      if (inside && root.size() > bestRoot.size()) best = name, bestRoot = root;
    }
    closedir(d);
  }
  if (best.empty()) return path;
  std::string rest = file.size() >= bestRoot.size() ? file.substr(bestRoot.size()) : std::string();
  std::replace(rest.begin(), rest.end(), '/', '\\');
  return std::string(1, char(std::toupper(static_cast<unsigned char>(best[0])))) + ":\\" + rest;
}

TRegLookup LookUpRegText(std::string_view t, std::string_view key, std::string_view value) {
  TRegLookup r;
  bool inKey = false;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t eol = t.find('\n', pos);
    if (eol == std::string_view::npos) eol = t.size();
    std::string_view line = t.substr(pos, eol - pos);
    const size_t lineStart = pos;
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    bool closed = false;
    if (line[0] == '[') {
      size_t p = 1;
      std::string name = Unescape(line, p, ']', closed);
      inKey = closed && EqualsNoCase(name, key);
      // A key written only through its subkeys exists too.
      if (closed && (inKey || (name.size() > key.size() && name[key.size()] == '\\' &&
                               EqualsNoCase(std::string_view(name).substr(0, key.size()), key))))
        r.keyFound = true;
      continue;
    }
    if (!inKey || r.value) continue;
    std::string vname;
    size_t p = 0;
    if (line[0] == '@') {
      p = 1;
    } else if (line[0] == '"') {
      p = 1;
      vname = Unescape(line, p, '"', closed);
      if (!closed) continue;
      ++p;
    } else {
      continue;
    }
    if (!EqualsNoCase(vname, value) || p >= line.size() || line[p] != '=') continue;
    ++p;
    std::string_view rest = line.substr(p);
    if (StartsWithNoCase(rest, "hex(1):") || StartsWithNoCase(rest, "hex(2):")) {
      r.value = HexString(t, lineStart + p + 7);
      continue;
    }
    if (StartsWithNoCase(rest, "str(2):")) p += 7;  // REG_EXPAND_SZ
    else if (StartsWithNoCase(rest, "str:")) p += 4;  // REG_SZ
    if (p >= line.size() || line[p] != '"') continue;  // another type: no string
    ++p;
    std::string v = Unescape(line, p, '"', closed);
    if (closed) r.value = std::move(v);
  }
  return r;
}

}  // namespace zmx

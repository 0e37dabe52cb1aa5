/*
 * Recognizes and unpacks two little-endian container formats, a multi-file archive and a binary
 * lens catalog, and writes the catalog back. KindOfBytes picks the format from the first four
 * bytes. ReadArchive walks header after header, turns each name into UTF-8, checks it, and passes
 * compressed members to DecodeLzw. ReadLensCatalog does the same for lens records, whose text is
 * masked with a key computed from two numbers of the same record. Both readers collect into a
 * local list and hand it over only when the whole input was accepted, so a refusal leaves the
 * caller's list empty.
 */
#include "zmxwrk/archives/VendorFiles.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "base/CText.h"
#include "zmxwrk/Result.h"

namespace zmx {

namespace {

// Does no bounds check: the caller makes sure that at + 4 bytes exist. The cast through uint8_t
// keeps a byte of 0x80 or more from being sign-extended into the higher bits.
uint32_t U32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint64_t U64(std::string_view b, size_t at) { return uint64_t(U32(b, at)) | uint64_t(U32(b, at + 4)) << 32; }
double F64(std::string_view b, size_t at) {
  uint64_t u = U64(b, at);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}
void PutU32(std::string& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b += char((v >> (8 * k)) & 0xFF);
}
// Writes the raw bits, low half first, so F64 gets back exactly the same double; the lens key
// depends on that.
void PutF64(std::string& b, double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  PutU32(b, uint32_t(u));
  PutU32(b, uint32_t(u >> 32));
}

// The number of bits needed to write n: 0 for 0, 8 for 255, 9 for 256.
int BitLength(uint64_t n) {
  int b = 0;
  while (n) ++b, n >>= 1;
  return b;
}

// A UTF-16LE name field ended by a NUL code unit, as UTF-8; false when it
// has no NUL or is no UTF-16.
bool Utf16Name(std::string_view field, std::string& name) {
  name.clear();
  for (size_t k = 0; k + 1 < field.size(); k += 2) {
    uint32_t u = uint8_t(field[k]) | uint32_t(uint8_t(field[k + 1])) << 8;
    if (u == 0) return true;
    // A low surrogate with no high one before it.
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 3 >= field.size()) return false;
      uint32_t lo = uint8_t(field[k + 2]) | uint32_t(uint8_t(field[k + 3])) << 8;
      if (lo < 0xDC00 || lo > 0xDFFF) return false;
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      // Skips the low half; the loop's own step skips the high one.
      k += 2;
    }
    AppendUtf8(name, u);
  }
  return false;
}

// An 8-bit name field ended by NUL: ASCII and the Latin-1 letters of the
// writer's code page; C1 bytes (where code pages differ) are refused.
bool ByteName(std::string_view field, std::string& name) {
  name.clear();
  for (char c : field) {
    uint8_t u = uint8_t(c);
    if (u == 0) return true;
    if (u >= 0x80 && u < 0xA0) return false;
    // From 0xA0 up a Latin-1 byte equals its code point, so 0xE9 goes out as the two bytes C3 A9.
    AppendUtf8(name, u);
  }
  return false;
}

}  // namespace

const char* VendorResultText(int result) { return Describe(ResultSource::Archive, result); }

VendorKind KindOfBytes(std::string_view b) {
  if (b.size() < 4) return VendorKind::Text;
  // The numbers cannot be mistaken for ASCII text: 1001 is stored as E9 03 00 00, and its zero
  // bytes do not occur there.
  uint32_t v = U32(b, 0);
  if (v == 1001) return VendorKind::BinaryCatalog;
  if (v == 1002 || v == 1004) return VendorKind::Archive;
  return VendorKind::Text;
}

// Rebuilds the dictionary from the codes alone: each code after the first adds the previous string
// plus the first byte of the current one. Returns a VendorResult as int.
int DecodeLzw(std::string_view in, uint64_t limit, std::string& out) {
  out.clear();
  // Entries as (prefix code, last byte, length); a string is written backwards.
  std::vector<uint32_t> prefix(256, UINT32_MAX), length(256, 1);
  std::vector<uint8_t> last(256);
  for (uint32_t k = 0; k < 256; ++k) last[k] = uint8_t(k);
  const uint64_t totalBits = uint64_t(in.size()) * 8;
  uint64_t bitPos = 0;
  int64_t prev = -1;
  while (true) {
    const uint64_t entries = prefix.size();
    // A code may equal entries, the string still being made, so the width must hold that number
    // too: 9 bits at 511 entries, 10 from 512 on.
    const int w = std::max(9, BitLength(entries));
    if (w > 24) return int(VendorResult::TooLarge);
    // Fewer bits than a code are the padding of the last byte, the normal end.
    if (totalBits - bitPos < uint64_t(w)) break;
    uint32_t c = 0;
    for (int k = 0; k < w; ++k, ++bitPos) c = (c << 1) | ((uint8_t(in[bitPos >> 3]) >> (7 - (bitPos & 7))) & 1);
    uint8_t first;
    size_t start = out.size();
    if (c < entries) {
      // The first code has no string before it, so it can only be a single byte.
      if (prev < 0 && c >= 256) return int(VendorResult::CorruptLzw);
      if (out.size() + length[c] > limit) return int(VendorResult::TooLarge);
      out.resize(out.size() + length[c]);
      // Follows the prefixes from the last byte to the first; single bytes have the prefix
      // UINT32_MAX, which ends the walk.
      for (uint32_t p = c, at = uint32_t(out.size()); p != UINT32_MAX; p = prefix[p]) out[--at] = char(last[p]);
      first = uint8_t(out[start]);
    } else if (c == entries && prev >= 0) {
      // The string of the code being made: prev and its own first byte.
      uint32_t n = length[size_t(prev)];
      // Happens as soon as a string repeats at once: "aaa" is coded as 97, 256, and 256 arrives
      // while there are just 256 entries. It stands for "a" plus its own first byte, "aa".
      if (out.size() + n + 1 > limit) return int(VendorResult::TooLarge);
      out.resize(out.size() + n);
      for (uint32_t p = uint32_t(prev), at = uint32_t(out.size()); p != UINT32_MAX; p = prefix[p]) out[--at] = char(last[p]);
      first = uint8_t(out[start]);
      out += char(first);
    } else {
      return int(VendorResult::CorruptLzw);
    }
    if (prev >= 0) {
      prefix.push_back(uint32_t(prev));
      last.push_back(first);
      length.push_back(length[size_t(prev)] + 1);
    }
    prev = c;  // in the KwKwK case entry c was just made
  }
  return int(VendorResult::Ok);
}

// Greedy: extends the current string while the dictionary knows it, then writes its code and
// starts again at the byte that did not fit. Empty input gives empty output.
std::string EncodeLzw(std::string_view in) {
  std::unordered_map<uint64_t, uint32_t> dict;  // (prefix << 8 | byte) -> code
  uint64_t entries = 256;
  std::string out;
  uint64_t acc = 0;
  int accBits = 0;
  size_t codesWritten = 0;
  auto put = [&](uint32_t code) {
    // The width the decoder will use for this code: entries it holds then.
    uint64_t decoderEntries = codesWritten < 2 ? 256 : 255 + codesWritten;
    // The decoder adds nothing after the first code, so codes one and two are read with 256
    // entries and the third with 257. The encoder's own count runs ahead of that and would widen
    // the codes too early.
    int w = std::max(9, BitLength(decoderEntries));
    acc = (acc << w) | code;
    accBits += w;
    while (accBits >= 8) {
      out += char((acc >> (accBits - 8)) & 0xFF);
      accBits -= 8;
    }
    // Keeps just the bits not yet written, fewer than 8, so acc has room for the next code.
    acc &= (uint64_t(1) << accBits) - 1;
    ++codesWritten;
  };
  if (in.empty()) return out;
  uint32_t cur = uint8_t(in[0]);
  for (size_t k = 1; k < in.size(); ++k) {
    uint8_t b = uint8_t(in[k]);
    auto it = dict.find(uint64_t(cur) << 8 | b);
    if (it != dict.end()) {
      cur = it->second;
      continue;
    }
    put(cur);
    dict.emplace(uint64_t(cur) << 8 | b, uint32_t(entries++));
    cur = b;
  }
  put(cur);
  // Even with no bits left a zero byte is added; at most 8 padding bits are fewer than the
  // narrowest code, so the decoder never takes them for one.
  out += char((acc << (8 - accBits)) & 0xFF);  // the last byte padded with zero bits (1 to 8 of them)
  return out;
}

// Accepts a plain file name without a path that Windows can create. Device names are refused with
// an extension too: "nul.txt" has the stem NUL, "com1.zmx" the stem COM1.
bool IsSafeFileName(std::string_view n) {
  if (n.empty() || n == "." || n == "..") return false;
  if (n.front() == ' ' || n.back() == ' ' || n.back() == '.') return false;
  for (char c : n)
    if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F || IsOneOf(c, "/\\:*?\"<>|")) return false;
  std::string stem = UpperAscii(n.substr(0, n.find('.')));
  for (const char* dev : {"CON", "PRN", "AUX", "NUL"})
    if (stem == dev) return false;
  if (stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' && stem[3] <= '9')
    return false;
  return true;
}

int ReadArchive(std::string_view bytes, std::vector<TArchiveMember>& members) {
  members.clear();
  std::vector<TArchiveMember> got;
  std::unordered_map<std::string, bool> names;
  auto refuse = [&](VendorResult r) { return int(r); };
  if (bytes.empty()) return refuse(VendorResult::Empty);
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes.size() - pos < 4) return refuse(VendorResult::Empty);
    const std::string_view e = bytes.substr(pos);
    const uint32_t version = U32(e, 0);
    if (version != 1002 && version != 1004) return refuse(VendorResult::UnknownVersion);
    // Both headers end with the name field: 0x30 + 600 = 0x288 and 0x20 + 300 = 0x14C.
    const size_t header = version == 1004 ? 0x288 : 0x14C;
    if (e.size() < header) return refuse(VendorResult::TruncatedHeader);
    TArchiveMember m;
    m.type = U32(e, 4);
    const uint32_t flag = U32(e, 8);
    if (flag > 1) return refuse(VendorResult::BadFlag);
    m.compressed = flag == 1;
    uint64_t stored, original = 0;
    bool named;
    if (version == 1004) {
      stored = U64(e, 0x10);
      original = U64(e, 0x18);
      m.time = U64(e, 0x20);
      named = Utf16Name(e.substr(0x30, 600), m.name);
    } else {
      stored = U32(e, 0x0C);
      m.time = U64(e, 0x10);
      named = ByteName(e.substr(0x20, 300), m.name);
    }
    // Compared by subtraction, which cannot wrap after the header check above, whereas adding a
    // 64-bit stored size to a position could.
    if (stored > e.size() - header) return refuse(VendorResult::SizeBeyondFile);
    if (!named) return refuse(VendorResult::BadName);
    // Done before the name checks, so that they judge the final name: "a.zmx.LZW" and "A.ZMX" in
    // one archive count as duplicates.
    if (m.name.size() > 4 && UpperAscii(m.name.substr(m.name.size() - 4)) == ".LZW") m.name.resize(m.name.size() - 4);
    if (!IsSafeFileName(m.name)) return refuse(VendorResult::BadName);
    if (!names.emplace(UpperAscii(m.name), true).second) return refuse(VendorResult::DuplicateName);
    const std::string_view data = e.substr(header, size_t(stored));
    if (m.compressed) {
      // Version 1002 does not record the unpacked size, so only the general limit applies there;
      // 1004 stops at the size its header gives.
      const uint64_t limit = version == 1004 ? std::min(original, kMemberLimit) : kMemberLimit;
      if (version == 1004 && original > kMemberLimit) return refuse(VendorResult::TooLarge);
      int r = DecodeLzw(data, limit, m.bytes);
      if (r == int(VendorResult::TooLarge) && version == 1004 && original <= kMemberLimit)
        return refuse(VendorResult::SizeMismatch);  // more than the header says
      if (r != 0) return r;
      if (version == 1004 && m.bytes.size() != original) return refuse(VendorResult::SizeMismatch);
    } else {
      if (version == 1004 && stored != original) return refuse(VendorResult::SizeMismatch);
      m.bytes.assign(data);
    }
    got.push_back(std::move(m));
    pos += header + size_t(stored);
  }
  members = std::move(got);
  return int(VendorResult::Ok);
}

double LensKeyBase(double efl, double enpd) {
  const double a = std::cos(6.0 * efl + 3.0 * enpd);
  return std::cos((655.0 * (M_PI / 180.0)) * a) + a;
}

// The key byte depends only on b and the position i, so a byte of text can be unmasked without the
// ones before it.
uint8_t LensKeyByte(double b, size_t i) {
  const double k = (13.2 * (b + std::sin(17.0 * double(i + 3)))) * double(i + 1);
  // Characters 4 to 6 of "%.8e", whatever the sign does to their place.
  char buf[40];
  // A minus sign shifts the digits: 1.23456789e+02 gives 456, and 456 % 256 = 200, while
  // -1.23456789e+02 gives 345, hence 89. Unlike printf, to_chars ignores the locale, which could
  // change the decimal point.
  auto r = std::to_chars(buf, buf + sizeof buf, k, std::chars_format::scientific, 8);
  if (r.ec != std::errc() || r.ptr - buf < 7) return 0;
  int v = 0;
  for (int p = 4; p <= 6; ++p) v = v * 10 + (IsDigit(buf[p]) ? buf[p] - '0' : 0);
  return uint8_t(v % 256);
}

// XOR undoes itself, so the same call masks and unmasks, provided efl and enpd are bit for bit the
// same.
std::string ApplyLensKey(std::string_view text, double efl, double enpd) {
  const double b = LensKeyBase(efl, enpd);
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) out[i] = char(uint8_t(out[i]) ^ LensKeyByte(b, i));
  return out;
}

// A record is a 0x90-byte header, with the name in its first 100 bytes, followed by length bytes
// of masked text. The name is kept in the bytes it was stored in, up to its NUL.
int ReadLensCatalog(std::string_view bytes, std::vector<TCatalogLens>& lenses) {
  lenses.clear();
  if (bytes.size() < 4 || U32(bytes, 0) != 1001) return int(VendorResult::UnknownVersion);
  std::vector<TCatalogLens> got;
  size_t pos = 4;
  while (pos < bytes.size()) {
    const std::string_view r = bytes.substr(pos);
    if (r.size() < 0x90) return int(VendorResult::TruncatedHeader);
    TCatalogLens l;
    std::string_view field = r.substr(0, 100);
    size_t nul = field.find('\0');
    if (nul == std::string_view::npos) return int(VendorResult::BadName);
    l.name.assign(field.substr(0, nul));
    if (l.name.empty()) return int(VendorResult::BadName);
    l.version = U32(r, 0x64);
    l.elements = U32(r, 0x68);
    l.shape = U32(r, 0x6C);
    l.aspheric = U32(r, 0x70);
    l.grin = U32(r, 0x74);
    l.toroidal = U32(r, 0x78);
    const uint32_t length = U32(r, 0x7C);
    l.efl = F64(r, 0x80);
    l.enpd = F64(r, 0x88);
    // Must come before substr, which would silently shorten the text instead of failing.
    if (length > r.size() - 0x90) return int(VendorResult::SizeBeyondFile);
    // The key goes through cos and sin, which give no usable number for an infinity or NaN.
    if (!std::isfinite(l.efl) || !std::isfinite(l.enpd)) return int(VendorResult::BadNumber);
    l.text = ApplyLensKey(r.substr(0x90, length), l.efl, l.enpd);
    // Also shows that the key fitted: a wrong one would hardly produce these five characters.
    if (l.text.compare(0, 5, "VERS ") != 0) return int(VendorResult::NotLensText);
    got.push_back(std::move(l));
    pos += 0x90 + length;
  }
  if (got.empty()) return int(VendorResult::NoDesign);
  lenses = std::move(got);
  return int(VendorResult::Ok);
}

// The inverse of ReadLensCatalog, with fields in the order of its offsets. An empty list gives the
// version number alone, which the reader refuses as NoDesign.
std::string WriteLensCatalog(const std::vector<TCatalogLens>& lenses) {
  std::string out;
  PutU32(out, 1001);
  for (const TCatalogLens& l : lenses) {
    // Cut to 99 bytes so that at least one NUL always ends the 100-byte field, as the reader
    // demands.
    std::string name = l.name.substr(0, 99);
    name.resize(100, '\0');
    out += name;
    for (uint32_t v : {l.version, l.elements, l.shape, l.aspheric, l.grin, l.toroidal, uint32_t(l.text.size())})
      PutU32(out, v);
    PutF64(out, l.efl);
    PutF64(out, l.enpd);
    out += ApplyLensKey(l.text, l.efl, l.enpd);
  }
  return out;
}

}  // namespace zmx

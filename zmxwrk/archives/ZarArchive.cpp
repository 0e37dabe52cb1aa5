#include "zmxwrk/archives/ZarArchive.h"

#include <algorithm>
#include <unordered_map>

#include "base/CText.h"
#include "zmxwrk/archives/LittleEndian.h"
#include "zmxwrk/archives/Lzw.h"

namespace zmx {

namespace {

using le::U32;
using le::U64;

// A UTF-16LE name field ended by a NUL code unit, as UTF-8; false when it
// has no NUL or is no UTF-16.
bool Utf16Name(std::string_view field, std::string& name) {
  name.clear();
  for (size_t k = 0; k + 1 < field.size(); k += 2) {
    uint32_t u = uint8_t(field[k]) | uint32_t(uint8_t(field[k + 1])) << 8;
    if (u == 0) return true;
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 3 >= field.size()) return false;
      uint32_t lo = uint8_t(field[k + 2]) | uint32_t(uint8_t(field[k + 3])) << 8;
      if (lo < 0xDC00 || lo > 0xDFFF) return false;
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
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
    AppendUtf8(name, u);
  }
  return false;
}

}  // namespace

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
    if (stored > e.size() - header) return refuse(VendorResult::SizeBeyondFile);
    if (!named) return refuse(VendorResult::BadName);
    if (m.name.size() > 4 && UpperAscii(m.name.substr(m.name.size() - 4)) == ".LZW") m.name.resize(m.name.size() - 4);
    if (!IsSafeFileName(m.name)) return refuse(VendorResult::BadName);
    if (!names.emplace(UpperAscii(m.name), true).second) return refuse(VendorResult::DuplicateName);
    const std::string_view data = e.substr(header, size_t(stored));
    if (m.compressed) {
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

}  // namespace zmx

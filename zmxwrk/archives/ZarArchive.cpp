#include "zmxwrk/archives/ZarArchive.h"

#include <algorithm>
#include <unordered_set>

#include "base/CText.h"
#include "zmxwrk/archives/LittleEndian.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/archives/Lzw.h"

namespace zmx {

namespace {

using le::U32;
using le::U64;

size_t HeaderSize(uint32_t version) { return version == 1004 ? 0x288 : 0x14C; }

TResult Refusal(VendorResult why, uint64_t at, const TWords& detail) {
  TResult r{ResultSource::Archive, int(why), 0, int64_t(at), detail.english};
  r.detailRu = detail.russian;
  return r;
}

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

TResult ListArchive(std::string_view bytes, std::vector<TArchiveMember>& members) {
  members.clear();
  std::vector<TArchiveMember> got;
  std::unordered_set<std::string> names;
  size_t pos = 0;  // where the entry being read begins
  auto refused = [&](VendorResult why, const TWords& detail = {}) { return Refusal(why, pos, detail); };
  if (bytes.empty()) return refused(VendorResult::Empty);
  uint64_t declared = 0;  // what the members decompress to, as far as their headers say
  while (pos < bytes.size()) {
    if (got.size() == kMemberCountLimit)
      return refused(VendorResult::TooLarge, TooManyMembersWords(kMemberCountLimit));
    if (bytes.size() - pos < 4) return refused(VendorResult::Empty);
    const std::string_view e = bytes.substr(pos);
    const uint32_t version = U32(e, 0);
    if (version != 1002 && version != 1004) return refused(VendorResult::UnknownVersion);
    const size_t header = HeaderSize(version);
    if (e.size() < header) return refused(VendorResult::TruncatedHeader);
    TArchiveMember m;
    m.version = version;
    m.at = pos;
    m.type = U32(e, 4);
    const uint32_t flag = U32(e, 8);
    if (flag > 1) return refused(VendorResult::BadFlag);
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
    if (stored > e.size() - header) return refused(VendorResult::SizeBeyondFile);
    if (!named) return refused(VendorResult::BadName);
    // ".LZW" alone leaves no name, which is refused below.
    if (m.name.size() >= 4 && UpperAscii(m.name.substr(m.name.size() - 4)) == ".LZW") m.name.resize(m.name.size() - 4);
    if (!IsSafeFileName(m.name)) return refused(VendorResult::BadName);
    if (!names.insert(UpperAscii(m.name)).second) return refused(VendorResult::DuplicateName, MemberWords(m.name));
    if (!m.compressed && version == 1004 && stored != original)
      return refused(VendorResult::SizeMismatch, MemberWords(m.name));
    m.stored = e.substr(header, size_t(stored));
    m.size = m.compressed ? original : stored;  // 0 for a compressed member of version 1002: not given
    if (m.size > kMemberLimit) return refused(VendorResult::TooLarge, MemberTooLargeWords(m.name, kMemberLimit));
    declared += m.size;
    if (declared > kArchiveLimit) return refused(VendorResult::TooLarge, ArchiveTooLargeWords(kArchiveLimit));
    got.push_back(std::move(m));
    pos += header + size_t(stored);
  }
  members = std::move(got);
  return {ResultSource::Archive, int(VendorResult::Ok)};
}

TResult DecodeMember(TArchiveMember& m, uint64_t& budget) {
  m.bytes.clear();
  const uint64_t cap = std::min(kMemberLimit, budget);
  // A member refused whole is told at the start of its entry.
  auto refused = [&](VendorResult why, const TWords& detail) {
    m.bytes.clear();
    return Refusal(why, m.at, detail);
  };
  auto tooLarge = [&] {
    return refused(VendorResult::TooLarge, cap < kMemberLimit ? ArchiveTooLargeWords(kArchiveLimit)
                                                          : MemberTooLargeWords(m.name, kMemberLimit));
  };
  if (!m.compressed) {
    if (m.stored.size() > cap) return tooLarge();
    m.bytes.assign(m.stored);
  } else {
    // Version 1004 says what comes out: no more is decoded than that.
    const bool sized = m.version == 1004;
    TResult r = DecodeLzw(m.stored, sized ? std::min(m.size, cap) : cap, m.bytes);
    if (r.status == int(VendorResult::TooLarge) && r.detail.empty()) {
      // Beyond what the header gives, or beyond the limits.
      if (sized && m.size <= cap) return refused(VendorResult::SizeMismatch, MemberWords(m.name));
      return tooLarge();
    }
    if (r.Failed()) {
      // A damaged code is told where it is in the archive.
      TResult damaged = refused(VendorResult(r.status), MemberWords(m.name, {r.detail, r.detailRu}));
      damaged.offset = r.offset + int64_t(m.at + HeaderSize(m.version));
      return damaged;
    }
    if (sized && m.bytes.size() != m.size) return refused(VendorResult::SizeMismatch, MemberWords(m.name));
  }
  budget -= m.bytes.size();
  return {ResultSource::Archive, int(VendorResult::Ok)};
}

TResult ReadArchive(std::string_view bytes, std::vector<TArchiveMember>& members) {
  std::vector<TArchiveMember> got;
  TResult r = ListArchive(bytes, got);
  members.clear();
  if (r.Failed()) return r;
  uint64_t budget = kArchiveLimit;
  for (TArchiveMember& m : got)
    if ((r = DecodeMember(m, budget)).Failed()) return r;
  members = std::move(got);
  return r;
}

}  // namespace zmx

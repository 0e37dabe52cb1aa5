/*
 * Splits a binary lens catalog into records and decodes each lens's text. ReadLensCatalog takes
 * efl and enpd from a record's header; ApplyLensKey reduces them to one base value and XORs each
 * character with the byte LensKeyByte derives from that base and the position. Records gather in a
 * local list, handed over only once the whole input has passed.
 */
#include "zmxwrk/archives/ZmfCatalog.h"

#include <charconv>
#include <cmath>

#include "base/CText.h"
#include "zmxwrk/archives/LittleEndian.h"

namespace zmx {

using le::F64;
using le::U32;

double LensKeyBase(double efl, double enpd) {
  const double a = std::cos(6.0 * efl + 3.0 * enpd);
  return std::cos((655.0 * (M_PI / 180.0)) * a) + a;
}

uint8_t LensKeyByte(double b, size_t i) {
  const double k = (13.2 * (b + std::sin(17.0 * double(i + 3)))) * double(i + 1);
  // Characters 4 to 6 of "%.8e", whatever the sign does to their place.
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, k, std::chars_format::scientific, 8);
  if (r.ec != std::errc() || r.ptr - buf < 7) return 0;
  int v = 0;
  // 1.23456789e+00 gives 456, so byte 200; its negative shifts one place and gives 345, so byte
  // 89.
  for (int p = 4; p <= 6; ++p) v = v * 10 + (IsDigit(buf[p]) ? buf[p] - '0' : 0);
  return uint8_t(v % 256);
}

std::string ApplyLensKey(std::string_view text, double efl, double enpd) {
  const double b = LensKeyBase(efl, enpd);
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) out[i] = char(uint8_t(out[i]) ^ LensKeyByte(b, i));
  return out;
}

TResult ReadLensCatalog(std::string_view bytes, std::vector<TCatalogLens>& lenses) {
  lenses.clear();
  auto refused = [](VendorResult why, size_t at) {
    return TResult{ResultSource::LensCatalog, int(why), 0, int64_t(at)};
  };
  if (bytes.size() < 4 || U32(bytes, 0) != 1001) return refused(VendorResult::UnknownVersion, 0);
  std::vector<TCatalogLens> got;
  size_t pos = 4;  // where the record being read begins
  while (pos < bytes.size()) {
    const std::string_view r = bytes.substr(pos);
    if (r.size() < 0x90) return refused(VendorResult::TruncatedHeader, pos);
    TCatalogLens l;
    l.at = pos;
    std::string_view field = r.substr(0, 100);
    size_t nul = field.find('\0');
    // The NUL must lie within the 100 bytes, so a name has at most 99.
    if (nul == std::string_view::npos) return refused(VendorResult::BadName, pos);
    l.name.assign(field.substr(0, nul));
    if (l.name.empty()) return refused(VendorResult::BadName, pos);
    l.version = U32(r, 0x64);
    l.elements = U32(r, 0x68);
    l.shape = U32(r, 0x6C);
    l.aspheric = U32(r, 0x70);
    l.grin = U32(r, 0x74);
    l.toroidal = U32(r, 0x78);
    const uint32_t length = U32(r, 0x7C);
    l.efl = F64(r, 0x80);
    l.enpd = F64(r, 0x88);
    // The header check above keeps this subtraction from wrapping: 200 bytes left allow at most 56
    // of text.
    if (length > r.size() - 0x90) return refused(VendorResult::SizeBeyondFile, pos);
    if (!std::isfinite(l.efl) || !std::isfinite(l.enpd)) return refused(VendorResult::BadNumber, pos);
    l.text = ApplyLensKey(r.substr(0x90, length), l.efl, l.enpd);
    // A text shorter than five characters, even an empty one, also compares unequal and is
    // refused.
    if (l.text.compare(0, 5, "VERS ") != 0) return refused(VendorResult::NotLensText, pos + 0x90);
    got.push_back(std::move(l));
    pos += 0x90 + length;
  }
  // Reached with nothing gathered when the input is just the 4-byte version.
  if (got.empty()) return refused(VendorResult::NoDesign, bytes.size());
  lenses = std::move(got);
  return {ResultSource::LensCatalog, int(VendorResult::Ok)};
}

}  // namespace zmx

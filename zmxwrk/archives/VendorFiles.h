// The containers lens vendors ship designs in: ZEMAX archives (.zar: the
// design with the catalogs it uses, mostly LZW-compressed) and binary lens
// catalogs (.zmf: many designs, each XOR-obfuscated). Pure functions of a
// byte buffer with explicit limits: a damaged or hostile file is refused
// whole, and nothing is produced from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zmx {

enum class VendorResult : int {
  Ok = 0,
  Empty = -1,            // no entry, or fewer than 4 bytes where one should start
  UnknownVersion = -2,   // not a ZAR entry (1002, 1004) or a lens catalog (1001)
  TruncatedHeader = -3,  // fewer bytes than a header
  SizeBeyondFile = -4,   // a stored size or text length beyond the bytes left
  BadFlag = -5,          // a compressed flag neither 0 nor 1
  BadName = -6,          // no NUL, bad UTF-16 or code page, or a name no file may have
  DuplicateName = -7,    // two members (or lenses) of one name, ignoring case
  CorruptLzw = -8,       // a code beyond the dictionary
  SizeMismatch = -9,     // decompressed or stored size other than the header says
  TooLarge = -10,        // beyond the reader's limit
  NoDesign = -11,        // an archive without a lens design, a catalog without a lens
  NotLensText = -12,     // a decoded lens text that does not begin "VERS "
  BadNumber = -13,       // a lens's EFL or entrance pupil is not finite
};
// What a VendorResult means, in words.
const char* VendorResultText(int result);

// How a file's first bytes say what it is.
enum class VendorKind { Text, Archive, BinaryCatalog };
VendorKind KindOfBytes(std::string_view bytes);

// The most one member may decompress to.
inline constexpr uint64_t kMemberLimit = uint64_t(1) << 30;

// The LZW of ZEMAX archives: codes MSB first from 9 bits wide, no reserved
// codes, no reset. At most limit bytes come out.
int DecodeLzw(std::string_view in, uint64_t limit, std::string& out);
// The inverse, for tests and tools.
std::string EncodeLzw(std::string_view in);

struct TArchiveMember {
  std::string name;  // UTF-8, without the ".LZW" of a compressed member
  uint32_t type = 0;
  bool compressed = false;
  uint64_t time = 0;  // Windows FILETIME
  std::string bytes;  // decompressed
};

// A name a file may have in any folder: not empty, no separators, no
// control or reserved characters, no device name, no dot or blank at the end.
bool IsSafeFileName(std::string_view name);

// Every member of an archive, in order; Ok or a negative VendorResult (members then empty).
int ReadArchive(std::string_view bytes, std::vector<TArchiveMember>& members);

struct TCatalogLens {
  std::string name;  // the part number (8-bit, as stored)
  uint32_t version = 0, elements = 0, shape = 0, aspheric = 0, grin = 0, toroidal = 0;
  double efl = 0, enpd = 0;
  std::string text;  // the decoded ZMX text
};

// The key byte of text position i for a lens whose b (from efl and enpd) is given.
uint8_t LensKeyByte(double b, size_t i);
double LensKeyBase(double efl, double enpd);
// XOR with the lens's key stream: decodes what is stored, encodes what is not.
std::string ApplyLensKey(std::string_view text, double efl, double enpd);

// Every lens of a binary lens catalog, in order; Ok or a negative VendorResult.
int ReadLensCatalog(std::string_view bytes, std::vector<TCatalogLens>& lenses);
// The catalog's bytes for lenses (tests and tools).
std::string WriteLensCatalog(const std::vector<TCatalogLens>& lenses);

}  // namespace zmx

// ZEMAX archives (.zar): the design with the catalogs and other files it
// uses, as entries placed end to end, each a header (version 1002 or 1004)
// and its bytes, mostly LZW-compressed. A damaged or hostile archive is
// refused whole, and nothing is produced from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/archives/VendorResult.h"

namespace zmx {

// The most one member may decompress to.
inline constexpr uint64_t kMemberLimit = uint64_t(1) << 30;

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

}  // namespace zmx

// ZEMAX archives (.zar): the design with the catalogs and other files it
// uses, as entries placed end to end, each a header (version 1002 or 1004)
// and its bytes, mostly LZW-compressed. A damaged or hostile archive is
// refused whole, and nothing is produced from it. What comes out is limited
// before it is allocated: LZW can turn 85 KB into 1 GiB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zmxwrk/Result.h"
#include "zmxwrk/archives/VendorResult.h"

namespace zmx {

// Limits of what one archive may give, far above what real ones need: the
// largest real archive decodes to about 1 MB in all, its largest member to
// 482 KB, and archives hold 5 to 9 members.
inline constexpr uint64_t kMemberLimit = uint64_t(64) << 20;    // one member, decompressed
inline constexpr uint64_t kArchiveLimit = uint64_t(256) << 20;  // all members together
inline constexpr size_t kMemberCountLimit = 1024;

struct TArchiveMember {
  std::string name;  // UTF-8, without the ".LZW" of a compressed member
  uint32_t type = 0;
  bool compressed = false;
  uint64_t time = 0;         // Windows FILETIME
  uint32_t version = 0;      // of its entry: 1002 or 1004
  uint64_t size = 0;         // decompressed, as the header gives it (version 1004, or stored); 0: not given
  uint64_t at = 0;           // where its entry begins in the archive
  std::string_view stored;   // its bytes in the archive: valid while the archive's bytes are
  std::string bytes;         // decompressed, once DecodeMember or ReadArchive has run
};

// A name a file may have in any folder: not empty, no separators, no
// control or reserved characters, no device name, no dot or blank at the end.
bool IsSafeFileName(std::string_view name);

// The readers' results are the archive's (source Archive): Ok, or a
// negative VendorResult with the byte where reading stopped (the start of
// the entry refused, or within its compressed bytes the code that failed)
// and a detail: the limit a TooLarge archive broke, or the member, once its
// name is read.

// Every member's header, checked, in order, with nothing decompressed
// (members empty unless Ok). The sizes the headers give are held to the
// limits here, before anything is allocated.
TResult ListArchive(std::string_view bytes, std::vector<TArchiveMember>& members);
// Decompresses one listed member into its bytes; budget is what the
// archive's members may still decompress to, and is lowered by what came out.
TResult DecodeMember(TArchiveMember& member, uint64_t& budget);
// Every member of an archive, in order, decompressed (members empty unless Ok).
TResult ReadArchive(std::string_view bytes, std::vector<TArchiveMember>& members);

}  // namespace zmx

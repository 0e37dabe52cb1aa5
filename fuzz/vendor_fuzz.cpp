// Any bytes as a ZEMAX archive and as a binary lens catalog: both readers
// must refuse what they cannot read, within their limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zmxwrk/archives/Lzw.h"
#include "zmxwrk/archives/ZarArchive.h"
#include "zmxwrk/archives/ZmfCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<TArchiveMember> members;
  if (ReadArchive(bytes, members) != 0 && !members.empty()) std::abort();
  for (const TArchiveMember& m : members)
    if (!IsSafeFileName(m.name)) std::abort();
  std::vector<TCatalogLens> lenses;
  if (ReadLensCatalog(bytes, lenses) == 0)
    for (const TCatalogLens& l : lenses)
      if (l.text.compare(0, 5, "VERS ") != 0) std::abort();
  std::string out;
  DecodeLzw(bytes, 1 << 20, out);
  return 0;
}

// Any bytes as a ZEMAX archive and as a binary lens catalog: both readers
// must refuse what they cannot read, within their limits, saying where in
// the bytes reading stopped.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zmxwrk/archives/Lzw.h"
#include "zmxwrk/archives/ZarArchive.h"
#include "zmxwrk/archives/ZmfCatalog.h"

namespace {

// A refusal stops within the bytes (or at their end), a success nowhere.
bool StopsWithin(const zmx::TResult& r, size_t size) {
  return r.Failed() ? r.offset >= 0 && uint64_t(r.offset) <= size : r.offset == -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<TArchiveMember> members;
  const TResult archive = ReadArchive(bytes, members);
  if ((archive.Failed() && !members.empty()) || !StopsWithin(archive, size)) std::abort();
  for (const TArchiveMember& m : members)
    if (!IsSafeFileName(m.name)) std::abort();
  std::vector<TCatalogLens> lenses;
  const TResult catalog = ReadLensCatalog(bytes, lenses);
  if ((catalog.Failed() && !lenses.empty()) || !StopsWithin(catalog, size)) std::abort();
  for (const TCatalogLens& l : lenses)
    if (l.text.compare(0, 5, "VERS ") != 0) std::abort();
  std::string out;
  const TResult lzw = DecodeLzw(bytes, 1 << 20, out);
  if ((lzw.Failed() && !out.empty()) || !StopsWithin(lzw, size)) std::abort();
  return 0;
}

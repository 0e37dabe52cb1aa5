// Any bytes as a lens file, with glasses in memory: the reader, body
// assembly and extents must neither crash nor leak.
#include <cstdint>
#include <string>

#include "base/RunSettings.h"
#include "fuzz/FuzzCatalog.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/Extents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::LoadMiniCatalog();
  RunSettings.IgnoreNoMaterial = size % 2 == 1;  // both glass rules
  RunSettings.AllowNoSequence = size % 3 == 1;
  std::vector<TDropReason> dropped;
  ParseZmx(bytes, fuzz::MemoryCatalogs(), &dropped);
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
    double a, b, c;
    GetExtents(*s, a, b, c);
  }
  ResetProcessState();
  return 0;
}

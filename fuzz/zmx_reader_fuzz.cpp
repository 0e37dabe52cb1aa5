// Any bytes as a lens file: the reader must neither crash nor leak.
#include <cstdint>
#include <string>

#include "app/sys/RunSettings.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  RunSettings.IgnoreNoMaterial = size % 2 == 1;  // both glass rules
  std::vector<TDropReason> dropped;
  ParseZmx(bytes, CatalogResolver{}, &dropped);  // GCAT never reaches the disk
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
    double a, b, c;
    GetExtents(*s, a, b, c);
    BuildLnz(*s, "F");
    BuildGroup(*s, "F");
  }
  ResetProcessState();
  return 0;
}

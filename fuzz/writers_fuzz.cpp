// Any bytes as a lens file, every system kept written to memory in both
// formats: each model must be well formed, whatever the file held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzCatalog.h"
#include "tests/output/ModelCheck.h"
#include "zmxwrk/State.h"
#include "zmxwrk/output/GroupWriter.h"
#include "zmxwrk/output/LnzWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  fuzz::LoadMiniCatalog();
  ParseZmx(std::string(reinterpret_cast<const char*>(data), size), fuzz::MemoryCatalogs(), nullptr);
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
    if (!s->FBodies) continue;
    const int waves = s->FWaves ? s->FWaves->Count : 0, bodies = int(CountBodies(*s));
    for (bool group : {false, true}) {
      std::string text = group ? BuildGroup(*s, "F") : BuildLnz(*s, "F");
      std::string fault = test::CheckModelText(text, group, waves, bodies);
      if (!fault.empty()) {
        std::fprintf(stderr, "malformed %s: %s\n", group ? ".VSG" : ".LNZ", fault.c_str());
        std::abort();
      }
    }
  }
  ResetProcessState();
  return 0;
}

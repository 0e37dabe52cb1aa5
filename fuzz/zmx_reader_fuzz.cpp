// Any bytes as a lens file, with glasses in memory: the reader, body
// assembly and extents must neither crash nor leak, and keep no number a
// model cannot hold.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/RunSettings.h"
#include "fuzz/FuzzCatalog.h"
#include "zmxwrk/State.h"
#include "zmxwrk/lens/Extents.h"
#include "zmxwrk/lens/ZmxTelo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::LoadMiniCatalog();
  RunSettings.IgnoreNoMaterial = size % 2 == 1;  // both glass rules
  RunSettings.AllowNoSequence = size % 3 == 1;
  RunSettings.AsphereTolerance = size % 5 == 1 ? 0.01 : -1;  // fitted conics written, or refused
  RunSettings.LeaveOut = size % 7 == 1 ? kLeaveOutParaxial | kLeaveOutJones : 0;
  std::vector<TDropReason> dropped;
  // Read on for every blocker (as info does) now and then: the same designs kept.
  ParseZmx(bytes, fuzz::MemoryCatalogs(), &dropped, size % 4 == 3);
  for (const TDropReason& d : dropped)
    if (d.blockers.empty() || d.blockers.front().text != d.text) {
      std::fprintf(stderr, "a design dropped without its reason first among its blockers\n");
      std::abort();
    }
  // What the reader keeps, a model can hold: every number of every body and
  // the extents are finite.
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
    for (const TZmxTelo* b = s->FBodies; b; b = b->FNext) {
      const std::string what = NotFiniteInModel(*b);
      if (!what.empty()) {
        std::fprintf(stderr, "a body kept with its %s not finite\n", what.c_str());
        std::abort();
      }
    }
    double a, b, c;
    GetExtents(*s, a, b, c);
    if (!std::isfinite(b - a) || !std::isfinite(2 * c)) {
      std::fprintf(stderr, "a system kept with extents not finite\n");
      std::abort();
    }
  }
  ResetProcessState();
  return 0;
}

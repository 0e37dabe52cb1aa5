// Any bytes as a lens file, every system kept built in both formats as the
// converter builds it: a model the writers accept must be well formed and
// hold no number that is not finite, whatever the file held; one they
// refuse must say which body. Every model read back gives its bodies, and
// traces against its design without a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/RunSettings.h"
#include "fuzz/FuzzCatalog.h"
#include "tests/output/ModelCheck.h"
#include "zmxwrk/State.h"
#include "zmxwrk/output/Convert.h"
#include "zmxwrk/output/ModelReader.h"
#include "zmxwrk/output/ModelText.h"
#include "zmxwrk/output/Verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  fuzz::LoadMiniCatalog();
  RunSettings.AsphereTolerance = size % 4 == 1 ? 0.01 : -1;  // even aspheres written as their best conic, or refused
  ParseZmx(std::string(reinterpret_cast<const char*>(data), size), fuzz::MemoryCatalogs(), nullptr);
  for (const TZmxSystem* s = ZmxSystems; s; s = s->FNext) {
    if (!s->FBodies) continue;
    const int waves = s->FWaves ? s->FWaves->Count : 0, bodies = int(CountBodies(*s));
    for (const TWriter& w : Writers()) {
      std::string text;
      const TResult r = BuildModel(*s, "F" + std::string(w.ext), w.build, text);
      if (r.status == int(SaveResult::NotFinite)) {
        if (r.detail.rfind("body ", 0) != 0) {
          std::fprintf(stderr, "a refusal that names no body: %s\n", r.detail.c_str());
          std::abort();
        }
        continue;
      }
      std::string fault = r.status == bodies ? test::CheckModelText(text, w.name == "vsg", waves, bodies)
                                             : "result " + std::to_string(r.status) + " for " + std::to_string(bodies) +
                                                   " bodies";
      if (!fault.empty()) {
        std::fprintf(stderr, "malformed %s: %s\n", std::string(w.ext).c_str(), fault.c_str());
        std::abort();
      }
      TModelFile m;
      const TModelRead back = ReadModel(text, m);
      if (!back.ok || m.bodies.size() != size_t(bodies)) {
        std::fprintf(stderr, "%s not read back: line %d: %s\n", std::string(w.ext).c_str(), back.line, back.what.c_str());
        std::abort();
      }
      const TVerification v = VerifyModel(*s, text);
      // What it says of a design it cannot trace is the design's; of our own model, nothing.
      if (v.failed.english.rfind("the model", 0) == 0) {
        std::fprintf(stderr, "verify failed: %s\n", v.failed.english.c_str());
        std::abort();
      }
    }
  }
  ResetProcessState();
  return 0;
}

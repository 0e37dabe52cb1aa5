// Any bytes as a glass catalog, every glass evaluated.
#include <cstdint>
#include <string>

#include "zmxwrk/State.h"
#include "zmxwrk/materials/AgfReader.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/ModelFit.h"

// Runs the model fit on whatever the parse left. The volatile sum keeps the index evaluations from
// being optimised out, and the reset comes last, ahead of the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zmx;
  ParseAgfCatalog(std::string(reinterpret_cast<const char*>(data), size), "FUZZ", &CatalogMaterials);
  volatile double sum = 0;
  for (const TMaterial* m = CatalogMaterials; m; m = m->FNext) sum = sum + MaterialIndex(m, 0.55);
  FitModelDispersion();
  ResetProcessState();
  return 0;
}

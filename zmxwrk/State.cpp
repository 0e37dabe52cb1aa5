/*
 * Frees the converter's process-wide materials, systems and catalog tables; each head freed here
 * directly is set to null at once, so that none is left pointing at released memory.
 */
#include "zmxwrk/State.h"

#include "base/RunSettings.h"
#include "zmxwrk/lens/ZmxSystem.h"
#include "zmxwrk/materials/Dispersion.h"
#include "zmxwrk/materials/Material.h"

namespace zmx {

void FreeProcessChains() {
  delete CatalogMaterials;
  CatalogMaterials = nullptr;
  delete ModelMaterials;
  ModelMaterials = nullptr;
  ReleaseSystems();
  FreeCatalogTables(CatalogTables, false);
  CatalogTables = nullptr;
  FreeCatalogTables(CatalogFiles, false);
  CatalogFiles = nullptr;
}

void ResetProcessState() {
  FreeProcessChains();
  ResetRunSettings();
  SetBuiltinModelCoefficients();
}

}  // namespace zmx

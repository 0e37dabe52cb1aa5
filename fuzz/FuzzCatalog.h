// A small catalog in memory for the lens-file harnesses: its glasses are in
// CatalogMaterials, and every GCAT name resolves to it without the disk, so
// that body assembly, model glasses and the writers are all reached.
#pragma once

#include <string>

#include "zmxwrk/lens/ZmxReader.h"
#include "zmxwrk/materials/AgfReader.h"

namespace zmx::fuzz {

inline const char kMiniCatalog[] =
    "NM N-BK7 2 517642 1.5168 64.17 0 0\r\nCD 1.03961212 0.00600069867 0.231792344 0.0200179144 1.01046945 103.560653\r\n"
    "LD 0.3 2.5\r\nNM F2 2 620364 1.62004 36.37 0 0\r\nCD 1.34533359 0.00997743871 0.209073176 0.0470450767 0.937357162 "
    "111.886764\r\nLD 0.32 2.5\r\nNM SF5 1 673322 1.67270 32.21 0 0\r\nCD 2.79 -0.0125 0.0233 0.00082 -2.4e-5 2.3e-6\r\n";

// Loads the catalog into CatalogMaterials (after ResetProcessState).
inline void LoadMiniCatalog() { ParseAgfCatalog(kMiniCatalog, "MINI", &CatalogMaterials); }

// GCAT names resolve to the glasses already in CatalogMaterials.
inline CatalogResolver MemoryCatalogs() {
  return [](TMatTabList** list, const std::string& name) {
    if (CatalogMaterials) AppendCatalogEntry(list, name, CatalogMaterials);
  };
}

}  // namespace zmx::fuzz

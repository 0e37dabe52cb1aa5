#include "zmxwrk/lens/Extents.h"

#include <cmath>

#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

double ConicSag(double c, double k, double h) {
  double d = 1 - (1 + k) * c * c * h * h;
  if (d < 0) return c * h * h;
  return c * h * h / (1 + std::sqrt(d));
}

int GetExtents(const TZmxSystem& system, double& zmin, double& zmax, double& rmax) {
  zmin = 1e9;
  zmax = -1e9;
  rmax = 0;
  int count = 0;
  for (const TZmxTelo* b = system.FBodies; b; b = b->FNext) {
    double zBack = b->FDir * b->FThickness + b->FZ;
    double zRim1 = ConicSag(b->FCurv1, b->FConic1, b->FSemi1) * b->FDir + b->FZ;
    double zRim2 = ConicSag(b->FCurv2, b->FConic2, b->FSemi2) * b->FDir + zBack;
    const double zs[4] = {b->FZ, zBack, zRim1, zRim2};
    bool widened = false;
    for (double z : zs)
      if (ClearlyBelow(z, zmin)) zmin = z, widened = true;
    for (double z : zs)
      if (ClearlyAbove(z, zmax)) zmax = z, widened = true;
    for (double r : {b->FSemi1, b->FSemi2})
      if (ClearlyAbove(r, rmax)) rmax = r, widened = true;
    if (widened) ++count;
  }
  if (count >= 1 && !(zmin > zmax) && !NearlyEqual(rmax, 0)) return count;
  zmin = zmax = rmax = 0;
  return 0;
}

}  // namespace zmx

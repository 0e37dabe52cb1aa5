/*
 * Measures the space a system's bodies take up, walking the FBodies list in one of two ways. An
 * unfolded system is measured along the axis from vertex positions, thicknesses and rim sags; a
 * folded one from points on each face, placed in global coordinates by FacePoint. Both paths take
 * their sags from ConicSag, and both set their results to zero when no usable extent comes out.
 */
#include "zmxwrk/lens/Extents.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

double ConicSag(double c, double k, double h) {
  // The square under the root: c = 0.1, k = 0, h = 6 gives 0.64, so the sag is 3.6 / 1.8 = 2.
  double d = 1 - (1 + k) * c * c * h * h;
  if (d < 0) return c * h * h;
  // In this form a flat face (c = 0) needs no case of its own: it gives 0, with no division by the
  // curvature.
  return c * h * h / (1 + std::sqrt(d));
}

TVec3 FacePoint(const TZmxTelo& b, int face, double x, double y) {
  const bool front = face == 1;
  const TVec3 vertex = front ? b.FPosition : Add(b.FPosition, Scaled(b.FDirection, b.FThickness));
  const double sag = b.FDir * ConicSag(front ? b.FCurv1 : b.FCurv2, front ? b.FConic1 : b.FConic2, std::hypot(x, y));
  return Add(Add(vertex, Scaled(AxisX(b.FAxes), x)), Add(Scaled(AxisY(b.FAxes), y), Scaled(AxisZ(b.FAxes), sag)));
}

int GetGlobalExtents(const TZmxSystem& system, double& zmin, double& zmax, double& ymin, double& ymax) {
  zmin = ymin = HUGE_VAL;
  zmax = ymax = -HUGE_VAL;
  int count = 0;
  for (const TZmxTelo* b = system.FBodies; b; b = b->FNext) {
    ++count;
    for (int face : {1, 2}) {
      const double h = face == 1 ? b->FSemi1 : b->FSemi2;
      // The vertex and four rim points, on both local axes, since a turned body may reach furthest
      // along either.
      for (const auto& [x, y] : {std::pair<double, double>{0, 0}, {0, h}, {0, -h}, {h, 0}, {-h, 0}}) {
        const TVec3 p = FacePoint(*b, face, x, y);
        zmin = std::min(zmin, p[2]), zmax = std::max(zmax, p[2]);
        ymin = std::min(ymin, p[1]), ymax = std::max(ymax, p[1]);
      }
    }
  }
  if (count > 0 && zmax > zmin && ymax > ymin) return count;
  zmin = zmax = ymin = ymax = 0;
  return 0;
}

int GetExtents(const TZmxSystem& system, double& zmin, double& zmax, double& rmax) {
  if (system.FFolded) {
    double ymin, ymax;
    const int count = GetGlobalExtents(system, zmin, zmax, ymin, ymax);
    rmax = (ymax - ymin) / 2;
    return count;
  }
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
    // A loop of its own: the first body's values must be able to set both zmin and zmax.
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

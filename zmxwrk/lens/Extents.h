// Axial extent and largest semi-diameter of a system's bodies, and the sag
// of a conic surface; used for the information line and the profile view.
#pragma once

#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

// Sag at height h of a conic of curvature c and conic constant k; beyond the
// conic's reach the root is taken as 0.
double ConicSag(double c, double k, double h);

// Number of bodies that widened the extents; 0 (and all three results 0)
// when no usable extents exist. Diameter 2 rmax, length zmax - zmin.
int GetExtents(const TZmxSystem& system, double& zmin, double& zmax, double& rmax);

}  // namespace zmx

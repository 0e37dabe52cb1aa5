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
// For a folded system the length is the box's extent along z and rmax half
// its height along y (GetGlobalExtents).
int GetExtents(const TZmxSystem& system, double& zmin, double& zmax, double& rmax);

// The bounding box, in the meridional plane (ZEMAX y-z), of every body's
// vertices and rims in global coordinates; the number of bodies, or 0 (and
// all results 0) when there is no box of some length and height.
int GetGlobalExtents(const TZmxSystem& system, double& zmin, double& zmax, double& ymin, double& ymax);

// A point of a body's face in global coordinates: at height y along the
// local y axis and x along the local x axis, on the conic of that face
// (face 1 or 2).
TVec3 FacePoint(const TZmxTelo& b, int face, double x, double y);

}  // namespace zmx

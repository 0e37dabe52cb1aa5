// A conic standing in for an asphere: what the lens reader keeps of a fit,
// and what the words of a refusal or a fitted surface tell.
#pragma once

namespace zmx {

// A conic standing in for an asphere, and how far its sag departs from the
// asphere's at worst over [0, semi]: millimetres, below 0 when there is none.
struct TConicFit {
  double curvature = 0;  // 1/mm, signed as the surface's own curvature
  double conic = 0;
  double departure = -1;
};

}  // namespace zmx

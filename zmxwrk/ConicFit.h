// A conic standing in for an asphere: what the lens reader keeps of a fit,
// and what the words of a refusal or a fitted surface tell, with the kind of
// surface it stands in for.
#pragma once

namespace zmx {

// A conic standing in for an asphere, and how far its sag departs from the
// asphere's at worst over [0, semi]: millimetres, below 0 when there is none.
struct TConicFit {
  double curvature = 0;  // 1/mm, signed as the surface's own curvature
  double conic = 0;
  double departure = -1;
};

// What a lens file calls a surface that departs from a conic, for the words
// users read (a Zernike sag surface of zero Zernike terms is an even asphere
// in form).
enum class TSurfaceShape : int {
  EvenAsphere,
  OddAsphere,
  ExtendedAsphere,
  QbfsAsphere,
  QconAsphere,
  Toroid,
  ZernikeSag,
  ZernikePhase,
  Grating,
  ParaxialLens,
};

}  // namespace zmx

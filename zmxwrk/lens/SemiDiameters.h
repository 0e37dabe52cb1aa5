// ZEMAX's automatic semi-diameters, for the faces a lens file gives none:
// the height on each surface that passes every ray of the design's
// aperture (ENPD, an F-number, an object-space aperture, or the stop's own
// semi-diameter) at every field and wavelength, traced as real rays, with
// no margin added; no semi-diameter the file gives clips a ray of them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Language.h"

namespace zmx {

struct TZmxSystem;

// Rays over the pupil: its rim at this many azimuths (the largest heights
// lie there but for rare caustics, which the hexapolar grid inside covers),
// each surface's highest rim azimuth then refined by the parabola through
// it and its neighbours.
inline constexpr int kRimRays = 180;

// The semi-diameters, millimetres, of the design surfaces numbered
// numbers (its FOptics surfaces), in their order, from the design as its
// FOptics record it, its apertures and fields, at every wavelength of its
// table (the pupil the primary one's, as ZEMAX places it). False, with why,
// when the design cannot be traced or no ray reaches one of them.
bool AutomaticSemiDiameters(const TZmxSystem& design, const std::vector<int32_t>& numbers, std::vector<double>& semis,
                            TWords& why);

}  // namespace zmx

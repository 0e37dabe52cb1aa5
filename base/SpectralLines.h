// The spectral lines of the converter, in micrometres, longest first:
// hydrogen C, helium d, mercury e, hydrogen F, mercury g. The /L: option
// names them by letter, a lens file without wavelengths gets all five, and
// the model-glass regression samples C, d, F and g.
#pragma once

#include <array>

namespace zmx {

inline constexpr std::array<double, 5> kSpectralLines = {0.6562725, 0.5875618, 0.546074, 0.4861327, 0.4358343};
inline constexpr double kLineC = kSpectralLines[0];
inline constexpr double kLineD = kSpectralLines[1];
inline constexpr double kLineF = kSpectralLines[3];
inline constexpr double kLineG = kSpectralLines[4];

}  // namespace zmx

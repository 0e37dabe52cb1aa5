#include "zmxwrk/lens/SemiDiameters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "zmxwrk/Words.h"
#include "zmxwrk/lens/Trace.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The height of a point above a surface's axis, in the surface's own axes.
double Height(const TTraceSurface& s, const TVec3& p) {
  const TVec3 d{p[0] - s.vertex[0], p[1] - s.vertex[1], p[2] - s.vertex[2]};
  double x = 0, y = 0;
  for (int k = 0; k < 3; ++k) x += s.axes[size_t(k)][0] * d[size_t(k)], y += s.axes[size_t(k)][1] * d[size_t(k)];
  return std::hypot(x, y);
}

std::array<double, 2> Rim(double a) { return {std::cos(a), std::sin(a)}; }

}  // namespace

bool AutomaticSemiDiameters(const TZmxSystem& design, const std::vector<int32_t>& numbers, std::vector<double>& semis,
                            TWords& why) {
  semis.assign(numbers.size(), -1);
  const int primary = PrimaryWaveIndex(design);
  // Every ray of the aperture passes every surface: the semi-diameters
  // the file gives clip none of them here, so that each face computed
  // passes them all (the stop's own still sizes the pupil, FLOA).
  auto unclipped = [&](int wave, TTraceSystem& s) {
    if (!DesignSurfaces(design, wave, s, why)) return false;
    for (TTraceSurface& t : s.surfaces) t.semi = 0;
    return true;
  };
  TTraceSystem sys;
  if (primary < 0 || !unclipped(primary, sys)) return false;
  // Where each surface stands in the trace's list.
  std::vector<size_t> at(numbers.size(), 0);
  for (size_t i = 0; i < numbers.size(); ++i)
    for (size_t k = 1; k < sys.surfaces.size(); ++k)
      if (sys.surfaces[k].number == numbers[i]) at[i] = k;
  // The pupil: its rim, then the hexapolar grid inside it.
  std::vector<std::array<double, 2>> pupil;
  for (int j = 0; j < kRimRays; ++j) pupil.push_back(Rim(kTwoPi * j / kRimRays));
  for (const auto& g : HexapolarGrid(kPupilRings))
    if (std::hypot(g[0], g[1]) < 1 - 1e-12) pupil.push_back(g);
  TLaunch launch;
  if (!DesignLaunch(design, sys, launch, why, &pupil)) return false;
  const size_t fields = launch.fields.size();
  std::vector<TVec3> path;
  for (size_t w = 0; w < design.FWaves->entries.size(); ++w) {
    TTraceSystem at_w;
    if (!unclipped(int(w), at_w)) return false;
    // Each field's highest rim azimuth on each surface, refined: the vertex
    // of the parabola through the highest rim ray's height and its neighbours'.
    std::vector<std::array<double, 2>> refined;
    for (size_t f = 0; f < fields; ++f) {
      const std::vector<TRay>& rays = launch.fields[f].rays;
      std::vector<std::vector<double>> rim(numbers.size(), std::vector<double>(kRimRays, -1));
      for (size_t r = 0; r < rays.size(); ++r) {
        TraceRay(at_w, rays[r], &path);
        for (size_t i = 0; i < numbers.size(); ++i) {
          if (at[i] == 0 || path.size() <= at[i]) continue;  // lost before it
          const double h = Height(at_w.surfaces[at[i]], path[at[i]]);
          semis[i] = std::max(semis[i], h);
          if (r < size_t(kRimRays)) rim[i][r] = h;
        }
      }
      for (size_t i = 0; i < numbers.size(); ++i) {
        const std::vector<double>& h = rim[i];
        const size_t j = size_t(std::max_element(h.begin(), h.end()) - h.begin());
        const double a = h[(j + kRimRays - 1) % kRimRays], b = h[j], c = h[(j + 1) % kRimRays];
        if (a < 0 || b < 0 || c < 0) continue;
        const double bend = a - 2 * b + c, step = bend < 0 ? 0.5 * (a - c) / bend : 0;
        refined.push_back(Rim(kTwoPi * (double(j) + std::clamp(step, -1.0, 1.0)) / kRimRays));
      }
    }
    if (refined.empty()) continue;
    TLaunch more;
    if (!DesignLaunch(design, sys, more, why, &refined)) return false;
    for (const TFieldRays& fr : more.fields)
      for (const TRay& ray : fr.rays) {
        TraceRay(at_w, ray, &path);
        for (size_t i = 0; i < numbers.size(); ++i)
          if (at[i] != 0 && path.size() > at[i]) semis[i] = std::max(semis[i], Height(at_w.surfaces[at[i]], path[at[i]]));
      }
  }
  for (size_t i = 0; i < numbers.size(); ++i)
    if (!(semis[i] > 0) || !std::isfinite(semis[i])) {
      why = NoRayReachesWords(numbers[i]);
      return false;
    }
  return true;
}

}  // namespace zmx

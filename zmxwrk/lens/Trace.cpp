/*
 * Follows light through a lens design, both paraxially near the axis and as real rays that meet
 * each surface, refract, reflect or get lost. The design's surface records become a flat list of
 * placed surfaces with one index each; its aperture and fields then become rays aimed through the
 * entrance pupil, and those rays are traced into spots, fan paths and a report. The launch depends
 * on the surface list, since the pupil is found by paraxial rays through it, so the list must be
 * built first. Steps that can fail return false, in nearly every case with words for the user, and
 * a lost ray carries its fate and the surface where it ended.
 */
#include "zmxwrk/lens/Trace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/CText.h"
#include "base/Format.h"
#include "base/RunSettings.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/lens/ZmxSystem.h"
#include "zmxwrk/lens/ZmxTelo.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The helium d line: the wavelength traced when the file names none.
constexpr double kLineD = 0.5875618;
// A ray passes an aperture up to this far beyond its rim (rounding of a rim ray).
constexpr double kRimSlack = 1e-9;

double Dot(const TVec3& a, const TVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
TVec3 Sub(const TVec3& a, const TVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// A zero vector comes back unchanged, which avoids a division by zero.
TVec3 Unit(const TVec3& v) {
  const double n = std::sqrt(Dot(v, v));
  return n > 0 ? Scaled(v, 1 / n) : v;
}
// The transpose applied: global to local.
TVec3 ApplyT(const TMat3& r, const TVec3& v) {
  // The columns of r are the local axes, so each component is the dot product of v with one axis.
  // This undoes Apply only because r is a pure rotation.
  return {r[0][0] * v[0] + r[1][0] * v[1] + r[2][0] * v[2], r[0][1] * v[0] + r[1][1] * v[1] + r[2][1] * v[2],
          r[0][2] * v[0] + r[1][2] * v[1] + r[2][2] * v[2]};
}
bool Finite(const TVec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool HasTerms(const TTraceSurface& s) {
  for (double t : s.terms)
    if (t != 0) return true;
  return false;
}

// Where the line p + t v (local) meets the surface: t, by the conic's
// quadratic (the root on the vertex's sheet) or the vertex plane, then
// Newton's method on the sag to 1e-12 mm. False when it meets none.
bool Intersect(const TTraceSurface& s, const TVec3& p, const TVec3& v, double& t) {
  // The vertex is the local origin and z the axis, so p and v must already be in the surface's own
  // axes. The value t is a signed length along v, and v is a unit vector in TraceRay's calls.
  const double c = s.curvature, k1 = 1 + s.conic;
  const bool terms = HasTerms(s);
  bool start = false;
  if (c != 0) {
    // c (x^2 + y^2 + (1 + k) z^2) - 2 z = 0: A t^2 + 2 b t + C = 0. Of its
    // roots, those on the sheet through the vertex (where 1 - (1 + k) c z
    // is not below 0, as the sag's own branch: from inside a sphere the
    // other root lies on its far side); of those the first ahead of the
    // ray, else the nearest behind it (a ray that starts past the surface,
    // as from an entrance pupil behind it).
    const double A = c * (v[0] * v[0] + v[1] * v[1] + k1 * v[2] * v[2]);
    // This is half the linear coefficient, hence a discriminant without the usual factor 4.
    const double b = c * (p[0] * v[0] + p[1] * v[1] + k1 * p[2] * v[2]) - v[2];
    const double C = c * (p[0] * p[0] + p[1] * p[1] + k1 * p[2] * p[2]) - 2 * p[2];
    const double disc = b * b - A * C;
    if (disc >= 0) {
      // Both parts of the sum have the same sign, so no digits cancel, and the roots are C / q and
      // q / A. With c = 0.1, k = 0, p = (0, 6, 0) and v along z: A = 0.1, b = -1, C = 3.6, the
      // square root of disc is 0.8, q = 1.8, and the roots are 2 and 18. At z = 18 the sheet test
      // gives 1 - 1.8 < 0, so t = 2, which is also the sag at height 6.
      const double q = -(b + (b < 0 ? -1 : 1) * std::sqrt(disc));
      double roots[2];
      int count = 0;
      if (q != 0) roots[count++] = C / q;
      // A is 0 when the quadratic is really linear, for example for a ray along the axis of a
      // paraboloid (k = -1); the one root is then C / q.
      if (A != 0) roots[count++] = q / A;
      bool ahead = false;
      for (int i = 0; i < count; ++i) {
        const double r = roots[i], z = p[2] + r * v[2];
        if (!std::isfinite(r) || 1 - k1 * c * z < -1e-12) continue;
        // A start point already on the surface may give a root a hair below 0 from rounding; it
        // still counts as ahead.
        const bool isAhead = r >= -1e-9;
        // A root ahead beats one behind; among roots ahead the smaller wins, among roots behind
        // the larger. Roots -5 and 3 give 3, roots -5 and -2 give -2.
        if (!start || (isAhead && (!ahead || r < t)) || (!isAhead && !ahead && r > t)) t = r;
        start = true;
        ahead = ahead || isAhead;
      }
    }
  }
  // Planes come here, and so do aspheres whose base conic the line misses: the terms may still
  // bring the surface to the ray, so Newton's method starts from the vertex plane. A ray parallel
  // to that plane has no such start.
  if (!start) {
    if (v[2] == 0) return false;
    t = -p[2] / v[2];
    if (c != 0 && !terms) return false;  // the conic's sheet is not reached
  }
  // A plane or a conic is met where the quadratic says, exactly; an asphere's
  // terms move the point, which Newton's method then finds.
  if (!terms) return std::isfinite(t);
  // Reaching this limit without settling counts as a miss.
  constexpr int kMaxSteps = 60;
  for (int step = 0; step < kMaxSteps; ++step) {
    const double x = p[0] + t * v[0], y = p[1] + t * v[1], z = p[2] + t * v[2];
    double sag, slope;
    // A step that lands beyond the reach of the base conic ends the search, since there is no sag
    // there to go on from.
    if (!SagAt(s, std::sqrt(x * x + y * y), sag, slope)) return false;
    // g is the height of the point over the surface along z, and dg its rate of change along the
    // ray. The slope comes divided by r, so multiplying by x and y gives the gradient with no
    // division at r = 0.
    const double g = z - sag, dg = v[2] - slope * (x * v[0] + y * v[1]);
    if (dg == 0 || !std::isfinite(dg)) return false;
    const double dt = g / dg;
    t -= dt;
    if (!std::isfinite(t)) return false;
    // Far from the vertex, rounding alone exceeds 1e-12 mm, so the tolerance grows with the
    // coordinates. At a sum of 100000 mm it is about 8.9e-11 mm; the fixed value rules up to a sum
    // of roughly 1100 mm.
    const double tolerance = std::max(1e-12, 4 * std::numeric_limits<double>::epsilon() *
                                                 (std::fabs(t) + std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2])));
    if (std::fabs(dt) <= tolerance) return true;
  }
  return false;
}

}  // namespace

// Gives the sag at height r and the slope divided by r, which stays finite on the axis. False
// means that the base conic does not reach r or that a result is not finite; sag and slopeOverR
// may then be unset or unusable.
bool SagAt(const TTraceSurface& s, double r, double& sag, double& slopeOverR) {
  const double c = s.curvature, r2 = r * r;
  const double root2 = 1 - (1 + s.conic) * c * c * r2;
  if (root2 < 0) return false;
  const double root = std::sqrt(root2);
  sag = c * r2 / (1 + root);
  // The conic's slope is c r / root. At the very edge of its reach root is 0 and the slope
  // infinite, which the check at the end turns into false.
  slopeOverR = root > 0 ? c / root : (c == 0 ? 0 : kInf);
  double power = r2;  // r^(2i+2)
  double lower = 1;   // r^(2i)
  // The powers advance for zero terms too, or later terms would get the wrong power. For terms[1]
  // = a at r = 2, power is 16 and lower is 4: the sag gains 16 a and the slope over r gains 4 a 4
  // = 16 a, which is the derivative 32 a divided by 2.
  for (size_t i = 0; i < s.terms.size(); ++i) {
    if (s.terms[i] != 0) {
      sag += s.terms[i] * power;
      slopeOverR += double(2 * i + 2) * s.terms[i] * lower;
    }
    lower = power;
    power *= r2;
  }
  return std::isfinite(sag) && std::isfinite(slopeOverR);
}

// Walks the surfaces in order, moving into each one's local axes to intersect and back to global
// coordinates to go on. When path is given, entry 0 is the start point and entry i the point on
// surface i, so a path no longer than i means the ray was lost before surface i. The automatic
// semi-diameters rely on that indexing.
TRayResult TraceRay(const TTraceSystem& sys, const TRay& ray, std::vector<TVec3>* path) {
  TRayResult res;
  TVec3 P = ray.point, d = Unit(ray.direction);
  if (path) path->assign(1, P);
  if (sys.surfaces.size() < 2) return res;
  double n = sys.surfaces[0].index;
  const size_t last = sys.surfaces.size() - 1;
  for (size_t i = 1; i <= last; ++i) {
    const TTraceSurface& s = sys.surfaces[i];
    // Set before anything can fail, so a lost ray names the surface that stopped it.
    res.surface = i;
    const TVec3 p = ApplyT(s.axes, Sub(P, s.vertex)), v = ApplyT(s.axes, d);
    double t = 0;
    if (!Intersect(s, p, v, t)) {
      res.fate = TRayFate::kMissed;
      return res;
    }
    const TVec3 q = Add(p, Scaled(v, t));
    const double r = std::sqrt(q[0] * q[0] + q[1] * q[1]);
    P = Add(s.vertex, Apply(s.axes, q));
    if (!Finite(P)) {
      res.fate = TRayFate::kMissed;
      return res;
    }
    // Recorded before the aperture test: a ray clipped or absorbed at a surface still has its
    // point there.
    if (path) path->push_back(P);
    // The image surface ends the trace with no aperture test and no bending; x and y are in its
    // local axes, and the direction is that of the arriving ray.
    if (i == last) {
      res.fate = TRayFate::kImaged;
      res.point = P;
      res.x = q[0];
      res.y = q[1];
      res.direction = d;
      return res;
    }
    // Leaving here, ahead of the aperture test, means that a kPass surface clips no ray, whatever
    // its semi, and leaves the direction and the index as they were.
    if (s.action == TFaceAction::kPass) continue;
    // A semi of 0 means no limit. The test comes before absorption, so a ray outside a black
    // face's rim is reported as beyond the aperture, not as absorbed.
    if (s.semi > 0 && r > s.semi + kRimSlack) {
      res.fate = TRayFate::kBeyondAperture;
      return res;
    }
    if (s.action == TFaceAction::kAbsorb) {
      res.fate = TRayFate::kAbsorbed;
      return res;
    }
    // The surface's normal: the gradient of z - sag(r); for a conic that of
    // c (x^2 + y^2 + (1 + k) z^2) - 2 z, the same direction without a root.
    TVec3 local;
    if (HasTerms(s)) {
      double sag, slope;
      if (!SagAt(s, r, sag, slope)) {
        res.fate = TRayFate::kMissed;
        return res;
      }
      local = {-slope * q[0], -slope * q[1], 1};
    } else {
      local = {-s.curvature * q[0], -s.curvature * q[1], 1 - (1 + s.conic) * s.curvature * q[2]};
    }
    TVec3 normal = Unit(Apply(s.axes, local));
    double cosI = -Dot(normal, d);
    // The normal is turned against the ray, so cosI is not negative; the reflection and refraction
    // formulas below both need that.
    if (cosI < 0) normal = Scaled(normal, -1), cosI = -cosI;
    if (s.action == TFaceAction::kReflect) {
      // The index n stays as it was, because the light remains in the same medium after a mirror.
      d = Unit(Add(d, Scaled(normal, 2 * cosI)));
      continue;
    }
    const double mu = n / s.index;
    // By Snell's law this is the squared cosine of the refracted angle, negative when no refracted
    // ray exists. From index 1.5 into 1 with a sine of incidence of 0.8: 1 - 2.25 x 0.64 = -0.44,
    // total reflection.
    const double k = 1 - mu * mu * (1 - cosI * cosI);
    if (k < 0) {
      res.fate = TRayFate::kTotalReflection;
      return res;
    }
    d = Unit(Add(Scaled(d, mu), Scaled(normal, mu * cosI - std::sqrt(k))));
    n = s.index;
  }
  return res;
}

namespace {

// The light's direction arriving at each surface and the distance along it
// from each surface's vertex to the next one's: paraxial rays follow these.
struct TAxialPath {
  std::vector<double> sign;      // +1 where the surface's z axis points along the light, else -1
  std::vector<double> distance;  // from surface i to surface i + 1
};

// Unfolds the system: follows an axial ray through the mirrors, so that the paraxial formulas can
// treat a folded design as a straight one.
TAxialPath AxialPath(const TTraceSystem& sys) {
  TAxialPath a;
  const size_t n = sys.surfaces.size();
  a.sign.assign(n, 1);
  a.distance.assign(n, 0);
  if (n == 0) return a;
  TVec3 d = AxisZ(sys.surfaces[0].axes);
  for (size_t i = 0; i < n; ++i) {
    const TTraceSurface& s = sys.surfaces[i];
    const TVec3 z = AxisZ(s.axes);
    const double along = Dot(z, d);
    // Taken with the light as it arrives, so it must come before the mirror turns d.
    a.sign[i] = along < 0 ? -1 : 1;
    // The part of d along the mirror's axis changes sign. For light along +z on an upright mirror
    // d becomes -z, and a next vertex 10 mm back at lower z then lies at a distance of +10.
    if (s.action == TFaceAction::kReflect && i > 0 && i + 1 < n) d = Unit(Sub(d, Scaled(z, 2 * along)));
    if (i + 1 < n) a.distance[i] = Dot(Sub(sys.surfaces[i + 1].vertex, s.vertex), d);
  }
  return a;
}

}  // namespace

// Starts at surface first with height y0 and the slope u0 the ray has just before that surface. On
// return y[i] is the height on surface i and u[i] the slope after it; entries before first stay
// NaN.
TParaxialRay TraceParaxial(const TTraceSystem& sys, double y0, double u0, size_t first) {
  TParaxialRay r;
  const size_t n = sys.surfaces.size();
  r.y.assign(n, kNaN);
  r.u.assign(n, kNaN);
  if (first >= n) return r;
  const TAxialPath a = AxialPath(sys);
  // The light reaches surface first in the medium the surface before it leaves behind; a start at
  // the object uses the object's own index.
  double index = first > 0 ? sys.surfaces[first - 1].index : sys.surfaces[0].index;
  double y = y0, u = u0;
  for (size_t i = first; i < n; ++i) {
    const TTraceSurface& s = sys.surfaces[i];
    if (i > first) y += a.distance[i - 1] * u;
    // An asphere's r^2 term adds to its curvature near the axis.
    const double c = a.sign[i] * (s.curvature + 2 * s.terms[0]);
    // The object and image surfaces bend nothing; only the transfer to them counts. As a check of
    // the refraction below: y = 1, u = 0, c = 0.02 from index 1 into 1.5 gives u = -0.02 x 0.5 /
    // 1.5 = -0.00667.
    if (i > 0 && i + 1 < n) {
      if (s.action == TFaceAction::kRefract) {
        // n'u' = nu - y c (n' - n)
        u = (index * u - y * c * (s.index - index)) / s.index;
        index = s.index;
      } else if (s.action == TFaceAction::kReflect) {
        // Unfolded: a mirror of curvature c has the power -2 n c.
        u = u + 2 * y * c;
      }
    }
    r.y[i] = y;
    r.u[i] = u;
  }
  return r;
}

// Focal length, back focus and image position, the latter two measured along the light from the
// last face that acts on it. They stay NaN when there are fewer than three surfaces or no such
// face.
TParaxialData Paraxial(const TTraceSystem& sys) {
  TParaxialData p;
  const size_t n = sys.surfaces.size();
  p.efl = p.bfl = p.paraxialImage = p.imageSurface = kNaN;
  if (n < 3) return p;
  for (size_t i = 1; i + 1 < n; ++i)
    if (sys.surfaces[i].action != TFaceAction::kPass) p.lastFace = i;
  if (p.lastFace == 0) return p;
  const size_t k = p.lastFace;
  const TAxialPath a = AxialPath(sys);
  double along = 0;
  for (size_t i = k; i + 1 < n; ++i) along += a.distance[i];
  p.imageSurface = along;
  // A ray of height 1 parallel to the axis before surface 1 defines both focal lengths. If it
  // leaves the last face in air with y = 0.9 and u = -0.02, efl is 50 and bfl is 45.
  const TParaxialRay m = TraceParaxial(sys, 1, 0, 1);
  const double nImage = sys.surfaces[k].index;
  // A slope of exactly 0 means an afocal system, which gets an infinite length instead of a
  // division by zero.
  p.efl = m.u[k] == 0 ? kInf : -1 / (nImage * m.u[k]);
  p.bfl = m.u[k] == 0 ? kInf : -m.y[k] / m.u[k];
  if (sys.objectAtInfinity) {
    p.paraxialImage = p.bfl;
  } else {
    // For a finite object the image is where a ray from the axial object point crosses the axis
    // again.
    const TParaxialRay o = TraceParaxial(sys, 0, 1, 0);
    p.paraxialImage = o.u[k] == 0 ? kInf : -o.y[k] / o.u[k];
  }
  return p;
}

// The centre comes first, then ring i with 6 i points, 1 + 3 rings (rings + 1) in all: 37 for
// three rings. TraceFields takes ray 0 as the chief ray, so the centre must stay in front.
std::vector<std::array<double, 2>> HexapolarGrid(int rings) {
  std::vector<std::array<double, 2>> g{{0, 0}};
  for (int i = 1; i <= rings; ++i)
    for (int j = 0; j < 6 * i; ++j) {
      const double rho = double(i) / rings, a = 2 * kPi * j / (6 * i);
      g.push_back({rho * std::cos(a), rho * std::sin(a)});
    }
  return g;
}

namespace {

// A glass field's key: its whole text in upper case, empty for air.
std::string GlassKey(std::string_view glass) {
  // The first word decides whether the field is air, but the key keeps the whole text: two fields
  // with the same name and different numbers after it count as different glasses, with a
  // refracting face between them.
  std::string_view w = GlassWord(glass);
  if (w.empty() || EqualsNoCase(w, "AIR")) return "";
  std::string k = UpperAscii(glass);
  while (!k.empty() && IsOneOf(k.back(), kLineBlanks)) k.pop_back();
  return k;
}

bool IsLensKind(int kind) { return kind == kLens || kind == kLensMirrorBack || kind == kLensBlackBack; }

// The index of a glass field at the system's wavelength w (entry wave):
// from a body made of it, as the model takes it, else as a body would find it.
bool GlassIndex(const TZmxSystem& sys, const std::string& glass, int wave, double& index) {
  // Looks in order at air, the bodies, the catalogs, the numbers in the field itself and last the
  // fallback setting; the first hit wins. The wave must be a valid entry of FWaves, which
  // DesignSurfaces checks beforehand.
  const std::string key = GlassKey(glass);
  if (key.empty()) {
    index = 1;
    return true;
  }
  for (const TZmxTelo* b = sys.FBodies; b; b = b->FNext)
    if (IsLensKind(b->FKind) && b->FFirstSurf && b->FIndices && GlassKey(b->FFirstSurf->FGlass) == key &&
        size_t(wave) < b->FIndices->entries.size()) {
      index = b->FIndices->entries[size_t(wave)].Value;
      return true;
    }
  const double w = sys.FWaves->entries[size_t(wave)].Value;
  const std::string name(GlassWord(glass));
  // A model glass name is not looked up in the catalogs; its index comes from the numbers in its
  // field.
  TMaterial* m = IsModelGlassName(name) ? nullptr : FindBodyGlass(name, sys.FCatalogs);
  if (m) {
    index = MaterialIndex(m, w);
    return true;
  }
  double nums[10] = {};
  if (GlassNumbers(glass, nums) >= 4) {
    const TMaterial model(name, 0, nullptr, nums + 2, 8, kDefaultLambdaMin, kDefaultLambdaMax);
    index = MaterialIndex(&model, w);
    return std::isfinite(index) && index > 0;
  }
  // With this setting on, a glass found nowhere is traced with a fixed index instead of stopping
  // the trace.
  if (RunSettings.IgnoreNoMaterial) {
    index = 1.52;
    return true;
  }
  return false;
}

}  // namespace

// Finds the table entry nearest to the primary wavelength, since the table need not follow the
// file's order. A primary number outside the file's list falls back to the file's first
// wavelength; of two equally near entries the earlier wins. The result is -1 when there is no
// table.
int PrimaryWaveIndex(const TZmxSystem& sys) {
  if (!sys.FWaves || sys.FWaves->entries.empty()) return -1;
  const TDesignOptics& o = sys.FOptics;
  double w = kLineD;
  if (!o.fileWaves.empty())
    w = o.primaryWave >= 1 && size_t(o.primaryWave) <= o.fileWaves.size() ? o.fileWaves[size_t(o.primaryWave - 1)]
                                                                          : o.fileWaves[0];
  int best = 0;
  for (size_t k = 1; k < sys.FWaves->entries.size(); ++k)
    if (std::fabs(sys.FWaves->entries[k].Value - w) < std::fabs(sys.FWaves->entries[size_t(best)].Value - w))
      best = int(k);
  return best;
}

// Turns the design's records into the list TraceRay walks: coordinate breaks only move the frame
// and get no entry, so positions in the list differ from SURF numbers. Entry 0 is the object and
// the last entry the image.
bool DesignSurfaces(const TZmxSystem& sys, int wave, TTraceSystem& out, TWords& why) {
  out = TTraceSystem();
  const std::vector<TDesignSurface>& ds = sys.FOptics.surfaces;
  // These failures leave why untouched, so a caller that needs words must supply them.
  if (wave < 0 || !sys.FWaves || size_t(wave) >= sys.FWaves->entries.size()) return false;
  TFrameWalk walk;
  std::string medium;  // the key of the glass the light is in
  double index = 1;
  size_t lastSurface = 0;
  // The image is the last record that is not a break; a trailing break must not take its place.
  for (size_t k = 0; k < ds.size(); ++k)
    if (ds[k].type != TDesignSurface::kCoordinateBreak) lastSurface = k;
  for (size_t k = 0; k < ds.size(); ++k) {
    const TDesignSurface& d = ds[k];
    if (d.type == TDesignSurface::kCoordinateBreak) {
      // The unit is 1 because the recorded decentres are already in millimetres.
      walk.PassBreak(d.breakParms, 1, d.thickness);
      continue;
    }
    if (d.untraced) {
      why = UntracedSurfaceWords(d.number, d.shape);
      return false;
    }
    TTraceSurface t;
    t.number = d.number;
    t.vertex = walk.Frame().origin;
    t.axes = walk.Frame().axes;
    t.curvature = d.curvature;
    t.conic = d.conic;
    t.terms = d.terms;
    const bool object = out.surfaces.empty(), image = k == lastSurface;
    const std::string_view word = GlassWord(d.glass);
    if (object) {
      out.objectAtInfinity = d.infinite;
      medium = GlassKey(d.glass);
      if (!GlassIndex(sys, d.glass, wave, index)) {
        why = TraceProblemWords(TTraceProblem::kGlassWithoutIndex, d.number, std::string(word));
        return false;
      }
    } else if (!image) {
      if (EqualsNoCase(word, "MIRROR")) {
        // Neither medium nor index changes, so the mirror's entry carries the index of the medium
        // in front of it.
        t.action = TFaceAction::kReflect;
      } else if (EqualsNoCase(word, "BLACK")) {
        t.action = TFaceAction::kAbsorb;
      } else if (GlassKey(d.glass) != medium) {
        // Only a change of glass key makes a refracting face; a surface with the same medium on
        // both sides keeps the default action.
        t.action = TFaceAction::kRefract;
        medium = GlassKey(d.glass);
        if (!GlassIndex(sys, d.glass, wave, index)) {
          why = TraceProblemWords(TTraceProblem::kGlassWithoutIndex, d.number, std::string(word));
          return false;
        }
      }
      // The object and image surfaces get no semi-diameter from the design.
      if (d.semiDiameter > 0) t.semi = d.semiDiameter;
    }
    t.index = index;
    out.surfaces.push_back(t);
    // The frame moves on only after the surface has taken its own vertex and axes from it.
    walk.PassSurface(d.thickness, d.glass);
  }
  if (out.surfaces.size() < 3) {
    why = TraceProblemWords(TTraceProblem::kNoSurfaces);
    return false;
  }
  return true;
}

namespace {

// Where a field's rays come from: a direction (an object at infinity) or a
// point on the object surface.
struct TFieldPoint {
  bool atInfinity = true;
  double tx = 0, ty = 0;  // direction tangents in object space
  double ox = 0, oy = 0;  // a point on the object surface, mm
};

// The launch frame: the object's axis, the entrance pupil on it.
struct TPupilFrame {
  TVec3 centre, x, y, z;
  double semi = 0;
  double objectToPupil = 0;  // along the axis, from the object surface
  TVec3 objectVertex;
};

TVec3 PupilPoint(const TPupilFrame& f, double px, double py) {
  return Add(f.centre, Add(Scaled(f.x, f.semi * px), Scaled(f.y, f.semi * py)));
}

// The ray from a field point through pupil point (px, py).
TRay FieldRay(const TPupilFrame& f, const TFieldPoint& fp, double px, double py) {
  const TVec3 e = PupilPoint(f, px, py);
  // For an object at infinity the ray starts on the entrance pupil itself, which may lie behind
  // the first surface; Intersect therefore accepts roots behind the start.
  if (fp.atInfinity) return {e, Unit(Add(f.z, Add(Scaled(f.x, fp.tx), Scaled(f.y, fp.ty))))};
  const TVec3 o = Add(f.objectVertex, Add(Scaled(f.x, fp.ox), Scaled(f.y, fp.oy)));
  return {o, Unit(Sub(e, o))};
}

// A field of angles from an object at a finite distance: the point of the
// object surface whose chief ray leaves at those angles.
TFieldPoint AnglesOnObject(const TPupilFrame& f, double tx, double ty) {
  TFieldPoint p;
  p.atInfinity = false;
  // The chief ray climbs from this point to the pupil centre on the axis, hence the minus sign.
  // With the pupil 100 mm from the object and a tangent of 0.1, the point lies at -10 mm.
  p.ox = -tx * f.objectToPupil;
  p.oy = -ty * f.objectToPupil;
  return p;
}

// Decentre and compression come first, the turn last. With vdy = 0.1 and vcy = 0.2 and no turn,
// the rim points py = 1 and -1 move to 0.9 and -0.7.
std::array<double, 2> Vignetted(const TDesignField& f, double px, double py) {
  double x = f.vdx + px * (1 - f.vcx), y = f.vdy + py * (1 - f.vcy);
  if (f.van != 0) {
    const double a = f.van * kPi / 180, c = std::cos(a), s = std::sin(a);
    const double xr = x * c - y * s, yr = x * s + y * c;
    x = xr, y = yr;
  }
  return {x, y};
}

}  // namespace

// Finds the entrance pupil from the stop, sizes it from the aperture type, turns each field into a
// direction or an object point, and aims one ray per pupil point. The surface list must come from
// DesignSurfaces for the same design. Without a pupil argument the hexapolar grid is used.
bool DesignLaunch(const TZmxSystem& design, const TTraceSystem& sys, TLaunch& out, TWords& why,
                  const std::vector<std::array<double, 2>>* pupil) {
  out = TLaunch();
  const TDesignOptics& o = design.FOptics;
  const size_t n = sys.surfaces.size();
  if (n < 3) {
    why = TraceProblemWords(TTraceProblem::kNoSurfaces);
    return false;
  }
  const size_t img = n - 1;
  // The stop: the surface its STOP line marks (the next one after a break), else surface 1.
  size_t stop = 1;
  // Only the first marked surface counts. Breaks are missing from the list, so a STOP on break 4
  // moves to the next number present, say 5.
  for (const TDesignSurface& d : o.surfaces)
    if (d.stop) {
      for (size_t i = 1; i < img; ++i)
        if (sys.surfaces[i].number >= d.number) {
          stop = i;
          break;
        }
      break;
    }
  // Paraxial rays are linear: one with height y and slope u before surface 1 is y times A plus u
  // times B everywhere behind it. The pupil, the working F-number and the field scale below all
  // rest on these two rays.
  const TParaxialRay A = TraceParaxial(sys, 1, 0, 1), B = TraceParaxial(sys, 0, 1, 1);
  const double yA = A.y[stop], yB = B.y[stop];
  // When the stop height does not depend on the height at surface 1, the stop's image in object
  // space lies at infinity and no pupil can be aimed at.
  if (!(std::fabs(yA) > 1e-14) || !std::isfinite(yB)) {
    why = TraceProblemWords(TTraceProblem::kPupilAtInfinity, sys.surfaces[stop].number);
    return false;
  }
  const TAxialPath path = AxialPath(sys);
  const double t0 = path.distance[0];  // object to surface 1
  // A ray through the stop's centre crosses the axis here in object space. For a thin lens of
  // focal length 50 with the stop 10 mm behind it, yA = 0.8 and yB = 10, so the pupil lies 12.5 mm
  // after the lens.
  const double zPupil = yB / yA;       // after surface 1, along the light
  const TParaxialData par = Paraxial(sys);
  const size_t last = par.lastFace;
  double semi = 0;
  auto needObject = [&]() {
    if (!sys.objectAtInfinity) return true;
    why = TraceProblemWords(TTraceProblem::kApertureNeedsObject);
    return false;
  };
  switch (o.aperture) {
    case TApertureType::kEntrancePupilDiameter:
      semi = o.apertureValue * o.unit / 2;
      if (!(semi > 0)) why = TraceProblemWords(TTraceProblem::kZeroAperture, 0, "ENPD " + TrimmedText(o.apertureValue, 6));
      break;
    case TApertureType::kImageSpaceFNumber:
      if (!(o.apertureValue > 0)) {
        why = TraceProblemWords(TTraceProblem::kZeroAperture, 0, "FNUM " + TrimmedText(o.apertureValue, 6));
      } else if (!std::isfinite(par.efl)) {
        why = TraceProblemWords(TTraceProblem::kAfocalFNumber);
      } else {
        // The F-number is the focal length over the pupil diameter: efl 100 at F/4 gives a
        // semi-diameter of 12.5.
        semi = std::fabs(par.efl) / (2 * o.apertureValue);
      }
      break;
    case TApertureType::kWorkingFNumber: {
      if (!(o.apertureValue > 0)) {
        why = TraceProblemWords(TTraceProblem::kZeroAperture, 0, "FNUM " + TrimmedText(o.apertureValue, 6) + " 1");
        break;
      }
      // The marginal ray through the rim of a pupil of unit semi-diameter.
      double u;
      if (sys.objectAtInfinity) {
        u = A.u[last];
      } else {
        // The slope from the axial object point to the rim of a unit pupil; at surface 1 that ray
        // has height s0 t0 and slope s0, which weight A and B.
        const double s0 = 1 / (zPupil + t0);
        u = s0 * t0 * A.u[last] + s0 * B.u[last];
      }
      // The image slope u belongs to a pupil of semi-diameter 1 and scales with it. For F/5 in air
      // and |u| = 0.01, the semi-diameter is 1 / (2 x 5 x 0.01) = 10.
      if (!(std::fabs(u) > 0) || !std::isfinite(u)) why = TraceProblemWords(TTraceProblem::kAfocalFNumber);
      else semi = 1 / (2 * sys.surfaces[last].index * o.apertureValue * std::fabs(u));
      break;
    }
    case TApertureType::kObjectSpaceNA:
    case TApertureType::kObjectConeAngle: {
      if (!needObject()) break;
      double angle;
      if (o.aperture == TApertureType::kObjectSpaceNA) {
        const double n0 = sys.surfaces[0].index;
        if (!(o.apertureValue > 0)) {
          why = TraceProblemWords(TTraceProblem::kZeroAperture, 0, "OBNA " + TrimmedText(o.apertureValue, 6));
          break;
        }
        // The aperture is n0 times a sine, so it must stay below n0 for the arcsine to give a cone
        // of less than 90 degrees.
        if (o.apertureValue >= n0) {
          why = TraceProblemWords(TTraceProblem::kApertureBeyondIndex, 0, TrimmedText(o.apertureValue, 6));
          break;
        }
        angle = std::asin(o.apertureValue / n0);
      } else {
        angle = o.apertureValue * kPi / 180;
        if (!(angle > 0 && angle < kPi / 2)) {
          why = TraceProblemWords(TTraceProblem::kZeroAperture, 0, "OBNA " + TrimmedText(o.apertureValue, 6) + " 1");
          break;
        }
      }
      semi = std::fabs(zPupil + t0) * std::tan(angle);
      break;
    }
    case TApertureType::kFloatByStopSize:
    case TApertureType::kNone: {
      // Read from the design and not from sys, because AutomaticSemiDiameters sets the
      // semi-diameters in sys to 0 and the stop must still size the pupil.
      double stopSemi = 0;
      for (const TDesignSurface& d : o.surfaces)
        if (d.number == sys.surfaces[stop].number) stopSemi = d.semiDiameter;
      // An axial ray of height 1 at the pupil has height yA at the stop. A stop semi-diameter of 4
      // with yA = 0.8 gives a pupil semi-diameter of 5.
      if (stopSemi > 0) semi = stopSemi / std::fabs(yA);
      else why = TraceProblemWords(TTraceProblem::kNoAperture, sys.surfaces[stop].number);
      break;
    }
  }
  if (!(semi > 0) || !std::isfinite(semi)) {
    // Keeps the more exact words a case above has already set.
    if (why.english.empty()) why = TraceProblemWords(TTraceProblem::kZeroAperture, 0, "0");
    return false;
  }
  out.pupilDiameter = 2 * semi;
  out.pupilPosition = zPupil;

  TPupilFrame f;
  const TTraceSurface& obj = sys.surfaces[0];
  f.x = AxisX(obj.axes), f.y = AxisY(obj.axes), f.z = AxisZ(obj.axes);
  f.objectVertex = obj.vertex;
  f.objectToPupil = t0 + zPupil;
  f.centre = Add(obj.vertex, Scaled(f.z, f.objectToPupil));
  f.semi = semi;

  // The fields: FTYP's count of them, or one on the axis.
  std::vector<TDesignField> fields(o.fields);
  // A count above the fields given adds fields on the axis, a smaller one cuts the list. A count
  // of 0 ends as one field on the axis.
  if (o.fieldCount >= 0) fields.resize(size_t(o.fieldCount));
  if (fields.empty()) fields.resize(1);
  const int type = o.fieldType;
  if (type < 0 || type > int(TFieldType::kRealImageHeight)) {
    why = TraceProblemWords(TTraceProblem::kFieldType, type);
    return false;
  }
  if (type == int(TFieldType::kObjectHeight) && sys.objectAtInfinity) {
    why = TraceProblemWords(TTraceProblem::kHeightsAtInfinity);
    return false;
  }
  // The paraxial chief ray's height on the image surface per unit of field
  // (a direction tangent, or a height on the object).
  const TParaxialRay& chiefA = A;
  double perUnit;
  if (sys.objectAtInfinity) {
    perUnit = -zPupil * chiefA.y[img] + B.y[img];
  } else {
    // The chief ray from object height 1 must reach the axis at the pupil, which fixes its slope
    // and its height 1 + u0 t0 at surface 1.
    const double u0 = -1 / f.objectToPupil;
    perUnit = (1 + u0 * t0) * chiefA.y[img] + u0 * B.y[img];
  }
  const std::vector<std::array<double, 2>> grid = pupil ? *pupil : HexapolarGrid(kPupilRings);
  for (size_t fi = 0; fi < fields.size(); ++fi) {
    const TDesignField& field = fields[fi];
    TFieldPoint fp;
    if (type == int(TFieldType::kAngle)) {
      const double tx = std::tan(field.x * kPi / 180), ty = std::tan(field.y * kPi / 180);
      if (sys.objectAtInfinity) fp.tx = tx, fp.ty = ty;
      else fp = AnglesOnObject(f, tx, ty);
    } else if (type == int(TFieldType::kObjectHeight)) {
      fp.atInfinity = false;
      fp.ox = field.x * o.unit, fp.oy = field.y * o.unit;
    } else {
      // Image heights: the paraxial chief ray's first, then the real one's.
      const double hx = field.x * o.unit, hy = field.y * o.unit;
      // A height other than 0 cannot be reached when the image height does not change with the
      // field; a height of 0 needs no division and stays on the axis.
      if ((hx != 0 || hy != 0) && !(std::fabs(perUnit) > 0)) {
        why = TraceProblemWords(TTraceProblem::kImageHeightUnreached, long(fi + 1));
        return false;
      }
      // With 50 mm of image height per unit of tangent, a height of 10 mm needs a tangent of 0.2.
      // For the real image height this is only the starting point.
      double px = hx == 0 ? 0 : hx / perUnit, py = hy == 0 ? 0 : hy / perUnit;
      auto make = [&](double a, double b) {
        TFieldPoint p;
        if (sys.objectAtInfinity) p.tx = a, p.ty = b;
        else p.atInfinity = false, p.ox = a, p.oy = b;
        return p;
      };
      if (type == int(TFieldType::kRealImageHeight) && (hx != 0 || hy != 0)) {
        // Newton's method on the real chief ray's intercept, its derivatives by differences.
        bool reached = false;
        for (int step = 0; step < 30 && !reached; ++step) {
          const TRayResult r0 = TraceRay(sys, FieldRay(f, make(px, py), 0, 0));
          if (r0.fate != TRayFate::kImaged) break;
          const double ex = r0.x - hx, ey = r0.y - hy;
          if (std::hypot(ex, ey) <= 1e-10 * (1 + std::hypot(hx, hy))) {
            reached = true;
            break;
          }
          // The step grows with the field values, so that it stays meaningful next to large object
          // heights.
          const double h = 1e-7 * (1 + std::hypot(px, py));
          const TRayResult rx = TraceRay(sys, FieldRay(f, make(px + h, py), 0, 0));
          const TRayResult ry = TraceRay(sys, FieldRay(f, make(px, py + h), 0, 0));
          if (rx.fate != TRayFate::kImaged || ry.fate != TRayFate::kImaged) break;
          // The matrix (a, b; c, d) holds the change of the image x and y with each field
          // coordinate; the two lines after the determinant check subtract its inverse times the
          // error.
          const double a = (rx.x - r0.x) / h, b = (ry.x - r0.x) / h, c = (rx.y - r0.y) / h, d = (ry.y - r0.y) / h;
          const double det = a * d - b * c;
          if (!(std::fabs(det) > 0)) break;
          px -= (d * ex - b * ey) / det;
          py -= (-c * ex + a * ey) / det;
        }
        // Comes from a lost chief ray, a determinant of 0 or too many steps; the whole launch then
        // fails, not just this field.
        if (!reached) {
          why = TraceProblemWords(TTraceProblem::kImageHeightUnreached, long(fi + 1));
          return false;
        }
      }
      fp = make(px, py);
    }
    TFieldRays fr;
    fr.field = field;
    for (const auto& g : grid) {
      // Rays keep the order of the pupil points. AutomaticSemiDiameters reads ray j as rim azimuth
      // j, so none may be dropped or moved here.
      const std::array<double, 2> p = Vignetted(field, g[0], g[1]);
      fr.rays.push_back(FieldRay(f, fp, p[0], p[1]));
    }
    out.fields.push_back(std::move(fr));
  }
  return true;
}

std::vector<TFieldSpot> TraceFields(const TTraceSystem& sys, const TLaunch& launch) {
  std::vector<TFieldSpot> spots;
  for (const TFieldRays& fr : launch.fields) {
    TFieldSpot s;
    s.field = fr.field;
    s.rays = int(fr.rays.size());
    double sx = 0, sy = 0;
    int got = 0;
    for (const TRay& ray : fr.rays) {
      s.results.push_back(TraceRay(sys, ray));
      const TRayResult& r = s.results.back();
      if (r.fate != TRayFate::kImaged) {
        ++s.lost;
        continue;
      }
      sx += r.x, sy += r.y, ++got;
    }
    if (!s.results.empty()) {
      // Ray 0 serves as the chief ray, which holds as long as the pupil list begins with its
      // centre.
      const TRayResult& c = s.results.front();
      s.chiefLost = c.fate != TRayFate::kImaged;
      s.chiefX = c.x, s.chiefY = c.y;
    }
    // With no ray imaged there is no centroid, and NaN keeps it from passing for a spot of size 0.
    if (got == 0) {
      s.rmsSpot = s.centroidX = s.centroidY = kNaN;
    } else {
      s.centroidX = sx / got, s.centroidY = sy / got;
      double sum = 0;
      for (const TRayResult& r : s.results)
        if (r.fate == TRayFate::kImaged) {
          const double dx = r.x - s.centroidX, dy = r.y - s.centroidY;
          sum += dx * dx + dy * dy;
        }
      // Millimetres become micrometres: two rays at x = -0.01 and 0.01 mm lie 0.01 from their
      // centroid and give 10. Lost rays do not enter the mean.
      s.rmsSpot = 1000 * std::sqrt(sum / got);
    }
    spots.push_back(std::move(s));
  }
  return spots;
}

// With a null launch only the paraxial data are filled in, so a design whose rays cannot be
// launched still reports its focal length.
TTraceReport TraceSystem(const TTraceSystem& sys, const TLaunch* launch) {
  TTraceReport rep;
  rep.paraxial = Paraxial(sys);
  if (!launch) return rep;
  rep.wavelength = launch->wavelength;
  rep.pupilDiameter = launch->pupilDiameter;
  rep.pupilPosition = launch->pupilPosition;
  rep.fields = TraceFields(sys, *launch);
  rep.spots = true;
  std::vector<int> lostAt(sys.surfaces.size(), 0);
  bool any = false;
  for (const TFieldSpot& s : rep.fields)
    for (const TRayResult& r : s.results) {
      if (r.fate == TRayFate::kImaged) any = true;
      else ++lostAt[r.surface];
    }
  if (!any) {
    // Names the surface that lost the most rays, the front one on a tie. This is done only when no
    // ray of any field reached the image.
    const size_t most = size_t(std::max_element(lostAt.begin(), lostAt.end()) - lostAt.begin());
    rep.untraced = TraceProblemWords(TTraceProblem::kEveryRayLost, sys.surfaces[most].number);
  }
  return rep;
}

TTraceReport TraceDesign(const TZmxSystem& design) {
  TTraceReport rep;
  TTraceSystem sys;
  TLaunch launch;
  const int wave = PrimaryWaveIndex(design);
  TWords why;
  if (wave >= 0 && DesignSurfaces(design, wave, sys, why)) {
    const bool launched = DesignLaunch(design, sys, launch, why);
    // Set after DesignLaunch, which resets the launch, and before TraceSystem, which copies the
    // wavelength into the report.
    launch.wavelength = design.FWaves->entries[size_t(wave)].Value;
    launch.waveIndex = wave;
    rep = TraceSystem(sys, launched ? &launch : nullptr);
  } else if (wave < 0) {
    why = TraceProblemWords(TTraceProblem::kNoSurfaces);
  }
  if (rep.untraced.english.empty()) rep.untraced = why;
  // Comes last because the assignment from TraceSystem replaces the whole report, including what
  // this call fills in.
  DescribeDesign(design, rep);
  return rep;
}

void DescribeDesign(const TZmxSystem& design, TTraceReport& rep) {
  const int wave = PrimaryWaveIndex(design);
  if (wave >= 0) rep.wavelength = design.FWaves->entries[size_t(wave)].Value;
  rep.fieldType = design.FOptics.fieldType;
  // Cleared so that describing into the same report twice does not list surfaces twice.
  rep.fitted.clear();
  rep.leftOut.clear();
  // A surface left out matters where it is a face: glass on one side of it, or a mirror.
  std::string medium;
  for (const TDesignSurface& d : design.FOptics.surfaces) {
    if (d.type == TDesignSurface::kCoordinateBreak) continue;
    if (d.fitted) rep.fitted.push_back(d.number);
    const std::string_view word = GlassWord(d.glass);
    const bool mirror = EqualsNoCase(word, "MIRROR") || EqualsNoCase(word, "BLACK");
    const std::string after = mirror ? medium : GlassKey(d.glass);
    // A dummy surface in air has the same medium on both sides and is not listed; an air-to-glass
    // face or a mirror without a made surface is. The medium moves on either way, so the next
    // surface is compared with the right glass.
    if (!d.made && (mirror || after != medium)) rep.leftOut.push_back(d.number);
    medium = after;
  }
}

// Traces a fan in the pupil's y direction for every field and returns the points of each ray. A
// ray lost on the way keeps its points up to there, with imaged false; a design that cannot be
// launched gives an empty list.
std::vector<TFanRay> FanPaths(const TZmxSystem& design, int rays, double lead) {
  std::vector<TFanRay> paths;
  const int wave = PrimaryWaveIndex(design);
  TTraceSystem sys;
  TWords why;
  TLaunch launch;
  if (wave < 0 || rays < 1 || !DesignSurfaces(design, wave, sys, why)) return paths;
  std::vector<std::array<double, 2>> fan;
  // Five rays give py = -1, -0.5, 0, 0.5 and 1; a single ray goes through the centre, which also
  // avoids dividing by rays - 1 = 0.
  for (int j = 0; j < rays; ++j) fan.push_back({0, rays == 1 ? 0 : -1 + 2.0 * j / (rays - 1)});
  if (!DesignLaunch(design, sys, launch, why, &fan)) return paths;
  for (size_t f = 0; f < launch.fields.size(); ++f)
    for (const TRay& ray : launch.fields[f].rays) {
      TFanRay r;
      r.field = f;
      r.imaged = TraceRay(sys, ray, &r.points).fate == TRayFate::kImaged;
      // Such a ray met no surface, so it has no segment to show, and the next line needs
      // points[1].
      if (r.points.size() < 2) continue;
      // The launch point lies on the entrance pupil, possibly inside or behind the lens. It is
      // replaced by a point lead millimetres before the first surface, back along the incoming
      // ray.
      if (sys.objectAtInfinity) r.points[0] = Sub(r.points[1], Scaled(Unit(ray.direction), lead));
      paths.push_back(std::move(r));
    }
  return paths;
}

}  // namespace zmx

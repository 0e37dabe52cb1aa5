/*
 * Turns the bodies of a model read back into a sequence of tracing surfaces, traces it beside the
 * design and measures how far the two differ. VerifyModel traces the design first, then reads the
 * bytes, has ModelSurfaces build the model's sequence and traces that with the same launch.
 * ModelSurfaces walks the bodies in file order, carrying the light's direction and the index of
 * the medium it is in. The figures gathered in TVerification are what Refused judges and
 * RefusalWords puts into words, so both have a meaning only once VerifyModel has filled them.
 */
#include "zmxwrk/output/Verify.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "zmxwrk/lens/Asphere.h"
#include "zmxwrk/lens/ZmxSystem.h"

namespace zmx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double Dot(const TVec3& a, const TVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
TVec3 Sub(const TVec3& a, const TVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// The vector must not be zero: the division would leave components that are not finite.
TVec3 Unit(const TVec3& v) { return Scaled(v, 1 / std::sqrt(Dot(v, v))); }
TVec3 Cross(const TVec3& a, const TVec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Axes whose z is d: a face is turned about its axis alike whatever x it has.
TMat3 AxesAlong(const TVec3& d) {
  const TVec3 z = Unit(d);
  // The helper must not be parallel to z, or the cross product below vanishes and Unit divides by
  // zero. For d = (1, 0, 0) the helper is (0, 1, 0), which gives y = (0, 0, 1) and x = (0, 1, 0),
  // a right-handed set.
  const TVec3 helper = std::fabs(z[0]) < 0.9 ? TVec3{1, 0, 0} : TVec3{0, 1, 0};
  const TVec3 y = Unit(Cross(z, helper)), x = Cross(y, z);
  // The axes are the columns of the matrix, not its rows.
  return {{{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}}};
}

// Where a body stands in the tracing axes: the vertices of its two faces, the unit direction from
// front to back, and axes whose z is that direction.
struct TBodyFrame {
  TVec3 front, back, direction;
  TMat3 axes;
};

TBodyFrame FrameOf(const TModelBody& b) {
  TBodyFrame f;
  f.direction = Unit(FromModelAxes(b.direction));
  f.front = FromModelAxes(b.position);
  f.back = Add(f.front, Scaled(f.direction, b.length));
  // Unfolded bodies lie along ZEMAX's z: keep its axes, as the design's.
  if (f.direction[0] == 0 && f.direction[1] == 0) {
    f.axes = kIdentity;
    // A half-turn about x rather than a flip of z alone, so that the axes stay right-handed.
    if (f.direction[2] < 0) f.axes = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
  } else {
    f.axes = AxesAlong(f.direction);
  }
  return f;
}

// The index is that of the medium the light is in after the face. The number is the body's place
// from 1, so both faces of a body carry the same one.
TTraceSurface FaceSurface(const TModelBody& b, size_t k, bool front, TFaceAction action, double index) {
  const TBodyFrame f = FrameOf(b);
  const TModelFace& face = front ? b.front : b.back;
  TTraceSurface s;
  s.number = int32_t(k + 1);
  s.vertex = front ? f.front : f.back;
  s.axes = f.axes;
  s.curvature = face.curvature;
  s.conic = face.conic;
  s.semi = face.diameter / 2;
  s.action = action;
  s.index = index;
  return s;
}

// Two faces are one where they stand at one vertex with one shape.
bool SameFace(const TTraceSurface& a, const TTraceSurface& b) {
  const TVec3 d = Sub(a.vertex, b.vertex);
  // The tolerance grows with the distance from the origin: at 99 from it, vertices up to 1e-7
  // apart still count as one.
  const double scale = 1 + std::sqrt(Dot(a.vertex, a.vertex));
  if (std::sqrt(Dot(d, d)) > 1e-9 * scale) return false;
  const double along = Dot(AxisZ(a.axes), AxisZ(b.axes));
  if (std::fabs(along) < 1 - 1e-12) return false;
  // Curvature is signed along the face's own z. When the two axes are opposed, one shape has
  // opposite signs: 0.02 along +z is -0.02 along -z.
  const double cb = along > 0 ? b.curvature : -b.curvature;
  return std::fabs(a.curvature - cb) <= 1e-12 * (1 + std::fabs(a.curvature)) &&
         std::fabs(a.conic - b.conic) <= 1e-9 * (1 + std::fabs(a.conic));
}

// Only such a body can be passed through on the way back; a mirror or a black face ends the search
// in retrace.
bool IsLens(const TModelBody& b) { return b.front.finish == "TRANSPARENT" && b.back.finish == "TRANSPARENT"; }

}  // namespace

// out is emptied before design is read, so the two must be different objects. On success it begins
// with the design's object surface and ends with its image surface.
bool ModelSurfaces(const TModelFile& m, const TTraceSystem& design, int wave, TTraceSystem& out, TWords& why) {
  out = TTraceSystem();
  if (design.surfaces.size() < 2) return false;
  if (wave < 0 || size_t(wave) >= m.colours.size()) {
    why = {"the model holds " + std::to_string(m.colours.size()) + " colours, not the wavelength traced",
           "в модели " + std::to_string(m.colours.size()) + " цветов, а не длина волны трассировки"};
    return false;
  }
  if (m.bodies.empty()) {
    why = {"the model has no body", "в модели нет ни одного тела"};
    return false;
  }
  // The medium between bodies: the model's AIR row.
  double air = 1;
  // Without an AIR row that reaches this wave the index stays 1; among several such rows the last
  // one counts.
  for (const TModelGlass& g : m.glasses)
    if (g.name == "AIR" && size_t(wave) < g.indices.size()) air = g.indices[size_t(wave)];
  out.objectAtInfinity = design.objectAtInfinity;
  TTraceSurface object = design.surfaces.front();
  object.index = air;
  out.surfaces.push_back(object);
  double n = air;
  // Runs in step with out.surfaces, which is why faces are added through push. The object's entry
  // is false, so the first body is never cemented to it.
  std::vector<bool> leaving{false};  // a face the light leaves a body through into air
  TVec3 d = AxisZ(object.axes);      // the light's direction
  auto push = [&](TTraceSurface s, bool leaves) {
    out.surfaces.push_back(s);
    leaving.push_back(leaves);
    n = s.index;
  };
  // Call it before leave for the same body. It takes the far face of the last body as its own when
  // the two coincide, so a cemented pair gives three surfaces instead of four with no air between.
  auto enter = [&](const TModelBody& b, size_t k, bool front) {
    TTraceSurface s = FaceSurface(b, k, front, TFaceAction::kRefract, b.indices[size_t(wave)]);
    if (leaving.back() && SameFace(out.surfaces.back(), s)) {
      // Cemented: the light goes from one glass into the next.
      TTraceSurface& shared = out.surfaces.back();
      shared.index = s.index;
      // The smaller aperture limits the light at a shared face.
      shared.semi = std::min(shared.semi, s.semi);
      leaving.back() = false;
      n = s.index;
      return;
    }
    push(s, false);
  };
  auto leave = [&](const TModelBody& b, size_t k, bool front) {
    push(FaceSurface(b, k, front, TFaceAction::kRefract, air), true);
  };
  // The light stays in the medium it came through, so n is passed on unchanged: air at a front
  // mirror, the body's glass at a back one.
  auto reflect = [&](const TModelBody& b, size_t k, bool front) {
    TTraceSurface s = FaceSurface(b, k, front, TFaceAction::kReflect, n);
    push(s, false);
    const TVec3 z = AxisZ(s.axes);
    // The part of d along the face's z is reversed: (0, 0, 1) on a face with z = (0, 0, 1) becomes
    // (0, 0, -1). The sign of z does not matter.
    d = Unit(Sub(d, Scaled(z, 2 * Dot(d, z))));
  };
  // After a reflection at body k, the lenses before it whose vertices lie
  // on the light's axis back, between the mirror and where the light goes
  // next, are met again, back to front.
  auto retrace = [&](size_t k) {
    const TVec3 mirror = out.surfaces.back().vertex;
    const TVec3 target = k + 1 < m.bodies.size() ? FrameOf(m.bodies[k + 1]).front : design.surfaces.back().vertex;
    // With the mirror at z = 100, light going to -z and the next body at z = 0, reach is 100. A
    // lens from 40 to 50 has its vertices 60 and 50 along the way, so it is met again. A target
    // behind the light makes reach negative and nothing qualifies.
    const double reach = Dot(Sub(target, mirror), d);
    auto onTheWay = [&](const TVec3& p) {
      const TVec3 r = Sub(p, mirror);
      const double along = Dot(r, d);
      const TVec3 off = Sub(r, Scaled(d, along));
      return along > 1e-9 && along < reach && std::sqrt(Dot(off, off)) <= 1e-6 * (1 + std::fabs(along));
    };
    // Walks from the nearest body backwards and stops at the first that is no lens or lies off the
    // way; those before it are not tried. The back face is entered first, and cemented lenses
    // share their face here too.
    for (size_t j = k; j-- > 0;) {
      const TModelBody& b = m.bodies[j];
      if (!IsLens(b)) break;
      const TBodyFrame f = FrameOf(b);
      if (!onTheWay(f.back) || !onTheWay(f.front)) break;
      enter(b, j, false);
      leave(b, j, true);
    }
  };
  for (size_t k = 0; k < m.bodies.size(); ++k) {
    const TModelBody& b = m.bodies[k];
    if (b.front.finish == "MIRROR") {
      reflect(b, k, true);
      retrace(k);
      continue;
    }
    if (b.front.finish == "BLACK") {
      push(FaceSurface(b, k, true, TFaceAction::kAbsorb, n), false);
      // Nothing beyond an absorbing face is met, so the remaining bodies are skipped.
      break;
    }
    enter(b, k, true);
    if (b.back.finish == "TRANSPARENT") {
      leave(b, k, false);
    } else if (b.back.finish == "MIRROR") {
      reflect(b, k, false);
      // The glass is left before retrace runs, since retrace starts from the last surface added
      // and its lenses are entered from air.
      leave(b, k, true);
      retrace(k);
    } else {
      push(FaceSurface(b, k, false, TFaceAction::kAbsorb, n), false);
      break;
    }
  }
  TTraceSurface image = design.surfaces.back();
  // The medium after the last face goes on past the image, so the image surface itself bends
  // nothing.
  image.index = n;
  out.surfaces.push_back(image);
  return true;
}

// NaN means not measured. Refused counts on it: a spot change never set fails its comparison and
// refuses the model.
TVerification::TVerification() : eflChange(kNaN), spotChange(kNaN), maxRayChange(kNaN) {}

void TVerification::ForgetRays() {
  // Assigning an empty vector gives the memory back, which clear() would keep.
  for (TTraceReport* r : {&design, &model})
    for (TFieldSpot& f : r->fields) f.results = std::vector<TRayResult>();
}

bool TVerification::Refused(double limit) const {
  if (!failed.english.empty() || !design.untraced.english.empty() || !model.untraced.english.empty()) return true;
  // Written as a negated <= so that NaN refuses as well. With a limit of 0 a growth of 5e-7 µm
  // passes, and so does a spot that shrinks.
  return raysLost > 0 || !(spotChange <= limit + kSpotRounding);
}

namespace {

std::string SurfaceList(const std::vector<int32_t>& v) {
  std::string t;
  for (int32_t n : v) t += (t.empty() ? "" : ", ") + std::to_string(n);
  return t;
}

std::string Spots(const TTraceReport& r) {
  std::string t;
  // A field without a finite spot keeps its place as "-", so the design's and the model's lists
  // can be read field against field.
  for (const TFieldSpot& f : r.fields) t += (t.empty() ? "" : "/") + (std::isfinite(f.rmsSpot) ? TrimmedText(f.rmsSpot, 3) : "-");
  return t;
}

// The figures a refusal gives, and the surfaces that made the model differ.
TWords Figures(const TVerification& v) {
  const auto mm = [](double x) { return std::isfinite(x) ? TrimmedText(x, 4) : std::string("-"); };
  TWords w{"focal length " + mm(v.design.paraxial.efl) + " mm in the design, " + mm(v.model.paraxial.efl) +
               " mm in the model",
           "фокусное расстояние " + mm(v.design.paraxial.efl) + " мм в дизайне, " + mm(v.model.paraxial.efl) +
               " мм в модели"};
  if (!v.design.fields.empty() && !v.model.fields.empty()) {
    w.english += "; RMS spot " + Spots(v.design) + " µm, in the model " + Spots(v.model) + " µm";
    w.russian += "; СКО пятна " + Spots(v.design) + " мкм, в модели " + Spots(v.model) + " мкм";
  }
  if (!v.design.fitted.empty()) {
    w.english += "; written as fitted conics: surface " + SurfaceList(v.design.fitted);
    w.russian += "; записаны наилучшими кониками: поверхность " + SurfaceList(v.design.fitted);
  }
  if (!v.design.leftOut.empty()) {
    w.english += "; left out: surface " + SurfaceList(v.design.leftOut);
    w.russian += "; пропущены: поверхность " + SurfaceList(v.design.leftOut);
  }
  return w;
}

}  // namespace

// Causes are tried from the most basic on, and the first found is the one told. The last return
// takes the spot growth for granted, so call this only when Refused gave true for the same limit.
TWords TVerification::RefusalWords(double limit) const {
  const std::string um = TrimmedText(limit, 3);
  if (!failed.english.empty())
    return {"it cannot be proven: " + failed.english, "её нельзя проверить: " + failed.In(Language::Russian)};
  if (!design.untraced.english.empty())
    return {"it cannot be proven: the design is not traced: " + design.untraced.english,
            "её нельзя проверить: дизайн не трассируется: " + design.untraced.In(Language::Russian)};
  const TWords f = Figures(*this);
  if (!model.untraced.english.empty())
    return {"the model is not traced: " + model.untraced.english + " (" + f.english + ")",
            "модель не трассируется: " + model.untraced.In(Language::Russian) + " (" + f.russian + ")"};
  if (raysLost > 0)
    return {"the model loses " + std::to_string(raysLost) + " rays that the design images (" + f.english + ")",
            "модель теряет лучей, которые дизайн доводит до изображения: " + std::to_string(raysLost) + " (" +
                f.russian + ")"};
  const std::string by = std::isfinite(spotChange) ? TrimmedText(spotChange, 3) : "infinity";
  return {"its RMS spot grows by " + by + " µm, more than " + um + " µm (" + f.english + ")",
          "её СКО пятна растёт на " + (std::isfinite(spotChange) ? by : std::string("бесконечность")) +
              " мкм, больше " + um + " мкм (" + f.russian + ")"};
}

TVerification VerifyModel(const TZmxSystem& design, std::string_view bytes) {
  TVerification v;
  const int wave = PrimaryWaveIndex(design);
  TTraceSystem dsys, msys;
  TWords why;
  if (wave < 0 || !DesignSurfaces(design, wave, dsys, why)) {
    v.design.untraced = why;
    v.failed = why;
    DescribeDesign(design, v.design);
    return v;
  }
  TLaunch launch;
  TWords launchWhy;
  // The launch is worked out from the design alone and used for both traces; only so can rays be
  // compared one by one by their index.
  const bool launched = DesignLaunch(design, dsys, launch, launchWhy);
  launch.wavelength = design.FWaves->entries[size_t(wave)].Value;
  launch.waveIndex = wave;
  v.design = TraceSystem(dsys, launched ? &launch : nullptr);
  // Must follow TraceSystem, whose result replaces the whole report; the same holds for
  // DescribeDesign.
  if (!launched) v.design.untraced = launchWhy;
  DescribeDesign(design, v.design);

  TModelFile m;
  const TModelRead read = ReadModel(bytes, m);
  if (!read.ok) {
    const std::string at = read.line > 0 ? "line " + std::to_string(read.line) + ": " : "";
    const std::string atRu = read.line > 0 ? "строка " + std::to_string(read.line) + ": " : "";
    v.failed = {"the model cannot be read back: " + at + read.what, "модель не читается: " + atRu + read.what};
    return v;
  }
  // The design's wave number is used to pick the model's colour, which makes sense only when both
  // hold equally many.
  if (m.colours.size() != size_t(design.FWaves->Count)) {
    v.failed = {"the model holds " + std::to_string(m.colours.size()) + " colours, the design " +
                    std::to_string(design.FWaves->Count) + " wavelengths",
                "в модели цветов " + std::to_string(m.colours.size()) + ", в дизайне длин волн " +
                    std::to_string(design.FWaves->Count)};
    return v;
  }
  if (!ModelSurfaces(m, dsys, wave, msys, why)) {
    v.failed = why;
    return v;
  }
  v.modelTraced = true;
  v.model = TraceSystem(msys, launched ? &launch : nullptr);
  if (!launched) v.model.untraced = launchWhy;
  v.model.wavelength = v.design.wavelength;
  v.model.fieldType = v.design.fieldType;

  const double fd = v.design.paraxial.efl, fm = v.model.paraxial.efl;
  // A fraction, not a percentage: 100 mm in the design and 101 mm in the model give 0.01. It is
  // set even when no rays could be launched.
  if (std::isfinite(fd) && std::isfinite(fm) && fd != 0) v.eflChange = (fm - fd) / fd;
  if (!launched) return v;
  // Starting below every number lets a shrinking spot show as negative: 5 µm becoming 4 µm gives
  // -1, not 0.
  double spot = -kInf, ray = 0;
  bool compared = false;
  for (size_t f = 0; f < v.design.fields.size() && f < v.model.fields.size(); ++f) {
    const TFieldSpot& a = v.design.fields[f];
    const TFieldSpot& b = v.model.fields[f];
    // Fields whose design spot is not finite are passed over; if that is so for all, spotChange
    // stays NaN.
    if (std::isfinite(a.rmsSpot)) spot = std::max(spot, std::isfinite(b.rmsSpot) ? b.rmsSpot - a.rmsSpot : kInf);
    for (size_t r = 0; r < a.results.size() && r < b.results.size(); ++r) {
      const bool da = a.results[r].fate == TRayFate::kImaged, db = b.results[r].fate == TRayFate::kImaged;
      // Counted one way only: a ray the model images and the design does not is no loss.
      if (da && !db) ++v.raysLost;
      if (da && db) {
        const TVec3 d = Sub(a.results[r].point, b.results[r].point);
        // From millimetres to micrometres: intercepts 0.002 mm apart give 2.
        ray = std::max(ray, 1000 * std::sqrt(Dot(d, d)));
        compared = true;
      }
    }
  }
  if (spot > -kInf) v.spotChange = spot;
  if (compared) v.maxRayChange = ray;
  return v;
}

}  // namespace zmx

// The ray trace against independent workings: the lensmaker's formula, a
// mirror's focus at R/2, a paraboloid's perfect axial image beside a
// sphere's spherical aberration, a plate's focal shift t (n - 1) / n, the
// Cooke triplet sample worked by tests/tools/trace_reference.py, and fold
// mirrors that change no focal length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "base/RunSettings.h"
#include "tests/lens/LensTestUtil.h"
#include "zmxwrk/lens/Trace.h"

namespace zmx {
namespace {

// A number as the lens file needs it, all its digits kept.
std::string N(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

void ExpectRelative(double got, double want, double rel, const std::string& what) {
  EXPECT_LE(std::fabs(got - want), rel * std::fabs(want)) << what << ": " << N(got) << " against " << N(want);
}

class Trace : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override { ResetProcessState(); }
  const TZmxSystem& Read(const std::string& text) {
    std::vector<TDropReason> dropped;
    EXPECT_EQ(test::ReadText(text, &dropped), 1) << (dropped.empty() ? "" : dropped[0].text);
    EXPECT_NE(ZmxSystems, nullptr);
    return *ZmxSystems;
  }
  // The index the bodies of glass carry at the traced wavelength: the
  // design's input, which the formulas take.
  static double BodyIndex(const TZmxSystem& s, size_t body = 0) {
    const TZmxTelo* b = s.FBodies;
    for (size_t k = 0; k < body; ++k) b = b->FNext;
    return b->FIndices->entries[size_t(PrimaryWaveIndex(s))].Value;
  }
};

// One lens of a model glass at the d line, in air, object at infinity.
std::string Singlet(double c1, double c2, double t, const std::string& extra = "", double back = 50,
                    const std::string& glass = "GLAS MODEL 1 0 1.5 50") {
  return "VERS 1\r\nWAVL 0.5875618\r\nENPD 4\r\n" + extra +
         test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV " + N(c1), "DISZ " + N(t), glass, "DIAM 10",
                     "SURF 2", "CURV " + N(c2), "DISZ " + N(back), "DIAM 10", "SURF 3", "DIAM 5"});
}

TEST_F(Trace, SingletFocusesByTheLensmakersFormula) {
  struct Row {
    double r1, r2, t;  // 0: a plane
  };
  const Row rows[] = {{50, -50, 5}, {30, 60, 4}, {0, -40, 6}, {40, 0, 6}, {-40, 40, 3}, {-60, -30, 4}};
  for (const Row& r : rows) {
    const double c1 = r.r1 == 0 ? 0 : 1 / r.r1, c2 = r.r2 == 0 ? 0 : 1 / r.r2;
    const TZmxSystem& s = Read(Singlet(c1, c2, r.t));
    const double n = BodyIndex(s);
    const double power = (n - 1) * (c1 - c2 + (n - 1) * r.t * c1 * c2 / n);
    const double f = 1 / power, bfl = f * (1 - (n - 1) * r.t * c1 / n);
    const TTraceReport rep = TraceDesign(s);
    const std::string row = "R1 " + N(r.r1) + " R2 " + N(r.r2);
    ExpectRelative(rep.paraxial.efl, f, 1e-12, row + " efl");
    ExpectRelative(rep.paraxial.bfl, bfl, 1e-12, row + " bfl");
    ExpectRelative(rep.paraxial.paraxialImage, bfl, 1e-12, row + " image of infinity");
    EXPECT_EQ(rep.paraxial.imageSurface, 50) << row;
  }
}

TEST_F(Trace, OneSurfaceIntoGlassFocusesInsideIt) {
  // A sphere of radius R into glass of index n: the focus n R / (n - 1)
  // behind it, the focal length in air R / (n - 1).
  const double r = 20;
  const std::string text =
      "VERS 1\r\nWAVL 0.5875618\r\nENPD 4\r\n" +
      test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV " + N(1 / r), "DISZ 70", "GLAS MODEL 1 0 1.5 50",
                  "DIAM 10", "SURF 2", "DIAM 5"});
  const TZmxSystem& s = Read(text);
  const double n = BodyIndex(s);
  const TTraceReport rep = TraceDesign(s);
  ExpectRelative(rep.paraxial.bfl, n * r / (n - 1), 1e-13, "focus in glass");
  ExpectRelative(rep.paraxial.efl, r / (n - 1), 1e-13, "focal length in air");
}

TEST_F(Trace, AnAsphereSquareTermIsCurvatureNearTheAxis) {
  // sag = a1 r^2 is paraxially a sphere of curvature 2 a1.
  RunSettings.AsphereTolerance = 1;
  const std::string asphere =
      "VERS 1\r\nWAVL 0.5875618\r\nENPD 2\r\n" +
      test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "TYPE EVENASPH", "PARM 1 0.01", "DISZ 5",
                  "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 2", "CURV -0.02", "DISZ 50", "DIAM 10", "SURF 3", "DIAM 5"});
  const TTraceReport a = TraceDesign(Read(asphere));
  const TTraceReport sphere = TraceDesign(Read(Singlet(0.02, -0.02, 5)));
  ExpectRelative(a.paraxial.efl, sphere.paraxial.efl, 1e-13, "efl");
}

TEST_F(Trace, ApertureTypesGiveTheirEntrancePupils) {
  // A singlet with its stop at surface 1 (the entrance pupil there), the
  // object 200 mm before it; its paraxial marginal ray worked here with
  // ray-transfer matrices on (y, n u).
  const double c1 = 0.02, c2 = -0.02, t = 5, d = 200;
  auto design = [&](const std::string& aperture) {
    return "VERS 1\r\nWAVL 0.5875618\r\n" + aperture +
           test::Crlf({"SURF 0", "DISZ " + N(d), "SURF 1", "CURV " + N(c1), "DISZ " + N(t), "GLAS MODEL 1 0 1.5 50",
                       "DIAM 10", "SURF 2", "CURV " + N(c2), "DISZ 80", "DIAM 10", "SURF 3", "DIAM 5"});
  };
  const TZmxSystem& s = Read(design("ENPD 6\r\n"));
  const double n = BodyIndex(s);
  // The slope after the lens of a ray from the axial object point through height 1 of the pupil.
  double y = 1, nu = 1 / d;
  nu -= y * (n - 1) * c1;
  y += t * nu / n;
  nu -= y * (1 - n) * c2;
  const double working = 5;
  const double efl = 1 / ((n - 1) * (c1 - c2 + (n - 1) * t * c1 * c2 / n));
  struct Row {
    std::string line;
    double diameter;
  };
  const Row rows[] = {
      {"ENPD 6\r\n", 6},
      {"FLOA\r\n", 20},                        // the stop's semi-diameter, 10
      {"", 20},                                // the same without any aperture line
      {"FNUM 4 0\r\n", efl / 4},              // image space: efl over the pupil
      {"FNUM 5 1\r\n", 2 / (2 * working * std::fabs(nu))},  // 1 / (2 n' |u'|)
      {"OBNA 0.02 0\r\n", 2 * d * std::tan(std::asin(0.02))},
      {"OBNA 1.5 1\r\n", 2 * d * std::tan(1.5 * 3.14159265358979323846 / 180)},
  };
  for (const Row& r : rows) {
    const TTraceReport rep = TraceDesign(Read(design(r.line)));
    EXPECT_EQ(rep.untraced.english, "") << r.line;
    ExpectRelative(rep.pupilDiameter, r.diameter, 1e-12, r.line);
    EXPECT_EQ(rep.pupilPosition, 0) << r.line;
  }
}

// A mirror of radius r (light along +z), the image surface where the light goes after it.
std::string Mirror(double r, double conic, double enpd, double image) {
  return "VERS 1\r\nWAVL 0.55\r\nENPD " + N(enpd) + "\r\n" +
         test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV " + N(1 / r), "CONI " + N(conic), "DISZ " + N(image),
                     "GLAS MIRROR", "DIAM " + N(enpd), "SURF 2", "DIAM 5"});
}

TEST_F(Trace, MirrorFocusesAtHalfItsRadius) {
  // Concave towards the light (the centre on the side it comes from) and convex.
  for (double r : {-200.0, 200.0, -1000.0}) {
    const TTraceReport rep = TraceDesign(Read(Mirror(r, 0, 20, r / 2)));
    ExpectRelative(rep.paraxial.efl, -r / 2, 1e-13, "R " + N(r));
    ExpectRelative(rep.paraxial.bfl, -r / 2, 1e-13, "R " + N(r));
    // The image surface, DISZ R/2 against the light, lies at the focus.
    ExpectRelative(rep.paraxial.imageSurface, -r / 2, 1e-13, "R " + N(r));
  }
}

// The pupil radii of the hexapolar grid, ring by ring: ring i of 8 holds 6 i rays at i/8.
double GridRms(double (*intercept)(double h), double semi) {
  double sum = 0;
  int rays = 1;
  for (int i = 1; i <= 8; ++i) {
    const double y = intercept(semi * i / 8);
    sum += 6 * i * y * y;
    rays += 6 * i;
  }
  return std::sqrt(sum / rays);
}

constexpr double kRadius = 1000;  // the mirror's, mm
// Where a ray parallel to the axis at height h, reflected by a sphere of
// radius kRadius, crosses the paraxial focal plane: exactly, from the
// triangle the centre of curvature makes, and by the third-order formula.
double SphereIntercept(double h) {
  const double cosT = std::sqrt(1 - h * h / (kRadius * kRadius));
  const double mirror = kRadius * (1 - cosT);          // the mirror point's depth, along the light back
  const double cross = kRadius - kRadius / (2 * cosT);  // where the ray crosses the axis
  return h * (cross - kRadius / 2) / (cross - mirror);
}
double ThirdOrderIntercept(double h) { return -h * h * h / (2 * kRadius * kRadius); }

TEST_F(Trace, ParaboloidImagesAPointWhereASphereHasSphericalAberration) {
  const double semi = 25;
  const TTraceReport sphere = TraceDesign(Read(Mirror(-kRadius, 0, 2 * semi, -kRadius / 2)));
  ASSERT_EQ(sphere.fields.size(), 1u);
  EXPECT_EQ(sphere.fields[0].rays, 217);
  EXPECT_EQ(sphere.fields[0].lost, 0);
  const double exact = 1000 * GridRms(SphereIntercept, semi), third = 1000 * GridRms(ThirdOrderIntercept, semi);
  ExpectRelative(sphere.fields[0].rmsSpot, exact, 1e-9, "sphere, exact");
  // The third order leaves out terms of (h / R)^2 = 6e-4 of it.
  ExpectRelative(sphere.fields[0].rmsSpot, third, 2e-3, "sphere, third order");
  EXPECT_GT(sphere.fields[0].rmsSpot, 1);  // 1.4 µm

  const TTraceReport parabola = TraceDesign(Read(Mirror(-kRadius, -1, 2 * semi, -kRadius / 2)));
  EXPECT_LT(parabola.fields[0].rmsSpot, 1e-6);
  // Its neighbour a hair off the paraboloid is no point.
  const TTraceReport almost = TraceDesign(Read(Mirror(-kRadius, -0.99, 2 * semi, -kRadius / 2)));
  EXPECT_GT(almost.fields[0].rmsSpot, 0.01);
}

TEST_F(Trace, PlateInAConvergingBeamMovesTheFocusByTOverNTimesNMinusOne) {
  const double c1 = 0.02, c2 = -0.02;
  struct Row {
    double t;
    const char* glass;
  };
  for (const Row r : {Row{5, "GLAS MODEL 1 0 1.5 50"}, Row{12, "GLAS MODEL 1 0 1.7 40"}}) {
    const TTraceReport lens = TraceDesign(Read(Singlet(c1, c2, 5)));
    const double focus = 5 + lens.paraxial.paraxialImage;  // from the lens's first vertex
    const std::string withPlate =
        "VERS 1\r\nWAVL 0.5875618\r\nENPD 4\r\n" +
        test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV " + N(c1), "DISZ 5", "GLAS MODEL 1 0 1.5 50",
                    "DIAM 10", "SURF 2", "CURV " + N(c2), "DISZ 10", "DIAM 10", "SURF 3", "DISZ " + N(r.t), r.glass,
                    "DIAM 10", "SURF 4", "DISZ 50", "DIAM 10", "SURF 5", "DIAM 5"});
    const TZmxSystem& s = Read(withPlate);
    const double n = BodyIndex(s, 1);
    const TTraceReport plate = TraceDesign(s);
    const double moved = 5 + 10 + r.t + plate.paraxial.paraxialImage;
    ExpectRelative(moved - focus, r.t * (n - 1) / n, 1e-10, "plate of " + N(r.t) + " mm");
    EXPECT_EQ(plate.paraxial.efl, lens.paraxial.efl);  // a plate has no power
  }
}

// Worked out by tests/tools/trace_reference.py (y-nu and its own real-ray trace).
TEST_F(Trace, CookeTripletSampleAsWorkedIndependently) {
  LoadCatalogFolder(test::SamplesPath("glass"));
  ReleaseSystems();
  ASSERT_EQ(ReadZmxFile(test::SamplesPath("CookeTriplet.zmx"), test::SamplesPath("glass/")), 1);
  const TTraceReport rep = TraceDesign(*ZmxSystems);
  EXPECT_EQ(rep.untraced.english, "");
  EXPECT_EQ(rep.wavelength, 0.55);
  ExpectRelative(rep.paraxial.efl, 49.9999817309, 1e-10, "efl");
  ExpectRelative(rep.paraxial.bfl, 42.4150629660, 1e-10, "bfl");
  ExpectRelative(rep.pupilPosition, 11.5121551687, 1e-10, "entrance pupil");
  EXPECT_EQ(rep.pupilDiameter, 10);
  const double rms[] = {4.249871355, 16.261393008, 11.848309780};
  const double centroid[] = {0, 12.421739732, 18.135043191};
  ASSERT_EQ(rep.fields.size(), 3u);
  for (size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(rep.fields[f].rays, 217);
    EXPECT_EQ(rep.fields[f].lost, 0);
    ExpectRelative(rep.fields[f].rmsSpot, rms[f], 1e-9, "rms of field " + std::to_string(f + 1));
    EXPECT_NEAR(rep.fields[f].centroidY, centroid[f], 1e-9) << "field " << f + 1;
    EXPECT_NEAR(rep.fields[f].centroidX, 0, 1e-12);
  }
}

// A singlet, then a flat mirror between two coordinate breaks that fold
// the light by 90 degrees about an axis; the same path length to the image.
std::string Folded(int parm, double tilt) {
  return "VERS 1\r\nWAVL 0.5875618\r\nENPD 4\r\nFTYP 0 0 2 1 0 0 0\r\nXFLN 0 1\r\nYFLN 0 2\r\n" +
         test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV 0.02", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                     "SURF 2", "CURV -0.02", "DISZ 20", "DIAM 10", "SURF 3", "TYPE COORDBRK",
                     "PARM " + std::to_string(parm) + " " + N(tilt), "DISZ 0", "SURF 4", "DISZ 0", "GLAS MIRROR",
                     "DIAM 20", "SURF 5", "TYPE COORDBRK", "PARM " + std::to_string(parm) + " " + N(tilt),
                     "DISZ -27", "SURF 6", "DIAM 5"});
}

TEST_F(Trace, FoldMirrorsChangeNoFocalLength) {
  const std::string straight =
      "VERS 1\r\nWAVL 0.5875618\r\nENPD 4\r\nFTYP 0 0 2 1 0 0 0\r\nXFLN 0 1\r\nYFLN 0 2\r\n" +
      test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV 0.02", "DISZ 5", "GLAS MODEL 1 0 1.5 50", "DIAM 10",
                  "SURF 2", "CURV -0.02", "DISZ 47", "DIAM 10", "SURF 3", "DIAM 5"});
  const TTraceReport ref = TraceDesign(Read(straight));
  ASSERT_EQ(ref.fields.size(), 2u);
  // Tilts about x and about y, either way.
  for (const auto& [parm, tilt] : {std::pair{3, 45.0}, {3, -45.0}, {4, 45.0}, {4, -45.0}}) {
    const TZmxSystem& s = Read(Folded(parm, tilt));
    ASSERT_TRUE(s.FFolded);
    const TTraceReport rep = TraceDesign(s);
    const std::string row = "PARM " + std::to_string(parm) + " " + N(tilt);
    EXPECT_EQ(rep.untraced.english, "") << row;
    ExpectRelative(rep.paraxial.efl, ref.paraxial.efl, 1e-14, row);
    // From the last face, which is the mirror, 20 mm after the lens.
    ExpectRelative(rep.paraxial.bfl, ref.paraxial.bfl - 20, 1e-14, row);
    ExpectRelative(rep.paraxial.imageSurface, 47 - 20, 1e-14, row);
    ASSERT_EQ(rep.fields.size(), 2u);
    for (size_t f = 0; f < 2; ++f) {
      EXPECT_EQ(rep.fields[f].lost, 0) << row;
      ExpectRelative(rep.fields[f].rmsSpot, ref.fields[f].rmsSpot, 1e-9, row + " field " + std::to_string(f + 1));
      // The chief ray lands as far from the axis as unfolded.
      EXPECT_NEAR(std::hypot(rep.fields[f].chiefX, rep.fields[f].chiefY),
                  std::hypot(ref.fields[f].chiefX, ref.fields[f].chiefY), 1e-12)
          << row;
    }
  }
}

// The sag of an even asphere, written out here: c r^2 / (1 + sqrt(1 - (1 + k) c^2 r^2)) + a4 r^4 + a6 r^6.
double AsphereSag(double c, double k, double a4, double a6, double r) {
  return c * r * r / (1 + std::sqrt(1 - (1 + k) * c * c * r * r)) + a4 * std::pow(r, 4) + a6 * std::pow(r, 6);
}

TEST_F(Trace, RaysMeetAnEvenAsphereOnItsSag) {
  const double c = 0.05, k = -0.6, a4 = 2e-4, a6 = -3e-7;
  RunSettings.AsphereTolerance = 1;  // converted as its best conic; traced as itself
  const std::string text =
      "VERS 1\r\nWAVL 0.5875618\r\nENPD 14\r\nFTYP 0 0 2 1 0 0 0\r\nYFLN 0 5\r\n" +
      test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "TYPE EVENASPH", "CURV " + N(c), "CONI " + N(k),
                  "PARM 2 " + N(a4), "PARM 3 " + N(a6), "DISZ 6", "GLAS MODEL 1 0 1.5 50", "DIAM 8", "SURF 2",
                  "CURV -0.01", "DISZ 30", "DIAM 8", "SURF 3", "DIAM 5"});
  const TZmxSystem& s = Read(text);
  TTraceSystem sys;
  TWords why;
  ASSERT_TRUE(DesignSurfaces(s, PrimaryWaveIndex(s), sys, why));
  EXPECT_EQ(sys.surfaces[1].terms[1], a4);  // the file's terms, not its best conic's
  TLaunch launch;
  ASSERT_TRUE(DesignLaunch(s, sys, launch, why));
  int rays = 0;
  for (const TFieldRays& f : launch.fields)
    for (const TRay& ray : f.rays) {
      std::vector<TVec3> path;
      if (TraceRay(sys, ray, &path).fate != TRayFate::kImaged) continue;
      const TVec3& p = path[1];  // on surface 1, whose vertex is the origin
      EXPECT_NEAR(p[2], AsphereSag(c, k, a4, a6, std::hypot(p[0], p[1])), 1e-12);
      ++rays;
    }
  EXPECT_EQ(rays, 2 * 217);
  ReleaseSystems();
  RunSettings.AsphereTolerance = -1;
}

// Hand-made systems: a plane into glass, then a face turned by tilt about x.
TTraceSystem Prism(double tilt, double semi) {
  TTraceSystem s;
  TTraceSurface object, entry, exit, image;
  entry.action = exit.action = TFaceAction::kRefract;
  entry.index = 1.5, exit.index = 1;
  entry.vertex = {0, 0, 10};
  exit.vertex = {0, 0, 20};
  exit.axes = RotationX(tilt);
  exit.semi = semi;
  image.vertex = {0, 0, 40};
  s.surfaces = {object, entry, exit, image};
  return s;
}

TEST_F(Trace, LostRaysAreCountedWhereTheyAreLostAndTracedNoFurther) {
  // Inside n = 1.5 the critical angle is 41.8 degrees.
  for (const auto& [tilt, fate] : {std::pair{60.0, TRayFate::kTotalReflection}, {30.0, TRayFate::kImaged}}) {
    std::vector<TVec3> path;
    const TRayResult r = TraceRay(Prism(tilt, 0), TRay{{0, 1, 0}, {0, 0, 1}}, &path);
    EXPECT_EQ(r.fate, fate) << tilt;
    EXPECT_EQ(path.size(), fate == TRayFate::kImaged ? 4u : 3u) << tilt;  // start, entry, exit (, image)
    if (fate != TRayFate::kImaged) {
      EXPECT_EQ(r.surface, 2u);
    }
  }
  // A face's semi-diameter: its rim passes, a hair beyond it does not.
  EXPECT_EQ(TraceRay(Prism(0, 3), TRay{{0, 3, 0}, {0, 0, 1}}).fate, TRayFate::kImaged);
  const TRayResult beyond = TraceRay(Prism(0, 3), TRay{{0, 3.000001, 0}, {0, 0, 1}});
  EXPECT_EQ(beyond.fate, TRayFate::kBeyondAperture);
  EXPECT_EQ(beyond.surface, 2u);
  // A sphere of radius 5 is not reached at a height of 6; at 2 it is met
  // at 23.6 degrees; BLACK absorbs.
  TTraceSystem sphere = Prism(0, 0);
  sphere.surfaces[2].curvature = 0.2;
  EXPECT_EQ(TraceRay(sphere, TRay{{0, 6, 0}, {0, 0, 1}}).fate, TRayFate::kMissed);
  EXPECT_EQ(TraceRay(sphere, TRay{{0, 2, 0}, {0, 0, 1}}).fate, TRayFate::kImaged);
  sphere.surfaces[2].action = TFaceAction::kAbsorb;
  EXPECT_EQ(TraceRay(sphere, TRay{{0, 2, 0}, {0, 0, 1}}).fate, TRayFate::kAbsorbed);
}

TEST_F(Trace, ARayMeetsTheFirstCrossingOfAFaceAheadOfIt) {
  // A hemisphere of radius 10 crossed twice by a ray almost along its vertex
  // plane, at y = +-8.66: from outside it meets the entry; from inside, the exit.
  TTraceSystem s = Prism(0, 0);
  s.surfaces[1].curvature = 0.1;
  s.surfaces[1].index = 1;
  s.surfaces[1].vertex = {0, 0, 0};
  const TVec3 d{0, -1, 0.001};
  for (const auto& [start, y] : {std::pair{TVec3{0, 20, 5}, 8.66}, {TVec3{0, 0, 5}, -8.66}}) {
    std::vector<TVec3> path;
    TraceRay(s, TRay{start, d}, &path);
    ASSERT_GE(path.size(), 2u);
    EXPECT_NEAR(path[1][1], y, 0.02) << start[1];
  }
}

TEST_F(Trace, AFaceSmallerThanThePupilLosesTheRaysBeyondIt) {
  // ENPD 12 at surface 1 (the stop): rays at pupil radius i/8 of 6 mm; a
  // face of semi-diameter 5 loses rings 7 and 8 (5.25 and 6 mm): 42 + 48.
  auto design = [](const std::string& diam) {
    return "VERS 1\r\nWAVL 0.5875618\r\nENPD 12\r\n" +
           test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "DISZ 3", "GLAS MODEL 1 0 1.5 50", "DIAM " + diam, "SURF 2",
                       "DISZ 10", "DIAM 10", "SURF 3", "DIAM 5"});
  };
  EXPECT_EQ(TraceDesign(Read(design("5"))).fields.at(0).lost, 90);
  EXPECT_EQ(TraceDesign(Read(design("6"))).fields.at(0).lost, 0);  // the rim itself passes
  EXPECT_EQ(TraceDesign(Read(design("5.5"))).fields.at(0).lost, 48);
  // A dummy surface, air on both sides, is no face of the model: its
  // semi-diameter clips nothing.
  const std::string dummy = "VERS 1\r\nWAVL 0.5875618\r\nENPD 12\r\n" +
                            test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "DISZ 3", "DIAM 1", "SURF 2", "DISZ 3",
                                        "GLAS MODEL 1 0 1.5 50", "DIAM 10", "SURF 3", "DISZ 10", "DIAM 10", "SURF 4",
                                        "DIAM 5"});
  EXPECT_EQ(TraceDesign(Read(dummy)).fields.at(0).lost, 0);
}

TEST_F(Trace, DesignsThatCannotBeTracedSayWhy) {
  const std::string black = test::Crlf({"SURF 0", "DISZ INFINITY", "SURF 1", "CURV 0.02", "DISZ 5", "GLAS BLACK",
                                        "DIAM 10", "SURF 2", "DISZ 40", "DIAM 10", "SURF 3", "DIAM 1"});
  struct Row {
    std::string header, text, why;
  };
  const Row rows[] = {
      {"ENPD 0\r\n", "", "no aperture: the file gives ENPD 0"},
      {"FNUM 0 0\r\n", "", "no aperture: the file gives FNUM 0"},
      {"OBNA 0.1 0\r\n", "", "the aperture is given in object space, and the object is at infinity"},
      {"ENPD 5\r\nFTYP 4 0 1 1 0 0 0\r\n", "", "fields of type 4 (FTYP) cannot be traced"},
      {"ENPD 5\r\nFTYP 1 0 2 1 0 0 0\r\nYFLN 0 3\r\n", "", "the fields are heights on the object, and the object is at infinity"},
      {"ENPD 5\r\n", black, "every ray is lost, the most at surface 1"},
  };
  for (const Row& r : rows) {
    const std::string text = r.text.empty() ? test::Design(r.header) : "VERS 1\r\n" + r.header + r.text;
    const TTraceReport rep = TraceDesign(Read(text));
    EXPECT_EQ(rep.untraced.english, r.why) << r.header;
    EXPECT_FALSE(rep.untraced.russian.empty()) << r.header;
    // What the paraxial trace knows is still told.
    if (r.text.empty()) {
      EXPECT_TRUE(std::isfinite(rep.paraxial.efl)) << r.header;
    }
  }
  // Without an aperture line the stop's semi-diameter is the aperture (surface 1, DIAM 10).
  const TTraceReport floating = TraceDesign(Read(test::Design()));
  EXPECT_EQ(floating.untraced.english, "");
  EXPECT_EQ(floating.pupilDiameter, 20);
}

TEST_F(Trace, FieldsOfImageHeightAreReachedByTheirChiefRays) {
  // The image surface at the paraxial focus: a paraxial image height h is
  // the angle whose tangent is h / f; a real one the chief ray meets.
  const double c1 = 0.02, c2 = -0.02, t = 5, n = 1.5;
  const double f = 1 / ((n - 1) * (c1 - c2 + (n - 1) * t * c1 * c2 / n)), bfl = f * (1 - (n - 1) * t * c1 / n);
  for (int type : {2, 3}) {
    const std::string fields = "FTYP " + std::to_string(type) + " 0 3 1 0 0 0\r\nXFLN 0 0 -1.5\r\nYFLN 0 3 2\r\n";
    const TZmxSystem& s = Read(Singlet(c1, c2, t, fields, bfl, "GLAS MODEL 1 0 1.5 50"));
    ASSERT_EQ(BodyIndex(s), n);
    TTraceSystem sys;
    TWords why;
    TLaunch launch;
    ASSERT_TRUE(DesignSurfaces(s, PrimaryWaveIndex(s), sys, why));
    ASSERT_TRUE(DesignLaunch(s, sys, launch, why)) << why.english;
    ASSERT_EQ(launch.fields.size(), 3u);
    const TVec3& d = launch.fields[1].rays[0].direction;
    const TVec3& e = launch.fields[2].rays[0].direction;
    if (type == 2) {
      ExpectRelative(d[1] / d[2], 3 / f, 1e-12, "y tangent");
      EXPECT_EQ(d[0], 0);
      ExpectRelative(e[0] / e[2], -1.5 / f, 1e-12, "x tangent");
    } else {
      const TTraceReport rep = TraceDesign(s);
      EXPECT_NEAR(rep.fields[1].chiefY, 3, 1e-9);
      EXPECT_NEAR(rep.fields[1].chiefX, 0, 1e-12);
      EXPECT_NEAR(rep.fields[2].chiefX, -1.5, 1e-9);
      EXPECT_NEAR(rep.fields[2].chiefY, 2, 1e-9);
      // Real rays bend more than paraxial ones: the field angle differs from the paraxial one.
      EXPECT_NE(d[1] / d[2], 3 / f);
    }
  }
}

TEST_F(Trace, VignettingFactorsShrinkAndShiftThePupil) {
  // VDY 0.2, VCY 0.5: pupil y runs from -0.3 to 0.7; VCX 0.25 on x.
  const std::string v = "FTYP 0 0 1 1 0 0 0\r\nVDYN 0.2\r\nVCYN 0.5\r\nVCXN 0.25\r\n";
  const TZmxSystem& s = Read(Singlet(0.02, -0.02, 5, v));
  TTraceSystem sys;
  TWords why;
  TLaunch launch;
  ASSERT_TRUE(DesignSurfaces(s, PrimaryWaveIndex(s), sys, why));
  ASSERT_TRUE(DesignLaunch(s, sys, launch, why));
  const std::vector<TRay>& rays = launch.fields.at(0).rays;
  const double semi = 2;  // ENPD 4
  // The outer ring (rays 169 to 216) at 0, 90, 180 and 270 degrees.
  EXPECT_NEAR(rays[169].point[0], 0.75 * semi, 1e-12);
  EXPECT_NEAR(rays[169].point[1], 0.2 * semi, 1e-12);
  EXPECT_NEAR(rays[169 + 12].point[1], 0.7 * semi, 1e-12);
  EXPECT_NEAR(rays[169 + 24].point[0], -0.75 * semi, 1e-12);
  EXPECT_NEAR(rays[169 + 36].point[1], -0.3 * semi, 1e-12);
}

TEST_F(Trace, TracedAtTheFilesPrimaryWavelength) {
  struct Row {
    std::string header;
    double wave;
  };
  const Row rows[] = {
      {"WAVL 0.48 0.55 0.65\r\nPWAV 2\r\n", 0.55},
      {"WAVL 0.48 0.55 0.65\r\nPWAV 3\r\n", 0.65},
      {"WAVL 0.48 0.55 0.65\r\n", 0.48},  // the first, without PWAV
      {"FTYP 0 0 1 2 0 0 0\r\nWAVM 1 0.7 1\r\nWAVM 2 0.5 1\r\nPWAV 2\r\n", 0.5},
      {"", 0.5875618},  // the default lines: d
  };
  for (const Row& r : rows) EXPECT_EQ(TraceDesign(Read(test::Design(r.header))).wavelength, r.wave) << r.header;
  // Wavelengths of the command line: the one nearest to the file's primary.
  RunSettings.Waves = {0.45, 0.6, 0.7};
  RunSettings.WaveCount = 3;
  EXPECT_EQ(TraceDesign(Read(test::Design("WAVL 0.48 0.55 0.65\r\nPWAV 2\r\n"))).wavelength, 0.6);
}

TEST_F(Trace, TheReaderKeepsWhatTheTraceNeeds) {
  const std::string text = "VERS 1\r\nUNIT IN\r\nENPD 0.5\r\nFTYP 1 0 2 1 0 0 0\r\nXFLN 0 0.1\r\nYFLN 0 0.2\r\n" +
                           test::Crlf({"SURF 0", "DISZ 10", "SURF 1", "STOP", "CURV 0.5", "DISZ 0.2",
                                       "GLAS MODEL 1 0 1.5 50", "DIAM 0.4", "SURF 2", "DISZ 0.1", "SURF 3",
                                       "CURV -0.5", "DISZ 2", "DIAM 0.4", "SURF 4", "DIAM 0.1"});
  const TZmxSystem& s = Read(text);
  const TDesignOptics& o = s.FOptics;
  EXPECT_EQ(o.aperture, TApertureType::kEntrancePupilDiameter);
  EXPECT_EQ(o.apertureValue * o.unit, 0.5 * 25.4);
  EXPECT_EQ(o.fieldType, 1);
  ASSERT_EQ(o.fields.size(), 2u);
  EXPECT_EQ(o.fields[1].x, 0.1);
  ASSERT_EQ(o.surfaces.size(), 5u);
  EXPECT_FALSE(o.surfaces[0].infinite);
  EXPECT_EQ(o.surfaces[0].thickness, 254);
  EXPECT_TRUE(o.surfaces[1].stop);
  EXPECT_FALSE(o.surfaces[2].stop);
  EXPECT_EQ(o.surfaces[1].curvature, 0.5 / 25.4);
  EXPECT_TRUE(o.surfaces[1].made);
  EXPECT_TRUE(o.surfaces[2].made);  // no DIAM: a face, made with the semi-diameter the trace computes
  EXPECT_EQ(o.surfaces[2].semiDiameter, 0);  // which clips no ray of the design's
  const TTraceReport rep = TraceDesign(s);
  EXPECT_EQ(rep.untraced.english, "");
  EXPECT_EQ(rep.pupilDiameter, 0.5 * 25.4);
  // Object heights in inches: the second field's rays leave (2.54, 5.08) mm.
  TTraceSystem sys;
  TWords why;
  TLaunch launch;
  ASSERT_TRUE(DesignSurfaces(s, PrimaryWaveIndex(s), sys, why));
  ASSERT_TRUE(DesignLaunch(s, sys, launch, why));
  EXPECT_EQ(launch.fields[1].rays[0].point, (TVec3{0.1 * 25.4, 0.2 * 25.4, 0}));
  // Surface 2, the lens's back face, the model holds.
  EXPECT_EQ(rep.leftOut, std::vector<int32_t>{});
  EXPECT_TRUE(s.FSurfaces->FNext->FNext->FSemiComputed);
}

}  // namespace
}  // namespace zmx

// The conic that fits an even asphere best. Expected departures come from
// tests/tools/asphere_fit_reference.py, which solves the same minimax by
// another method (the Remez exchange, certified by its alternation).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/CText.h"
#include "zmxwrk/Words.h"
#include "zmxwrk/lens/Asphere.h"
#include "zmxwrk/lens/Extents.h"

namespace zmx {
namespace {

TAsphereTerms Terms(std::initializer_list<double> a) {
  TAsphereTerms t;
  size_t i = 0;
  for (double v : a) t.a[i++] = v;
  return t;
}

TEST(Asphere, BestConicsAgainstTheIndependentWorking) {
  const struct {
    const char* what;
    double curv, conic;
    TAsphereTerms terms;
    double diam, unit;
    double base, best;  // mm, from the reference script
    double c, k;        // the best conic, to 1e-6 of the reference's
  } cases[] = {
      {"pure r^4 on a flat base", 0, 0, Terms({0, 1e-5}), 10, 1, 0.1, 0.008405614577, 0.00106312217061, 8846.76643947},
      {"strong conic, small terms", 0.1, -2.5, Terms({0, 2e-6, -3e-9}), 4, 1, 0.000499712, 0.000003668690, 0.0999944506741,
       -2.47928205271},
      {"in inches", 0.5, -0.6, Terms({0, 2e-3, 1e-4}), 0.5, 25.4, 0.0032146875, 0.000002110961, 0.0196853278103,
       -0.474991260132},
      {"a negative term", 0.05, 0, Terms({0, -4e-6}), 8, 1, 0.016384, 0.000096424436, 0.0499678217754, -0.205577247075},
      {"r^16 term", 0.02, 0, Terms({0, 0, 0, 0, 0, 0, 0, 1e-16}), 10, 1, 1, 0.138100278894, 0.0198619730454,
       24.3486726876},
      {"a hyperboloid of k -1e5", 0.1, -1e5, Terms({0, 1e-8}), 10, 1, 0.0001, 0.000022462962, 0.0779721179786,
       -99329.5229813},
      {"in centimetres", 0.02, 0, Terms({0, 1e-5}), 10, 10, 1, 0.008551882363, 0.00201766472626, 7.20872002674},
      {"the other sign", -0.02, 0, Terms({-1e-3, 1e-5}), 10, 1, 0.025, 0.000590936766, -0.022142964403, -9.51782072868},
      // A sphere of radius 8 ends before the rim at 8.5: it is no candidate,
      // though the terms alone depart little.
      {"a base that does not reach the rim", 0.125, 0, Terms({0, 1e-6}), 8.5, 1, 0.0052200625, 0.709384416031,
       0.155992724589, -0.445127944607},
      // A nearly conical hyperboloid, far from the base and from its sphere
      // through the rim: found beyond the first range of curvatures searched.
      {"a best conic far from the base", 0.185953, -2.36263, Terms({0, 0, 0, 0, 0, 0, 0, -1.57179e-09}), 3.2072, 1,
       0.196975047223, 0.049454906789, 0.338629276895, -12.8750070266},
  };
  for (const auto& c : cases) {
    const TEvenAsphere a = TEvenAsphere::FromFile(c.curv, c.conic, c.terms, c.diam * c.unit, c.unit);
    EXPECT_NEAR(BaseConicDeparture(a), c.base, 1e-7) << c.what;
    const TConicFit f = BestConic(a);
    EXPECT_NEAR(f.departure, c.best, 1e-7) << c.what;
    EXPECT_NEAR(f.curvature, c.c, 1e-6 * std::fabs(c.c)) << c.what;
    EXPECT_NEAR(f.conic, c.k, 1e-6 * std::fabs(c.k)) << c.what;
    EXPECT_TRUE(ConicReaches(f.curvature, f.conic, a.semi)) << c.what;
    // The departure is the conic's own, over the whole semi-diameter.
    EXPECT_DOUBLE_EQ(ConicDeparture(a, f.curvature, f.conic), f.departure) << c.what;
  }
}

TEST(Asphere, NarrowingTheSearchChangesNoBit) {
  // Measuring only the samples that may hold a largest difference, several
  // at a time, must give what measuring all one by one gives, to the last
  // bit: over aspheres of either sign and shape, from nearly conic to far
  // from it, in either unit.
  std::mt19937_64 random(27);
  auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * double(random() >> 11) / double(1ull << 53); };
  for (int n = 0; n < 60; ++n) {
    TAsphereTerms t;
    t.Set(1, n % 5 == 0 ? uniform(-1e-3, 1e-3) : 0);
    t.Set(2, uniform(-1, 1) * std::pow(10.0, uniform(-8, -4)));
    t.Set(3, uniform(-1, 1) * std::pow(10.0, uniform(-11, -7)));
    if (n % 3 == 0) t.Set(8, uniform(-1, 1) * 1e-20);
    const double unit = n % 7 == 0 ? 25.4 : 1;
    const double curv = (n % 2 ? -1 : 1) * uniform(0.002, 0.2) * unit;
    const TEvenAsphere a = TEvenAsphere::FromFile(curv, uniform(-4, 1), t, uniform(2, 15) * unit, unit);
    const TConicFit narrowed = BestConic(a), all = BestConic(a, false);
    EXPECT_EQ(narrowed.curvature, all.curvature) << n;
    EXPECT_EQ(narrowed.conic, all.conic) << n;
    EXPECT_EQ(narrowed.departure, all.departure) << n;
  }
}

TEST(Asphere, AnAsphereNoConicFitsIsFittedNoWorseThanAWitness) {
  // Best fitted by a hyperboloid near its cone, far outside the first range
  // of curvatures searched; the reference checks that the conic
  // (-7.90863354758, -8519.24950846) reaches the rim and departs by 0.1672406495.
  TAsphereTerms t;
  t.Set(7, 1.54862e-23);
  const TConicFit f = BestConic(TEvenAsphere::FromFile(-0.000996017, 0.849156, t, 40.8396, 1));
  EXPECT_LE(f.departure, 0.1672406495 + 1e-9);
  EXPECT_TRUE(ConicReaches(f.curvature, f.conic, 40.8396));
}

TEST(Asphere, TheBaseConicStaysWhenNoConicDoesBetter) {
  // Terms below a picometre: the file's own conic, exactly.
  TEvenAsphere a = TEvenAsphere::FromFile(0.05, -0.5, Terms({0, 1e-18}), 10, 1);
  TConicFit f = BestConic(a);
  EXPECT_EQ(f.curvature, 0.05);
  EXPECT_EQ(f.conic, -0.5);
  EXPECT_NEAR(f.departure, 1e-14, 1e-20);  // 1e-18 h^4 at h = 10
  // No terms or no semi-diameter: nothing departs.
  a = TEvenAsphere::FromFile(0.05, -0.5, Terms({0, 1e-5}), 0, 1);
  EXPECT_EQ(BestConic(a).departure, 0);
  EXPECT_EQ(BestConic(a).curvature, 0.05);
}

TEST(Asphere, DeparturesArePeaksNotSamplePoints) {
  // 1e-3 h^2 - 1e-5 h^4 peaks at h = sqrt(50) (0.025 mm), between any two
  // points of an even grid over [0, 10]; each term alone peaks at the rim,
  // a_n 10^(2n) (the other sign the same), the last term as the first.
  EXPECT_NEAR(BaseConicDeparture(TEvenAsphere::FromFile(0.02, 0, Terms({1e-3, -1e-5}), 10, 1)), 0.025, 1e-12);
  for (int n = 1; n <= 8; ++n) {
    for (double sign : {1.0, -1.0}) {
      TAsphereTerms t;
      t.Set(n, sign * std::pow(10.0, -2.0 * n));
      EXPECT_NEAR(BaseConicDeparture(TEvenAsphere::FromFile(0.02, 0, t, 10, 1)), 1, 1e-12) << n;
      EXPECT_NEAR(BaseConicDeparture(TEvenAsphere::FromFile(0.02, 0, t, 5, 1)), std::pow(0.5, 2 * n), 1e-12) << n;
    }
  }
  // In inches each term scales as a length: 1e-2 in^-3 at 1 in is 0.01 in.
  EXPECT_NEAR(BaseConicDeparture(TEvenAsphere::FromFile(0, 0, Terms({0, 1e-2}), 25.4, 25.4)), 0.254, 1e-12);
  // A sag beyond the range of numbers is no departure.
  EXPECT_EQ(BaseConicDeparture(TEvenAsphere::FromFile(0, 0, Terms({0, 0, 0, 0, 0, 0, 0, 1e300}), 1e3, 1)), HUGE_VAL);
}

TEST(Asphere, AConicReachesTheRimUpToItsEquator) {
  // A sphere of radius 8 reaches 8 exactly, not 8 and a bit.
  EXPECT_TRUE(ConicReaches(0.125, 0, 8));
  EXPECT_FALSE(ConicReaches(0.125, 0, std::nextafter(8.0, 9.0)));
  EXPECT_FALSE(ConicReaches(0.125, 1e-15, 8));  // a prolate ellipsoid that just misses it
  EXPECT_TRUE(ConicReaches(0.125, -1, 1e6));  // a paraboloid reaches everywhere
  EXPECT_TRUE(ConicReaches(-0.125, 0, 8));    // either sign
}

TEST(Asphere, TextsForPeople) {
  const struct {
    double v;
    const char* mm;
    const char* tolerance;
  } cases[] = {
      {0.1381, "0.1381", "0.14"},   {0.13812, "0.1381", "0.14"},   {0.0044, "0.0044", "0.0044"},
      {0.0043505, "0.0044", "0.0044"}, {0.004351, "0.0044", "0.0044"}, {0.00443, "0.0044", "0.0045"},
      {0.001, "0.001", "0.001"},     {0.00099, "0.00099", "0.00099"}, {7.3165e-06, "0.00000732", "0.0000074"},
      {5, "5", "5"},                 {12.34, "12.34", "13"},         {0.195, "0.195", "0.2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MillimetresText(c.v), c.mm) << c.v;
    EXPECT_EQ(ToleranceText(c.v), c.tolerance) << c.v;
  }
  EXPECT_EQ(MillimetresText(-4.1315), "-4.1315");
  EXPECT_EQ(MillimetresText(-0.0005), "-0.0005");
  // The tolerance named always accepts the departure it was made for.
  for (double d = 1.2345e-6; d < 100; d *= 1.37) {
    double back = 0;
    ReadDouble(ToleranceText(d), 0, back);
    EXPECT_GE(back, d) << d;
    EXPECT_LE(back, d * 1.11) << d;
  }
}

TEST(Asphere, RefusalsNameBothDeparturesAndTheOption) {
  const TConicFit best{0.242, -0.5757, 0.0043505};
  EXPECT_EQ(AsphereRefusalWords(2, 0.138125, best).english,
            "surface 2: even asphere departs from its base conic by 0.1381 mm; the conic that fits it best departs by "
            "0.0044 mm: convert with --asphere-tolerance 0.0044 (/ASPHERE_TOLERANCE=0.0044) to write that conic");
  // More aspheres after it: the tolerance is the worst of them all.
  EXPECT_EQ(AsphereRefusalWords(24, 0.676, {0.002, 1.1, 0.0059}, 2, 0.025).english,
            "surface 24: even asphere departs from its base conic by 0.676 mm; the conic that fits it best departs by "
            "0.0059 mm, and those of 2 more even aspheres of the design by up to 0.025 mm: convert with "
            "--asphere-tolerance 0.025 (/ASPHERE_TOLERANCE=0.025) to write their conics");
  EXPECT_NE(AsphereRefusalWords(2, 2.6, {0, 0, 0.195}, 1, 0.0732).english.find("1 more even asphere of the design by up to 0.0732 "
                                                                     "mm: convert with --asphere-tolerance 0.2 "),
            std::string::npos);
  EXPECT_EQ(FittedConicWords(2, {0.242042806502, -0.575734719304, 0.0043505}).english,
            "surface 2: even asphere written as the conic that fits it best (radius 4.1315 mm, conic -0.575735), which "
            "departs from it by 0.0044 mm");
  EXPECT_EQ(FittedConicWords(3, {0, 0, 0.5}).english,
            "surface 3: even asphere written as the conic that fits it best (a plane), which departs from it by 0.5 mm");
}

// The forms other than the even asphere, against the same script's working
// of each from its definition (its Q polynomials by other means: Jacobi's
// sum of binomials, Gram-Schmidt in Forbes's slope norm).
TAsphere Form(TAsphereForm form, double c, double k, std::vector<double> terms, double semi, double norm = 0,
              double rotation = 0) {
  TAsphere a;
  a.form = form, a.curvature = c, a.conic = k, a.terms = std::move(terms), a.semi = semi, a.norm = norm;
  a.rotation = rotation;
  return a;
}

TEST(Asphere, TheOtherFormsAgainstTheIndependentWorking) {
  const struct {
    const char* what;
    TAsphere a;
    double base, best;  // mm, from the reference script
  } cases[] = {
      // b_1 h + b_3 h^3 grows to the rim: 1e-4 10 + 2e-6 1000.
      {"odd: a cone and r^3 on a sphere", Form(TAsphereForm::Odd, 0.02, 0, {1e-4, 0, 2e-6}, 10), 0.003,
       0.000092080249},
      {"odd: r^5 on a hyperboloid", Form(TAsphereForm::Odd, 0.05, -1.5, {0, 0, 0, 0, -3e-8}, 8), 0.00098304,
       0.000022026339},
      {"extended: rho^4 of R 5", Form(TAsphereForm::Extended, 0.02, 0, {0, 1e-3}, 10, 5), 0.016, 0.00004406557},
      {"Qcon: a0 and a1 of R 10", Form(TAsphereForm::Qcon, 0.02, 0, {1e-3, 2e-4}, 10, 10), 0.0012, 0.000043340956},
      {"Qbfs: a0 and a1 of R 10 on a conic", Form(TAsphereForm::Qbfs, 0.05, -0.5, {1e-3, -2e-4}, 9, 10),
       0.000218656636, 0.000015814656},
      // Two spheres: at best half their gap at the rim, which the whole face does not exceed.
      {"toroid: two spheres of radii 50 and 45", Form(TAsphereForm::Toroid, 0.02, 0, {}, 5, 0, 45), 0.028012305335,
       0.014006152668},
      {"toroid: a conic and y^4 turned at 50", Form(TAsphereForm::Toroid, 0.02, -0.5, {0, 1e-6}, 8, 0, 50), 0.004096,
       0.001003965009},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(BaseConicDeparture(c.a), c.base, 1e-10) << c.what;
    const TConicFit f = BestConic(c.a);
    EXPECT_NEAR(f.departure, c.best, 1e-10) << c.what;
    EXPECT_TRUE(ConicReaches(f.curvature, f.conic, c.a.semi)) << c.what;
    EXPECT_DOUBLE_EQ(ConicDeparture(c.a, f.curvature, f.conic), f.departure) << c.what;
    // Kept for the run: the second fit is the first.
    const TAsphereFit kept = FitAsphere(c.a);
    EXPECT_EQ(kept.best.departure, f.departure) << c.what;
    EXPECT_EQ(kept.base, BaseConicDeparture(c.a)) << c.what;
  }
  // Where the converter's conics stand, the script measures their departure
  // (over the whole face of a toroid, every azimuth) as the converter states it.
  const struct {
    const char* what;
    TAsphere a;
    double c, k, departure;
  } measured[] = {
      {"odd", Form(TAsphereForm::Odd, 0.02, 0, {1e-4, 0, 2e-6}, 10), 0.020062112551197032, -0.02801324680147088,
       9.208024948210991e-05},
      {"two spheres", Form(TAsphereForm::Toroid, 0.02, 0, {}, 5, 0, 45), 0.02062681964600481, 8.41355822915996,
       0.014006152667603133},
      {"conic and y^4", Form(TAsphereForm::Toroid, 0.02, -0.5, {0, 1e-6}, 8, 0, 50), 0.020058921801159986,
       -0.2172095738485047, 0.0010039650092523722},
  };
  for (const auto& m : measured) {
    const TConicFit f = BestConic(m.a);
    EXPECT_NEAR(f.curvature, m.c, 1e-9 * std::fabs(m.c)) << m.what;
    EXPECT_NEAR(f.conic, m.k, 1e-9 * std::fabs(m.k)) << m.what;
    EXPECT_NEAR(f.departure, m.departure, 1e-14) << m.what;
  }
}

TEST(Asphere, FormsThatAreOneAnother) {
  // An extended asphere is the even one of the terms A_i / R^(2i); a toroid
  // turned at its own radius, without terms, is its sphere (the x profile
  // the y one), and a cylinder of no curvature a plane.
  const TAsphere extended = Form(TAsphereForm::Extended, 0.02, 0, {2e-4, 1e-3}, 10, 5);
  const TAsphere even = Form(TAsphereForm::Even, 0.02, 0, {2e-4 / 25, 1e-3 / 625, 0, 0, 0, 0, 0, 0}, 10);
  const TConicFit a = BestConic(extended), b = BestConic(even);
  EXPECT_NEAR(a.departure, b.departure, 1e-15);
  EXPECT_NEAR(a.curvature, b.curvature, 1e-12 * b.curvature);
  for (double h : {0.0, 3.3, 10.0}) EXPECT_NEAR(extended.Sag(h), even.Sag(h), 1e-15) << h;
  EXPECT_TRUE(Form(TAsphereForm::Toroid, 0.02, 0, {}, 5, 0, 50).Plain());
  EXPECT_FALSE(Form(TAsphereForm::Toroid, 0.02, 0, {}, 5, 0, 45).Plain());
  EXPECT_FALSE(Form(TAsphereForm::Toroid, 0.02, -0.5, {}, 5, 0, 50).Plain());  // a conic turned in a circle
  EXPECT_TRUE(Form(TAsphereForm::Toroid, 0, 0, {}, 5, 0, 0).Plain());
  EXPECT_FALSE(Form(TAsphereForm::Toroid, 0.02, 0, {}, 5, 0, 0).Plain());  // a cylinder
  EXPECT_FALSE(Form(TAsphereForm::Toroid, 0.02, 0, {0, 0, 0, 0, 0, 0, 1e-20}, 5, 0, 50).Plain());  // the y^14 term too
  EXPECT_TRUE(Form(TAsphereForm::Odd, 0.02, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 5).Plain());
  EXPECT_FALSE(Form(TAsphereForm::Odd, 0.02, 0, {0, 0, 0, 0, 0, 0, 0, 1e-20}, 5).Plain());
  // A toroid's face: the y profile along y, the circle of its radius of
  // rotation along x, both signs of x and y alike; a cylinder's the y profile everywhere.
  const TAsphere t = Form(TAsphereForm::Toroid, 0.02, -0.5, {0, 1e-6}, 8, 0, 50);
  EXPECT_DOUBLE_EQ(t.FaceSag(0, 4), ConicSag(0.02, -0.5, 4) + 1e-6 * 256);
  EXPECT_NEAR(t.FaceSag(4, 0), 50 - std::sqrt(2500 - 16), 1e-13);
  EXPECT_EQ(t.FaceSag(-3, -4), t.FaceSag(3, 4));
  const double zy = t.FaceSag(0, 4);
  EXPECT_NEAR(t.FaceSag(3, 4), 50 - std::sqrt((50 - zy) * (50 - zy) - 9), 1e-13);
  EXPECT_NEAR(Form(TAsphereForm::Toroid, 0.02, 0, {}, 8, 0, -50).FaceSag(4, 0), -50 + std::sqrt(2500 - 16), 1e-13);
  EXPECT_EQ(Form(TAsphereForm::Toroid, 0.02, 0, {}, 8, 0, 0).FaceSag(7, 4), ConicSag(0.02, 0, 4));
}

TEST(Asphere, ForbesPolynomialsAsPublished) {
  // Forbes, Opt. Express 15, 5218 (2007), Eqs. 9 and 14.
  auto qcon = [](int m, double x) {
    switch (m) {
      case 0: return 1.0;
      case 1: return -(5 - 6 * x);
      case 2: return 15 - 14 * x * (3 - 2 * x);
      case 3: return -(35 - 12 * x * (14 - x * (21 - 10 * x)));
      case 4: return 70 - 3 * x * (168 - 5 * x * (84 - 11 * x * (8 - 3 * x)));
      default: return -(126 - x * (1260 - 11 * x * (420 - x * (720 - 13 * x * (45 - 14 * x)))));
    }
  };
  auto qbfs = [](int m, double x) {
    switch (m) {
      case 0: return 1.0;
      case 1: return (13 - 16 * x) / std::sqrt(19.0);
      case 2: return std::sqrt(2.0 / 95) * (29 - 4 * x * (25 - 19 * x));
      default: return std::sqrt(2.0 / 2545) * (207 - 4 * x * (315 - x * (577 - 320 * x)));
    }
  };
  for (double x : {0.0, 0.13, 0.3, 0.5, 0.77, 1.0}) {
    const std::vector<double> c = QconPolynomials(6, x), b = QbfsPolynomials(4, x);
    for (int m = 0; m < 6; ++m) EXPECT_NEAR(c[size_t(m)], qcon(m, x), 1e-12) << m << " " << x;
    for (int m = 0; m < 4; ++m) EXPECT_NEAR(b[size_t(m)], qbfs(m, x), 1e-13) << m << " " << x;
  }
  // Beyond the closed forms, the script's Gram-Schmidt gives Qbfs_3(0.3).
  EXPECT_NEAR(QbfsPolynomials(4, 0.3)[3], 0.060551492967392, 1e-13);
}

TEST(Asphere, AFitIsWorkedOutOnceARun) {
  ForgetAsphereFits();
  const TAsphere a = Form(TAsphereForm::Odd, 0.02, 0, {1e-4, 0, 2e-6}, 10);
  const TAsphereFit first = FitAsphere(a), again = FitAsphere(a);
  EXPECT_EQ(AsphereFitsWorkedOut(), 1u);
  EXPECT_EQ(again.best.curvature, first.best.curvature);
  EXPECT_EQ(again.best.departure, first.best.departure);
  // Another semi-diameter, or form, is another fit.
  TAsphere b = a;
  b.semi = 9;
  FitAsphere(b);
  b = a;
  b.form = TAsphereForm::Even;
  FitAsphere(b);
  EXPECT_EQ(AsphereFitsWorkedOut(), 3u);
  ForgetAsphereFits();
  FitAsphere(a);
  EXPECT_EQ(AsphereFitsWorkedOut(), 1u);
}

TEST(Asphere, WordsOfTheOtherForms) {
  EXPECT_EQ(AsphereRefusalWords(1, TSurfaceShape::Toroid, 0.028, {0.0206, 8.4, 0.014}, 0, 0, 0, TSurfaceShape::Toroid,
                                false)
                .english,
            "surface 1: toroid departs from its base conic by 0.028 mm; the conic that fits both its profiles best "
            "departs by 0.014 mm: convert with --asphere-tolerance 0.014 (/ASPHERE_TOLERANCE=0.014) to write that conic");
  // Those after the first, of one shape, are named so; of several, as aspheres.
  EXPECT_NE(AsphereRefusalWords(1, TSurfaceShape::OddAsphere, 0.003, {0.02, 0, 0.0001}, 2, 0.0003, 0,
                                TSurfaceShape::QbfsAsphere, false)
                .english.find("odd asphere departs from its base conic by 0.003 mm; the conic that fits it best departs "
                              "by 0.0001 mm, and those of 2 more Q-type aspheres of the design by up to 0.0003 mm"),
            std::string::npos);
  EXPECT_NE(AsphereRefusalWords(1, TSurfaceShape::OddAsphere, 0.003, {0.02, 0, 0.0001}, 1, 0.0003, 0,
                                TSurfaceShape::QbfsAsphere, true)
                .english.find("and those of 1 more asphere of the design"),
            std::string::npos);
  EXPECT_EQ(FittedConicWords(2, {0.02, -0.2, 0.001}, TSurfaceShape::Toroid).english,
            "surface 2: toroid written as the conic that fits both its profiles best (radius 50 mm, conic -0.2), which "
            "departs from it by 0.001 mm");
  EXPECT_EQ(FittedConicWords(2, {0.02, -0.2, 0.001}, TSurfaceShape::Toroid).russian,
            "поверхность 2: тор записан коникой, наилучшей для обоих его профилей (радиус 50 мм, коническая "
            "постоянная -0.2), которая отходит от него на 0.001 мм");
  EXPECT_EQ(AsphereBeyondRangeWords(3, TSurfaceShape::QconAsphere).english,
            "surface 3: the Q-type asphere's sag within its semi-diameter is beyond the range of numbers");
}

}  // namespace
}  // namespace zmx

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

}  // namespace
}  // namespace zmx

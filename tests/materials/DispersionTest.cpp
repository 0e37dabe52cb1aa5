/*
 * Checks the refractive index computed from a material's formula number and coefficients, using
 * materials built in memory. Each formula is compared with a fixed value, then come the special
 * results for unusable input and the formula 0 model law. That law reads the global sets MdK_A,
 * MdK_B and MdK_C, so the test that zeroes them must restore them. The last test pins the
 * tolerance of the comparison helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "zmxwrk/State.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {
namespace {

// The range 0.35 to 0.75 does not limit evaluation: SpecialResults gets an index at 0.18 and at
// 100.1 from such a material.
TMaterial Glass(int formula, std::vector<double> c) {
  return TMaterial("G", formula, nullptr, c.data(), c.size(), 0.35, 0.75);
}

// Each formula at 0.5 micrometres against a value worked out independently.
TEST(Dispersion, EveryFormulaAtHalfAMicrometre) {
  struct Case {
    int formula;
    std::vector<double> c;
    double n;
  };
  // Some rows can be followed by hand. Formula 1 with {2, 0.01, 0.01} gives n^2 = 2 + 0.01 * 0.25
  // + 0.01 / 0.25 = 2.0425. Formula 5 yields n itself, with no root: 1.5 + 0.01 / 0.5 + 0.001 /
  // 0.5^3.5 = 1.5313137.
  const Case cases[] = {
      {1, {2, 0.01, 0.01}, 1.4291605927956452},
      {1, {2.25}, 1.5},
      {2, {1, 0.01}, 1.4288690166235207},
      {2, {1}, std::sqrt(2.0)},
      {3, {1.5, 0.01, 0.001, -0.001, 0.0001, 0.00001}, 1.5650920121261465},
      {4, {0.5, 1, 0.1, 0.01, 0.2}, 1.609125760866973},
      {5, {1.5, 0.01, 0.001}, 1.5313137084989847},
      {6, {1, 0.01, 0.1, 0.02, 0.1, 100, 0.01, 50}, 1.466308780925042},
      {7, {2.2, 0.01, 0.05, 0.01}, 1.499166435056495},
      {8, {2.2, 0.01, 0.05, 0.01}, 1.4866068747318506},
      {9, {1.5, 0.8, 0.01, 0.5, 100}, 1.5271149925599097},
      {10, {2.2, -0.01, 0.01, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8}, 1.496709510893814},
      {11, {1, 0.01, 0.1, 0.02, 0.1, 100, 0.01, 50, 0.001, 10}, 1.4663000375067312},
      {12, {2.2, -0.01, 0.01, 1e-4, 1e-5, 1e-6, 0.001, 0.0001}, 1.4966830200479992},
      {13, {2.2, -0.01, 0.001, 0.01, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8}, 1.496730389883228},
  };
  for (const Case& c : cases) {
    TMaterial m = Glass(c.formula, c.c);
    EXPECT_NEAR(MaterialIndex(&m, 0.5), c.n, 1e-13) << "formula " << c.formula;
  }
}

TEST(Dispersion, SpecialResults) {
  TMaterial f1 = Glass(1, {2.25});
  EXPECT_EQ(MaterialIndex(nullptr, 0.5), 1.0);
  EXPECT_EQ(MaterialIndex(&f1, 0.18), 1.5);
  EXPECT_EQ(MaterialIndex(&f1, 100.1), 1.5);
  // A wavelength outside the limits, or NaN, gives 0.0, which keeps it apart from the 1.0 returned
  // for a null material or an unknown formula.
  EXPECT_EQ(MaterialIndex(&f1, 0.1799), 0.0);
  EXPECT_EQ(MaterialIndex(&f1, 100.2), 0.0);
  EXPECT_EQ(MaterialIndex(&f1, std::numeric_limits<double>::quiet_NaN()), 0.0);
  TMaterial f14 = Glass(14, {2.25}), neg = Glass(-1, {2.25});
  EXPECT_EQ(MaterialIndex(&f14, 0.5), 1.0);
  EXPECT_EQ(MaterialIndex(&neg, 0.5), -1.0);
  // A square between 0 and 1 keeps its root; at or below 0, or not a number,
  // there is no index and 1.0 stands for it; +infinity stays infinite.
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double n2, n;
  } squares[] = {{0.25, 0.5}, {1.0, 1.0}, {0.0, 1.0}, {-0.5, 1.0}, {std::nan(""), 1.0}, {inf, inf}};
  for (const auto& c : squares) {
    TMaterial m = Glass(1, {c.n2});
    EXPECT_EQ(MaterialIndex(&m, 0.5), c.n) << "n^2 = " << c.n2;
  }
  // An exact pole (L2 = c1) gives 1.0 rather than an infinite index.
  TMaterial pole = Glass(2, {1, 0.25});
  EXPECT_EQ(MaterialIndex(&pole, 0.5), 1.0);
  // Formula 4 squares its third coefficient, so 0.5 puts the pole at 0.25, exactly the squared
  // wavelength.
  TMaterial pole4 = Glass(4, {0.5, 1, 0.5});
  EXPECT_EQ(MaterialIndex(&pole4, 0.5), 1.0);
}

TEST(Dispersion, ModelLaw) {
  ResetProcessState();
  // For formula 0 the two coefficients are nd and vd.
  TMaterial m = Glass(0, {1.5, 50});
  EXPECT_NEAR(MaterialIndex(&m, 0.5875618), 1.5, 1e-15);
  EXPECT_NEAR(MaterialIndex(&m, 0.4358343), 1.5124015, 5e-8);
  EXPECT_NEAR(MaterialIndex(&m, 0.7), 1.4954331, 5e-8);
  TMaterial flat = Glass(0, {1.6, 0});
  // A vd of 0 must give nd at any wavelength instead of a division by zero.
  EXPECT_EQ(MaterialIndex(&flat, 0.4), 1.6);
  // With all sets zero the index is linear in 1/l and nF - nC = (nd - 1) / vd.
  MdK_A = MdK_B = MdK_C = TModelSet{};
  double nF = MaterialIndex(&m, 0.4861327), nC = MaterialIndex(&m, 0.6562725);
  EXPECT_NEAR(nF - nC, 0.5 / 50, 1e-15);
  // The slope t makes nF - nC come out as 0.01, so kFC has to be 1 / (1/lF - 1/lC), about 1.875.
  // At the d line the bracket below vanishes and leaves 1.5.
  double t = kFC * 0.5 / 50;
  for (double l : {0.4, 0.55, 0.9}) EXPECT_NEAR(MaterialIndex(&m, l), 1.5 + t * (1 / l - kInvLambdaD), 1e-15) << l;
  // The sets are global; left at zero, they would change later model results in the same process.
  SetBuiltinModelCoefficients();
}

// The values bracket a tolerance between 3.71e-9 and 3.73e-9 from both sides. NotClearlyBelow must
// be the exact opposite of ClearlyBelow, and equal values count as neither above nor below.
TEST(Dispersion, ToleranceComparisonsAtTheirLimits) {
  EXPECT_TRUE(NearlyEqual(1.0, 1.0 + 3.7e-9));
  EXPECT_FALSE(NearlyEqual(1.0, 1.0 + 3.8e-9));
  EXPECT_TRUE(ClearlyAbove(1.0 + 3.73e-9, 1.0));
  EXPECT_FALSE(ClearlyAbove(1.0 + 3.71e-9, 1.0));
  EXPECT_TRUE(ClearlyBelow(1.0, 1.0 + 3.73e-9));
  EXPECT_FALSE(ClearlyBelow(1.0, 1.0 + 3.71e-9));
  EXPECT_TRUE(NotClearlyBelow(1.0, 1.0 + 3.71e-9));
  EXPECT_FALSE(NotClearlyBelow(1.0, 1.0 + 3.73e-9));
  EXPECT_TRUE(NotClearlyBelow(1.0, 1.0));
  EXPECT_FALSE(ClearlyAbove(1.0, 1.0));
}

}  // namespace
}  // namespace zmx

// Refractive index of catalog and model glasses, and the tolerance
// comparisons used on doubles throughout the converter.
#pragma once

#include <array>

#include "zmxwrk/materials/Material.h"

namespace zmx {

// 1/0.5875618: the helium d line in reciprocal micrometres.
inline constexpr double kInvLambdaD = 1.7019486290633596;
// 1 / (1/0.4861327 - 1/0.6562725): reciprocal distance of the F and C lines.
inline constexpr double kFC = 1.8751375184451248;

// Coefficient sets of the model-glass law, element k-1 belongs to x^k.
using TModelSet = std::array<double, 4>;
extern TModelSet MdK_A, MdK_B, MdK_C;
extern const TModelSet kBuiltinMdK_A, kBuiltinMdK_B, kBuiltinMdK_C;
void SetBuiltinModelCoefficients();

// Refractive index of material at wavelength l (micrometres). Special
// results: 1.0 for no material, a formula number above kMaxFormula, n^2 at
// or below 0 or not a number, or an exact pole of the formula; -1.0 for a
// negative formula number; 0.0 for l outside 0.18..100.1 or not a number.
double MaterialIndex(const TMaterial* material, double l);

// The wavelengths (micrometres) at which the catalog formulas are evaluated.
inline constexpr double kMinFormulaWavelength = 0.18;
inline constexpr double kMaxFormulaWavelength = 100.1;

// Whether MaterialIndex gives material a real index at l, rather than one of
// its special results for a formula that has none there (l outside
// 0.18..100.1, an exact pole, n^2 at or below 0, not a number, a formula
// number it does not know). False for no material.
bool HasRealIndex(const TMaterial* material, double l);

// Sum over k = 1..4 of (A t^2 + B t + C) x^k.
double ModelPolynomial(double x, double t, const TModelSet& A, const TModelSet& B, const TModelSet& C);
// nd + t x + ModelPolynomial(x, t, A, B, C).
double ModelIndex(double x, double nd, double t, const TModelSet& A, const TModelSet& B, const TModelSet& C);

inline bool NearlyEqual(double a, double b) { return (a - b) * (a - b) < 1.38e-17; }
inline bool ClearlyAbove(double a, double b) { return a - b > 3.72e-9; }
inline bool NotClearlyBelow(double a, double b) { return a - b > -3.72e-9; }
inline bool ClearlyBelow(double a, double b) { return b - a > 3.72e-9; }

}  // namespace zmx

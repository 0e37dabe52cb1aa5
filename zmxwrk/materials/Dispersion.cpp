#include "zmxwrk/materials/Dispersion.h"

#include <cmath>

namespace zmx {

const TModelSet kBuiltinMdK_A = {-0.1040762, 0.4963118, 0.2405788, 0.3240957};
const TModelSet kBuiltinMdK_B = {-0.07559842, 0.368296, 0.09257997, 0.03029856};
const TModelSet kBuiltinMdK_C = {0.0005282988, -0.002557794, -0.0003734626, -0.001079151};

TModelSet MdK_A = kBuiltinMdK_A;
TModelSet MdK_B = kBuiltinMdK_B;
TModelSet MdK_C = kBuiltinMdK_C;

void SetBuiltinModelCoefficients() {
  MdK_A = kBuiltinMdK_A;
  MdK_B = kBuiltinMdK_B;
  MdK_C = kBuiltinMdK_C;
}

double ModelPolynomial(double x, double t, const TModelSet& A, const TModelSet& B, const TModelSet& C) {
  double sum = 0, xk = x;
  for (size_t k = 0; k < 4; ++k) {
    sum += (A[k] * t * t + B[k] * t + C[k]) * xk;
    xk *= x;
  }
  return sum;
}

double ModelIndex(double x, double nd, double t, const TModelSet& A, const TModelSet& B, const TModelSet& C) {
  return nd + t * x + ModelPolynomial(x, t, A, B, C);
}

namespace {

// A pole term c L2 / (L2 - p) or c / (L2 - p); an exact pole makes the whole
// formula give the special result 1.0.
struct Terms {
  bool pole = false;
  bool noSquareRoot = false;  // n^2 at or below 0, or not a number
  double Over(double num, double den) {
    if (den == 0) pole = true;
    return pole ? 0 : num / den;
  }
};

// Finishes a formula given for n^2. A square between 0 and 1 is a real index
// below that of air (VACUUM relative to air is 0.99972); at or below 0, or not
// a number, there is no index and 1.0 stands for it.
double FromSquare(Terms& t, double n2) {
  if (n2 > 0) return std::sqrt(n2);
  t.noSquareRoot = true;
  return 1.0;
}

// Each formula: c in catalog order, l in micrometres, L2 = l^2.
double Evaluate(int formula, const double* c, double l, Terms& t) {
  const double L2 = l * l;
  switch (formula) {
    case 1:  // Schott: n^2
      return FromSquare(t, c[0] + c[1] * L2 + c[2] / L2 + c[3] / (L2 * L2) + c[4] / (L2 * L2 * L2) +
                        c[5] / (L2 * L2 * L2 * L2));
    case 2:  // Sellmeier 1: n^2
      return FromSquare(t, 1 + t.Over(c[0] * L2, L2 - c[1]) + t.Over(c[2] * L2, L2 - c[3]) +
                        t.Over(c[4] * L2, L2 - c[5]));
    case 3: {  // Herzberger: n
      double L = t.Over(1, L2 - 0.028);
      return c[0] + c[1] * L + c[2] * L * L + c[3] * L2 + c[4] * L2 * L2 + c[5] * L2 * L2 * L2;
    }
    case 4:  // Sellmeier 2: n^2, poles squared
      return FromSquare(t, 1 + c[0] + t.Over(c[1] * L2, L2 - c[2] * c[2]) + t.Over(c[3], L2 - c[4] * c[4]));
    case 5:  // Conrady: n
      return c[0] + c[1] / l + c[2] / std::exp(3.5 * std::log(l));
    case 6:  // Sellmeier 3: n^2
      return FromSquare(t, 1 + t.Over(c[0] * L2, L2 - c[1]) + t.Over(c[2] * L2, L2 - c[3]) +
                        t.Over(c[4] * L2, L2 - c[5]) + t.Over(c[6] * L2, L2 - c[7]));
    case 7:  // Handbook of Optics 1: n^2
      return FromSquare(t, c[0] + t.Over(c[1], L2 - c[2]) - c[3] * L2);
    case 8:  // Handbook of Optics 2: n^2
      return FromSquare(t, c[0] + t.Over(c[1] * L2, L2 - c[2]) - c[3] * L2);
    case 9:  // Sellmeier 4: n^2
      return FromSquare(t, c[0] + t.Over(c[1] * L2, L2 - c[2]) + t.Over(c[3] * L2, L2 - c[4]));
    case 10: {  // Extended: n^2
      double i1 = 1 / L2, i2 = i1 * i1, i3 = i2 * i1, i4 = i2 * i2, i5 = i4 * i1, i6 = i3 * i3;
      return FromSquare(t, c[0] + c[1] * L2 + c[2] * i1 + c[3] * i2 + c[4] * i3 + c[5] * i4 + c[6] * i5 + c[7] * i6);
    }
    case 11:  // Sellmeier 5: n^2
      return FromSquare(t, 1 + t.Over(c[0] * L2, L2 - c[1]) + t.Over(c[2] * L2, L2 - c[3]) +
                        t.Over(c[4] * L2, L2 - c[5]) + t.Over(c[6] * L2, L2 - c[7]) + t.Over(c[8] * L2, L2 - c[9]));
    case 12: {  // Extended 2: n^2
      double i1 = 1 / L2, i2 = i1 * i1, i3 = i2 * i1, i4 = i2 * i2;
      return FromSquare(t, c[0] + c[1] * L2 + c[2] * i1 + c[3] * i2 + c[4] * i3 + c[5] * i4 + c[6] * L2 * L2 +
                        c[7] * L2 * L2 * L2);
    }
    case 13: {  // Extended 3: n^2
      double i1 = 1 / L2, i2 = i1 * i1, i3 = i2 * i1, i4 = i2 * i2, i5 = i4 * i1, i6 = i3 * i3;
      return FromSquare(t, c[0] + c[1] * L2 + c[2] * L2 * L2 + c[3] * i1 + c[4] * i2 + c[5] * i3 + c[6] * i4 +
                        c[7] * i5 + c[8] * i6);
    }
    default:
      return 1.0;
  }
}

}  // namespace

double MaterialIndex(const TMaterial* m, double l) {
  if (!m) return 1.0;
  if (m->FFormula < 0) return -1.0;
  if (!(l >= kMinFormulaWavelength) || l > kMaxFormulaWavelength) return 0.0;
  if (m->FFormula > kMaxFormula) return 1.0;
  const double* c = m->FCoef.data();
  if (m->FFormula == 0) {
    if (NearlyEqual(c[1], 0)) return c[0];
    double t = kFC * (c[0] - 1) / c[1];
    double x = 1 / l - kInvLambdaD;
    return ModelIndex(x, c[0], t, MdK_A, MdK_B, MdK_C);
  }
  Terms terms;
  double n = Evaluate(m->FFormula, c, l, terms);
  if (terms.pole || std::isnan(n) || n == -HUGE_VAL) return 1.0;
  return n;
}

bool HasRealIndex(const TMaterial* m, double l) {
  if (!m || m->FFormula < 0 || m->FFormula > kMaxFormula) return false;
  if (!(l >= kMinFormulaWavelength) || l > kMaxFormulaWavelength) return false;
  if (m->FFormula == 0) return std::isfinite(MaterialIndex(m, l));
  Terms terms;
  double n = Evaluate(m->FFormula, m->FCoef.data(), l, terms);
  return !terms.pole && !terms.noSquareRoot && std::isfinite(n);
}

}  // namespace zmx

#include "zmxwrk/lens/Asphere.h"

#include <algorithm>
#include <cmath>

namespace zmx {

void TAsphereTerms::Set(long n, double v) {
  if (n >= 1 && n <= long(a.size())) a[size_t(n - 1)] = v;
}

bool TAsphereTerms::Any() const {
  for (double v : a)
    if (v != 0) return true;
  return false;
}

// Sampled at 4001 heights, which for eight terms of this size is within 1 %
// of the maximum.
double BaseConicDeparture(const TAsphereTerms& terms, double semi, double unit) {
  const double semiMm = semi * unit;
  double worst = 0;
  for (int j = 0; j <= 4000; ++j) {
    const double h = semiMm * j / 4000 / unit;  // file units
    double sum = 0, hk = h * h;
    for (double a : terms.a) {
      sum += a * hk;
      hk *= h * h;
    }
    worst = std::max(worst, std::fabs(sum * unit));
  }
  return worst;
}

}  // namespace zmx

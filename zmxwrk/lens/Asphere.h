// Even aspheres (TYPE EVENASPH): a conic plus terms in even powers of the
// height. A model holds only conics, so an asphere is written as the conic
// that departs from it least within its semi-diameter, when that departure
// is small enough for the user.
#pragma once

#include <array>
#include <string>

#include "base/Format.h"
#include "zmxwrk/ConicFit.h"

namespace zmx {

// PARM 1 to 8 of an even asphere: the coefficients of r^2, r^4, ..., r^16,
// in the file's unit (a term a r^(2k) has the unit of a length).
struct TAsphereTerms {
  std::array<double, 8> a{};

  // PARM n (1 to 8); other numbers are no term.
  void Set(long n, double v);
  bool Any() const;
};

// An even asphere in millimetres: sag(h) = ConicSag(curvature, conic, h)
// + sum terms[i] h^(2i+2), for heights h from 0 to semi.
struct TEvenAsphere {
  double curvature = 0;  // of the base conic, 1/mm
  double conic = 0;
  std::array<double, 8> terms{};  // mm^(1-2(i+1))
  double semi = 0;                // mm

  // From the file's numbers: curvature per file unit and terms in the
  // file's unit (unit: millimetres per file unit); semi in millimetres.
  static TEvenAsphere FromFile(double curvature, double conic, const TAsphereTerms& terms, double semi, double unit);

  double Sag(double h) const;
  double TermsSag(double h) const;  // the terms alone: the departure from the base conic
};

// The asphere's largest departure from its base conic over [0, semi], mm:
// the largest |terms|, found at every local maximum to rounding, not only on
// sample points; infinite when a sag is not a finite number.
double BaseConicDeparture(const TEvenAsphere& a);

// The largest |sag difference| between the conic (c, k) and the asphere over
// [0, semi], mm, found as BaseConicDeparture finds its own.
double ConicDeparture(const TEvenAsphere& a, double c, double k);

// Whether the conic (c, k) reaches height h: 1 - (1 + k) c^2 h^2 >= 0.
bool ConicReaches(double c, double k, double h);

// The conic, defined over the whole semi-diameter, whose largest sag
// difference from the asphere over [0, semi] is smallest (minimax): a least
// squares start, then a search over the curvature with, for each, the conic
// constant that balances the largest differences of either sign, on
// sample heights to which the worst heights of each step are added. The
// base conic is a candidate too, so the fit is never worse than it.
// narrow: at each step of the search over u, only the samples that may hold
// a largest difference are measured, several at a time; false measures all,
// one by one, for the same result bit for bit, slower (for tests).
TConicFit BestConic(const TEvenAsphere& a, bool narrow = true);

}  // namespace zmx

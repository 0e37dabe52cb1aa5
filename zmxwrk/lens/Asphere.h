// Even aspheres (TYPE EVENASPH): a conic plus terms in even powers of the
// height, and how far such a surface departs from a conic.
#pragma once

#include <array>

namespace zmx {

// PARM 1 to 8 of an even asphere: the coefficients of r^2, r^4, ..., r^16,
// in the file's unit (a term a r^(2k) has the unit of a length).
struct TAsphereTerms {
  std::array<double, 8> a{};

  // PARM n (1 to 8); other numbers are no term.
  void Set(long n, double v);
  bool Any() const;
};

// Largest |sum a_k h^(2k)| for h from 0 to semi (the semi-diameter in the
// file's unit), in millimetres (unit: millimetres per file unit): the
// asphere's departure from its base conic.
double BaseConicDeparture(const TAsphereTerms& terms, double semi, double unit);

}  // namespace zmx

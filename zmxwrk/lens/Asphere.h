// Surfaces that depart from a conic: ZEMAX's even and odd aspheres, extended
// and Q-type aspheres, and toroids. A model holds only conics, so such a
// surface is written as the conic that departs from it least within its
// semi-diameter, when that departure is small enough for the user.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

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

// The forms of surface that are a conic plus terms, as ZEMAX defines them
// (h the height, millimetres):
//   Even      sum a_i h^(2i), i = 1..8                     (EVENASPH)
//   Odd       sum b_i h^i, i = 1..8                        (ODDASPHE)
//   Extended  sum A_i rho^(2i), rho = h / R, up to 240     (XASPHERE)
//   Qcon      u^4 sum a_m Qcon_m(u^2), u = h / R           (QED_TYPE, type 1)
//   Qbfs      (psi / phi) u^2 (1 - u^2) sum a_m Qbfs_m(u^2),
//             phi = sqrt(1 - (1 + k) c^2 h^2), psi = sqrt(1 - k c^2 h^2)
//                                                          (QED_TYPE, type 0)
//   Toroid    along y: sum a_i y^(2i), i = 1..7; the y profile turned about
//             an axis parallel to y at the radius of rotation (TOROIDAL)
// The Q polynomials are Forbes's (Opt. Express 15, 5218 (2007); 18, 19700
// (2010)): Qcon_m(x) = P_m^(0,4)(2x - 1), Qbfs_m orthonormal in the slope.
enum class TAsphereForm : int { Even, Odd, Extended, Qcon, Qbfs, Toroid };

// Largest numbers of terms ZEMAX gives each form.
inline constexpr size_t kMaxExtendedTerms = 240;
inline constexpr size_t kMaxQTerms = 100;

// A surface of one of those forms in millimetres, over heights 0 to semi.
struct TAsphere {
  TAsphereForm form = TAsphereForm::Even;
  double curvature = 0;  // of the base conic (a toroid's y profile), 1/mm
  double conic = 0;
  // Even: a_1..a_8 (mm^(1-2i)); Odd: b_1..b_8 (mm^(1-i)); Extended: A_1..
  // (mm); Q: a_0.. (mm); Toroid: a_1..a_7 of y^2..y^14 (mm^(1-2i)).
  std::vector<double> terms;
  double norm = 0;      // Extended, Q: the normalization radius R, mm
  double rotation = 0;  // Toroid: the radius of rotation, mm; 0 is infinite (a cylinder)
  double semi = 0;      // mm

  static TAsphere Of(const TEvenAsphere& a);

  // The profiles a rotationally symmetric stand-in is fitted over: a
  // toroid's y (0) and x (1) profile; one for every other form.
  int Profiles() const { return form == TAsphereForm::Toroid ? 2 : 1; }
  double Sag(double h, int profile = 0) const;
  // The sag of the whole face at (x, y): a toroid's; others' Sag(hypot).
  double FaceSag(double x, double y) const;
  // Exactly its base conic: no terms (a toroid: also one radius in both profiles).
  bool Plain() const;
  // The curvature at the vertex (a profile's), from the terms of second order.
  double VertexCurvature(int profile = 0) const;
};

// The asphere's largest departure from its base conic over [0, semi], mm:
// the largest |terms|, found at every local maximum to rounding, not only on
// sample points; infinite when a sag is not a finite number. A toroid's
// over its whole face.
double BaseConicDeparture(const TEvenAsphere& a);
double BaseConicDeparture(const TAsphere& a);

// The largest |sag difference| between the conic (c, k) and the asphere over
// [0, semi], mm, found as BaseConicDeparture finds its own (a toroid's over
// its whole face, every azimuth).
double ConicDeparture(const TEvenAsphere& a, double c, double k);
double ConicDeparture(const TAsphere& a, double c, double k);

// Whether the conic (c, k) reaches height h: 1 - (1 + k) c^2 h^2 >= 0.
bool ConicReaches(double c, double k, double h);

// The conic, defined over the whole semi-diameter, whose largest sag
// difference from the asphere over [0, semi] is smallest (minimax): a least
// squares start, then a search over the curvature with, for each, the conic
// constant that balances the largest differences of either sign, on
// sample heights to which the worst heights of each step are added. The
// base conic is a candidate too, so the fit is never worse than it. A
// toroid's conic is fitted over both its profiles; its departure is the
// real one, over the whole face.
// narrow: at each step of the search over u, only the samples that may hold
// a largest difference are measured, several at a time; false measures all,
// one by one, for the same result bit for bit, slower (for tests).
TConicFit BestConic(const TEvenAsphere& a, bool narrow = true);
TConicFit BestConic(const TAsphere& a, bool narrow = true);

// An asphere's departure from its base conic and its best conic, as
// BaseConicDeparture and BestConic give them, each worked out once a run:
// lens catalogs repeat their surfaces, and a repeat takes the fit kept.
struct TAsphereFit {
  double base = -1;
  TConicFit best;
};
TAsphereFit FitAsphere(const TAsphere& a);
// Forgets the fits kept (tests).
void ForgetAsphereFits();
// How many fits were worked out since the last ForgetAsphereFits (tests).
size_t AsphereFitsWorkedOut();

// Forbes's polynomials at x (0 to 1): Qcon_0..Qcon_n-1, Qbfs_0..Qbfs_n-1.
std::vector<double> QconPolynomials(size_t n, double x);
std::vector<double> QbfsPolynomials(size_t n, double x);

}  // namespace zmx

#include "zmxwrk/lens/Asphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
// Four at a time where the processor has AVX, chosen as the program runs
// (not on Windows, where GCC may spill AVX registers to a stack not aligned for them).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#define ZMX_AVX_DIFFERENCES 1
#include <immintrin.h>
#endif

#include "base/CText.h"
#include "base/Format.h"
#include "base/SysServices.h"
#include "zmxwrk/lens/Extents.h"

namespace zmx {

void TAsphereTerms::Set(long n, double v) {
  if (n >= 1 && n <= long(a.size())) a[size_t(n - 1)] = v;
}

bool TAsphereTerms::Any() const {
  for (double v : a)
    if (v != 0) return true;
  return false;
}

TEvenAsphere TEvenAsphere::FromFile(double curvature, double conic, const TAsphereTerms& terms, double semi,
                                    double unit) {
  TEvenAsphere a;
  a.curvature = curvature / unit;
  a.conic = conic;
  a.semi = std::fabs(semi);
  // sag_mm = unit * sum t (h_mm / unit)^(2k): the term of h^(2k) scales by unit^(1 - 2k).
  double scale = 1 / unit;  // unit^(1 - 2) for r^2
  for (size_t i = 0; i < a.terms.size(); ++i) {
    a.terms[i] = terms.a[i] * scale;
    scale /= unit * unit;
  }
  return a;
}

double TEvenAsphere::TermsSag(double h) const {
  const double h2 = h * h;
  double sum = 0;
  for (size_t i = terms.size(); i-- > 0;) sum = (sum + terms[i]) * h2;  // Horner in h^2
  return sum;
}

double TEvenAsphere::Sag(double h) const { return ConicSag(curvature, conic, h) + TermsSag(h); }

bool ConicReaches(double c, double k, double h) { return 1 - (1 + k) * c * c * h * h >= 0; }

namespace {

// Forbes's constants of the Qbfs recurrence (Opt. Express 18, 19700 (2010),
// Eqs. A.14 to A.16): Qbfs_m = (P_m - g_{m-1} Qbfs_{m-1} - h_{m-2} Qbfs_{m-2}) / f_m
// with P_0 = 2, P_1 = 6 - 8x, P_m = (2 - 4x) P_{m-1} - P_{m-2}.
struct TQbfsConstants {
  std::array<double, kMaxQTerms> f{}, g{}, h{};
  TQbfsConstants() {
    f[0] = 2, g[0] = -0.5, f[1] = std::sqrt(19.0) / 2;
    for (size_t m = 2; m < kMaxQTerms; ++m) {
      const double n = double(m);
      h[m - 2] = -n * (n - 1) / (2 * f[m - 2]);
      g[m - 1] = -(1 + g[m - 2] * h[m - 2]) / f[m - 1];
      f[m] = std::sqrt(n * (n + 1) + 3 - g[m - 1] * g[m - 1] - h[m - 2] * h[m - 2]);
    }
  }
};
const TQbfsConstants& Qbfs() {
  static const TQbfsConstants k;
  return k;
}

// sum a_m Qcon_m(x): the Jacobi recurrence of P_m^(0,4)(t), t = 2x - 1.
double QconSum(const std::vector<double>& a, double x) {
  if (a.empty()) return 0;
  const double t = 2 * x - 1;
  double p2 = 1, p1 = 3 * t - 2, sum = a[0];
  if (a.size() > 1) sum += a[1] * p1;
  for (size_t m = 2; m < a.size(); ++m) {
    const double n = double(m);
    const double p = ((2 * n + 3) * ((2 * n + 4) * (2 * n + 2) * t - 16) * p1 - 2 * (n - 1) * (n + 3) * (2 * n + 4) * p2) /
                     (2 * n * (n + 4) * (2 * n + 2));
    sum += a[m] * p;
    p2 = p1, p1 = p;
  }
  return sum;
}

double QbfsSum(const std::vector<double>& a, double x) {
  if (a.empty()) return 0;
  const TQbfsConstants& k = Qbfs();
  double pPrev = 2, p = 6 - 8 * x;  // P_0, P_1
  double qPrev = 1, q = (p + 0.5) / k.f[1];  // Qbfs_0, Qbfs_1 (g_0 = -1/2)
  double sum = a[0];
  if (a.size() > 1) sum += a[1] * q;
  for (size_t m = 2; m < a.size(); ++m) {
    const double pNext = (2 - 4 * x) * p - pPrev;
    const double qNext = (pNext - k.g[m - 1] * q - k.h[m - 2] * qPrev) / k.f[m];
    sum += a[m] * qNext;
    pPrev = p, p = pNext, qPrev = q, q = qNext;
  }
  return sum;
}

// Horner in s over terms, each multiplied by a further s: sum t_i s^(i+1).
double PowerSum(const std::vector<double>& terms, double s) {
  double sum = 0;
  for (size_t i = terms.size(); i-- > 0;) sum = (sum + terms[i]) * s;
  return sum;
}

// What the terms add to the base conic at height h of a profile.
double TermsOf(const TAsphere& a, double h, int profile) {
  switch (a.form) {
    case TAsphereForm::Even: return PowerSum(a.terms, h * h);
    case TAsphereForm::Odd: return PowerSum(a.terms, h);
    case TAsphereForm::Extended: {
      const double rho = h / a.norm;
      return PowerSum(a.terms, rho * rho);
    }
    case TAsphereForm::Qcon: {
      const double u = h / a.norm, x = u * u;
      return x * x * QconSum(a.terms, x);
    }
    case TAsphereForm::Qbfs: {
      const double u = h / a.norm, x = u * u, c2h2 = a.curvature * a.curvature * h * h;
      const double phi = std::sqrt(1 - (1 + a.conic) * c2h2), psi = std::sqrt(1 - a.conic * c2h2);
      return psi / phi * x * (1 - x) * QbfsSum(a.terms, x);
    }
    case TAsphereForm::Toroid:
      if (profile == 0) return PowerSum(a.terms, h * h);
      // Along x, the circle of the radius of rotation through the vertex.
      return (a.rotation == 0 ? 0 : ConicSag(1 / a.rotation, 0, h)) - ConicSag(a.curvature, a.conic, h);
  }
  return 0;
}

constexpr int kScan = 2048;  // intervals of the dense scan for a largest difference

// The largest |f| over [0, h]: a dense scan, then every local maximum of the
// scan refined by golden sections between its neighbours, so that a peak
// between two sample points is found to rounding. Infinite when f is not
// finite somewhere. peaks, when given, receives where each local maximum lies.
template <class F>
double LargestAbs(const F& f, double h, std::vector<double>* peaks = nullptr) {
  if (!(h > 0)) return std::fabs(f(0));
  std::vector<double> v(kScan + 1);
  for (int j = 0; j <= kScan; ++j) {
    v[size_t(j)] = std::fabs(f(h * j / kScan));
    if (!std::isfinite(v[size_t(j)])) return HUGE_VAL;
  }
  double worst = std::max(v.front(), v.back());
  if (peaks) peaks->push_back(h);
  for (int j = 1; j < kScan; ++j) {
    const double here = v[size_t(j)];
    worst = std::max(worst, here);
    if (here < v[size_t(j - 1)] || here < v[size_t(j + 1)]) continue;
    double a = h * (j - 1) / kScan, b = h * (j + 1) / kScan;
    const double g = 0.5 * (std::sqrt(5.0) - 1);
    double x1 = b - g * (b - a), x2 = a + g * (b - a);
    double f1 = std::fabs(f(x1)), f2 = std::fabs(f(x2));
    for (int it = 0; it < 80 && b - a > 1e-15 * h; ++it) {
      if (f1 > f2) {
        b = x2, x2 = x1, f2 = f1;
        x1 = b - g * (b - a), f1 = std::fabs(f(x1));
      } else {
        a = x1, x1 = x2, f1 = f2;
        x2 = a + g * (b - a), f2 = std::fabs(f(x2));
      }
    }
    worst = std::max({worst, f1, f2});
    if (peaks) peaks->push_back(f1 > f2 ? x1 : x2);
  }
  return worst;
}

// The conic of curvature c in terms of u = (1 + k) c^2 H^2, H the
// semi-diameter (u <= 1 is defined over the whole semi-diameter), at the
// height h = r H: ch2 is c h^2, which a search at one curvature takes once.
inline double SagU(double ch2, double u, double r) { return ch2 / (1 + std::sqrt(std::max(0.0, 1 - u * r * r))); }

// e[j] = SagU(ch2[j], u, r[j]) - z[j] for the first samples, several at a
// time (the same correctly rounded operations, so the same bits), and the
// largest e and -e among them joined into above and below (as std::max
// does: a difference that is no number passes; only the sign of a largest
// difference of 0 may differ, which no comparison sees). Returns how many
// it did; the caller does the rest one by one.
#if defined(__SSE2__) || defined(_M_X64)
size_t Differences2(size_t n, double u, const double* ch2, const double* r, const double* z, double* e,
                    double& above, double& below) {
  const __m128d one = _mm_set1_pd(1), uu = _mm_set1_pd(u), zero = _mm_setzero_pd();
  __m128d up = _mm_set1_pd(above), down = _mm_set1_pd(below);
  size_t j = 0;
  for (; j + 2 <= n; j += 2) {
    const __m128d rj = _mm_loadu_pd(r + j);
    // max(t, 0) is std::max(0.0, t): 0 for a t that is no number or -0.
    const __m128d root = _mm_sqrt_pd(_mm_max_pd(_mm_sub_pd(one, _mm_mul_pd(_mm_mul_pd(uu, rj), rj)), zero));
    const __m128d d = _mm_sub_pd(_mm_div_pd(_mm_loadu_pd(ch2 + j), _mm_add_pd(one, root)), _mm_loadu_pd(z + j));
    _mm_storeu_pd(e + j, d);
    up = _mm_max_pd(d, up);  // the second operand where either is no number
    down = _mm_max_pd(_mm_sub_pd(zero, d), down);
  }
  double a[2], b[2];
  _mm_storeu_pd(a, up), _mm_storeu_pd(b, down);
  above = std::max(a[0], a[1]), below = std::max(b[0], b[1]);
  return j;
}
#endif
#if defined(ZMX_AVX_DIFFERENCES)
__attribute__((target("avx"))) size_t Differences4(size_t n, double u, const double* ch2, const double* r,
                                                    const double* z, double* e, double& above, double& below) {
  const __m256d one = _mm256_set1_pd(1), uu = _mm256_set1_pd(u), zero = _mm256_setzero_pd();
  __m256d up = _mm256_set1_pd(above), down = _mm256_set1_pd(below);
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d rj = _mm256_loadu_pd(r + j);
    const __m256d root =
        _mm256_sqrt_pd(_mm256_max_pd(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_mul_pd(uu, rj), rj)), zero));
    const __m256d d =
        _mm256_sub_pd(_mm256_div_pd(_mm256_loadu_pd(ch2 + j), _mm256_add_pd(one, root)), _mm256_loadu_pd(z + j));
    _mm256_storeu_pd(e + j, d);
    up = _mm256_max_pd(d, up);
    down = _mm256_max_pd(_mm256_sub_pd(zero, d), down);
  }
  double a[4], b[4];
  _mm256_storeu_pd(a, up), _mm256_storeu_pd(b, down);
  above = std::max(std::max(a[0], a[1]), std::max(a[2], a[3]));
  below = std::max(std::max(b[0], b[1]), std::max(b[2], b[3]));
  return j;
}
#endif
size_t Differences(size_t n, double u, const double* ch2, const double* r, const double* z, double* e, double& above,
                   double& below) {
#if defined(ZMX_AVX_DIFFERENCES)
  static const bool avx = ProcessorHasAvx();
  if (avx) {
    size_t j = Differences4(n, u, ch2, r, z, e, above, below);
    return j + Differences2(n - j, u, ch2 + j, r + j, z + j, e + j, above, below);
  }
#endif
#if defined(__SSE2__) || defined(_M_X64)
  return Differences2(n, u, ch2, r, z, e, above, below);
#else
  return 0;
#endif
}

// The range of log(1 - u): from a conic that reaches the rim to within
// rounding to a hyperboloid far flatter than any lens would need.
constexpr double kLogSLow = -80, kLogSHigh = 40;

class ConicSearch {
 public:
  ConicSearch(const TAsphere& a, bool narrow) : a_(a), H_(a.semi), narrow_(narrow) {
    // Sample heights crowded towards the rim, where the differences grow.
    for (int j = 1; j <= 64; ++j) Add(H_ * std::sin(0.5 * 3.14159265358979323846 * j / 64));
  }

  // A height on every profile: the samples of a toroid's two profiles stand
  // side by side, the conic fitted over both alike.
  void Add(double h) {
    for (int p = 0; p < a_.Profiles(); ++p) {
      h_.push_back(h);
      r_.push_back(h / H_);
      z_.push_back(a_.Sag(h, p));
    }
  }

  // The smallest largest difference over the samples at curvature c, and the u giving it.
  double AtCurvature(double c, double& uBest) {
    uBest = 0;
    if (c == 0) {
      double m = 0;
      for (double z : z_) m = std::max(m, std::fabs(z));
      return m;
    }
    // Along u every difference grows (c > 0) or falls (c < 0): the largest
    // difference above and the largest below cross once.
    sign_ = c > 0 ? 1 : -1;
    Restore(c);
    // u = 1 - s, s from 0 (the conic just reaching the rim) up, bisected
    // on log s so that every scale of hyperboloid and ellipsoid is reached.
    End lo{kLogSLow, 1}, hi{kLogSHigh, 1 - std::exp(kLogSHigh)};
    if (Measure(lo) <= 0) {
      uBest = 1;
      return std::max(lo.above, lo.below);
    }
    Keep(lo_);
    if (Measure(hi) >= 0) {
      uBest = hi.u;
      return std::max(hi.above, hi.below);
    }
    Keep(hi_);
    if (1 - std::exp(lo.t) != 1) lo.u = 1 - std::exp(lo.t), Measure(lo), Keep(lo_);  // it is 1 itself
    // Every difference is monotonic in u, also as rounded (each operation
    // of SagU is), so over the bracket each lies between its values at the
    // ends: a sample whose bounds keep it below the largest difference above
    // (or below) that another sample's bounds ensure can hold neither at any
    // step to come, and leaves; the others are measured, and their
    // differences become their bounds at the end the step moves. The largest
    // differences of the samples left are those of all, bit for bit.
    // Differences that are no number, or a u beyond its bracket (an exp that
    // is not monotonic), have every sample measured from then on.
    bool bounded = narrow_;
    for (size_t j = 0; j < lo_.size(); ++j) bounded = bounded && std::isfinite(lo_[j]) && std::isfinite(hi_[j]);
    // The crossing by regula falsi with the Illinois step (a bisection now
    // and then, so that it always narrows): the differences above grow as
    // log s falls.
    double flo = sign_ * (lo.above - lo.below), fhi = sign_ * (hi.above - hi.below);
    int kept = 0;  // which end the last step kept: -1 lo, 1 hi
    for (int it = 0; it < 200 && hi.t - lo.t > 1e-12 * (1 + std::fabs(lo.t)); ++it) {
      double t = (it % 8 == 7) ? 0.5 * (lo.t + hi.t) : (lo.t * fhi - hi.t * flo) / (fhi - flo);
      if (!(t > lo.t && t < hi.t)) t = 0.5 * (lo.t + hi.t);
      End mid{t, 1 - std::exp(t)};
      if (bounded && !(mid.u <= lo.u && mid.u >= hi.u)) bounded = false, Restore(c);
      // Dropping a few costs more than measuring them.
      if (bounded && 8 * dropping_ >= e_.size()) Narrow();
      const double ft = Measure(mid);
      if (ft > 0) {
        lo = mid, flo = ft, Keep(lo_);
        if (kept == 1) fhi /= 2;
        kept = 1;
      } else if (ft < 0) {
        hi = mid, fhi = ft, Keep(hi_);
        if (kept == -1) flo /= 2;
        kept = -1;
      } else {
        lo = hi = mid;
      }
    }
    double best = HUGE_VAL;
    for (const End& e : {lo, hi})
      if (std::max(e.above, e.below) < best) best = std::max(e.above, e.below), uBest = e.u;
    return best;
  }

  // Golden sections for the curvature between lo and hi.
  double Refine(double lo, double hi, double& c, double& u) {
    const double g = 0.5 * (std::sqrt(5.0) - 1);
    double u1, u2;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = AtCurvature(x1, u1), f2 = AtCurvature(x2, u2);
    for (int it = 0; it < 90 && hi - lo > 1e-12 * (std::fabs(lo) + std::fabs(hi)); ++it) {
      if (f1 < f2) {
        hi = x2, x2 = x1, f2 = f1, u2 = u1;
        x1 = hi - g * (hi - lo), f1 = AtCurvature(x1, u1);
      } else {
        lo = x1, x1 = x2, f1 = f2, u1 = u2;
        x2 = lo + g * (hi - lo), f2 = AtCurvature(x2, u2);
      }
    }
    if (f1 < f2) return c = x1, u = u1, f1;
    return c = x2, u = u2, f2;
  }

  // A least-squares start: a conic satisfies c h^2 + q z^2 = 2 z with
  // q = c (1 + k), linear in c and q.
  double LeastSquaresCurvature() const {
    double s11 = 0, s12 = 0, s22 = 0, r1 = 0, r2 = 0;
    for (size_t j = 0; j < h_.size(); ++j) {
      const double p = h_[j] * h_[j], q = z_[j] * z_[j];
      s11 += p * p, s12 += p * q, s22 += q * q;
      r1 += p * 2 * z_[j], r2 += q * 2 * z_[j];
    }
    const double det = s11 * s22 - s12 * s12;
    if (std::fabs(det) > 1e-300 && std::isfinite(det)) return (r1 * s22 - r2 * s12) / det;
    return s11 > 0 ? r1 / s11 : 0;
  }

  const TAsphere& a_;
  double H_;
  bool narrow_;
  std::vector<double> h_, r_, z_;  // sample heights, as parts of H_, and the asphere's sags there

 private:
  // One u of the search, at t = log(1 - u), and the largest differences there.
  struct End {
    double t, u;
    double above = -HUGE_VAL, below = -HUGE_VAL;
  };

  // Every sample taking part again, at curvature c.
  void Restore(double c) {
    const size_t n = h_.size();
    ch2_.resize(n), ar_.resize(n), az_.resize(n), e_.resize(n), lo_.resize(n), hi_.resize(n);
    for (size_t j = 0; j < n; ++j) ch2_[j] = c * h_[j] * h_[j], ar_[j] = r_[j], az_[j] = z_[j];
  }

  // Drops the samples that no bound lets hold a largest difference: above,
  // those whose upper bound lies below the highest lower bound; below, those
  // whose lower bound lies above the lowest upper bound (as Keep found them).
  // The others keep their order.
  void Narrow() {
    const size_t n = lo_.size();
    const double lowest = lowest_, highest = highest_;
    double *c = ch2_.data(), *r = ar_.data(), *z = az_.data(), *lo = lo_.data(), *hi = hi_.data();
    size_t k = 0;
    for (size_t j = 0; j < n; ++j) {  // without a branch: each sample written, the kept ones advance
      const double a = lo[j], b = hi[j];
      c[k] = c[j], r[k] = r[j], z[k] = z[j], lo[k] = a, hi[k] = b;
      k += !(std::max(a, b) < highest && std::min(a, b) > lowest);
    }
    ch2_.resize(k), ar_.resize(k), az_.resize(k), e_.resize(k), lo_.resize(k), hi_.resize(k);
  }

  // The largest differences above and below of the samples taking part at
  // e.u, and their balance (positive while those above lead).
  double Measure(End& e) {
    const size_t n = e_.size();
    e.above = e.below = -HUGE_VAL;
    size_t j = narrow_ ? Differences(n, e.u, ch2_.data(), ar_.data(), az_.data(), e_.data(), e.above, e.below) : 0;
    for (; j < n; ++j) {
      const double d = e_[j] = SagU(ch2_[j], e.u, ar_[j]) - az_[j];
      e.above = std::max(e.above, d);
      e.below = std::max(e.below, -d);
    }
    return sign_ * (e.above - e.below);
  }

  // The differences just measured become the bounds at an end of the
  // bracket; with them the lowest upper bound and the highest lower bound
  // (of numbers: min and max in any order).
  void Keep(std::vector<double>& end) {
    const size_t n = e_.size();
    const double* e = e_.data();
    double* to = end.data();
    const double* other = &end == &lo_ ? hi_.data() : lo_.data();
    double lowest = HUGE_VAL, highest = -HUGE_VAL;
    size_t j = 0, drop = 0;
#if defined(__SSE2__) || defined(_M_X64)
    __m128d low2 = _mm_set1_pd(HUGE_VAL), high2 = _mm_set1_pd(-HUGE_VAL);
    const __m128d oldLow = _mm_set1_pd(lowest_), oldHigh = _mm_set1_pd(highest_);
    for (; j + 2 <= n; j += 2) {
      const __m128d a = _mm_loadu_pd(e + j), b = _mm_loadu_pd(other + j);
      _mm_storeu_pd(to + j, a);
      const __m128d top = _mm_max_pd(a, b), bottom = _mm_min_pd(a, b);
      low2 = _mm_min_pd(low2, top);
      high2 = _mm_max_pd(high2, bottom);
      const int out = _mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(top, oldHigh), _mm_cmpgt_pd(bottom, oldLow)));
      drop += size_t((out & 1) + (out >> 1));
    }
    double l[2], h[2];
    _mm_storeu_pd(l, low2), _mm_storeu_pd(h, high2);
    lowest = std::min(l[0], l[1]), highest = std::max(h[0], h[1]);
#endif
    for (; j < n; ++j) {
      to[j] = e[j];
      const double top = std::max(e[j], other[j]), bottom = std::min(e[j], other[j]);
      lowest = std::min(lowest, top);
      highest = std::max(highest, bottom);
      drop += top < highest_ && bottom > lowest_;
    }
    // The bounds found before these hold still, only less tight: the samples
    // they let go are among those Narrow lets go.
    dropping_ = drop;
    lowest_ = lowest, highest_ = highest;
  }

  double sign_ = 1;
  // Of the samples taking part, in their order: c h^2, r, z, the differences
  // measured, and the bounds at the bracket's ends (t lo and t hi).
  std::vector<double> ch2_, ar_, az_, e_, lo_, hi_;
  double lowest_ = HUGE_VAL, highest_ = -HUGE_VAL;
  size_t dropping_ = 0;  // how many samples Narrow will drop at least
};

// k of the conic (c, u); nudged down until the conic reaches the rim, which
// rounding may deny it at u = 1.
double ConicOf(double c, double u, double H) {
  double k = u / (c * c * H * H) - 1;
  for (int n = 0; n < 64 && !ConicReaches(c, k, H); ++n) k = std::nextafter(k, -HUGE_VAL) - std::fabs(k) * 1e-15;
  return k;
}

// The largest |conic (c, k) - face| over a toroid's whole face: it is even
// in x and in y, so a quarter holds every difference; azimuths from the y
// profile (0) to the x profile, each searched along its radius, then golden
// sections about the worst.
double FaceLargest(const TAsphere& a, double c, double k) {
  const double quarter = 0.5 * 3.14159265358979323846;
  auto along = [&](double t) {
    const double along_x = std::sin(t), along_y = std::cos(t);
    return LargestAbs([&](double r) { return ConicSag(c, k, r) - a.FaceSag(r * along_x, r * along_y); }, a.semi);
  };
  constexpr int kAzimuths = 32;
  double worst = -1;
  int at = 0;
  for (int j = 0; j <= kAzimuths; ++j) {
    const double g = along(quarter * j / kAzimuths);
    if (!std::isfinite(g)) return HUGE_VAL;
    if (g > worst) worst = g, at = j;
  }
  double lo = quarter * std::max(0, at - 1) / kAzimuths, hi = quarter * std::min(kAzimuths, at + 1) / kAzimuths;
  const double gold = 0.5 * (std::sqrt(5.0) - 1);
  double x1 = hi - gold * (hi - lo), x2 = lo + gold * (hi - lo), f1 = along(x1), f2 = along(x2);
  for (int it = 0; it < 60 && hi - lo > 1e-12; ++it) {
    if (f1 > f2) hi = x2, x2 = x1, f2 = f1, x1 = hi - gold * (hi - lo), f1 = along(x1);
    else lo = x1, x1 = x2, f1 = f2, x2 = lo + gold * (hi - lo), f2 = along(x2);
  }
  return std::max({worst, f1, f2});
}

// The fit, and the departure from the base conic it weighs it against.
TConicFit Fit(const TAsphere& a, bool narrow, double& baseDeparture) {
  baseDeparture = BaseConicDeparture(a);
  TConicFit base{a.curvature, a.conic, HUGE_VAL};
  if (ConicReaches(a.curvature, a.conic, a.semi)) base.departure = baseDeparture;
  for (int p = 0; p < a.Profiles(); ++p)
    if (!std::isfinite(a.Sag(a.semi, p))) return {a.curvature, a.conic, HUGE_VAL};
  if (!std::isfinite(baseDeparture)) return {a.curvature, a.conic, HUGE_VAL};
  if (!(a.semi > 0)) return {a.curvature, a.conic, 0};

  ConicSearch s(a, narrow);
  const double H = a.semi;
  // Where to look for the curvature: around the least-squares one, the base
  // and the asphere's own curvature at the vertex, wide enough for the
  // curvature of a sphere through the rim (each profile's).
  const double cLs = s.LeastSquaresCurvature();
  double lo = std::min(cLs, a.curvature), hi = std::max(cLs, a.curvature);
  for (int p = 0; p < a.Profiles(); ++p) {
    const double cVertex = a.VertexCurvature(p), cRim = 2 * a.Sag(H, p) / (H * H);
    lo = std::min({lo, cVertex, cRim}), hi = std::max({hi, cVertex, cRim});
  }
  const double span = std::max({hi - lo, 0.25 * std::max(std::fabs(lo), std::fabs(hi)), 1e-9 / H});
  lo -= span, hi += span;
  constexpr int kSteps = 40;
  double c = 0, u = 0, f = HUGE_VAL;
  for (int round = 0; round < 3; ++round) {  // widened while the best lies at an end
    int best = 0;
    for (int j = 0; j <= kSteps; ++j) {
      double uj, cj = lo + (hi - lo) * j / kSteps;
      const double fj = s.AtCurvature(cj, uj);
      if (fj < f) f = fj, c = cj, u = uj, best = j;
    }
    const double step = (hi - lo) / kSteps;
    if (best > 0 && best < kSteps) {
      lo = c - step, hi = c + step;
      break;
    }
    const double width = hi - lo;
    lo -= width, hi += width;
  }
  // Refined on the samples, then the heights where the conic departs most
  // join them, until the samples see the largest difference.
  double departure = HUGE_VAL, cBest = c, kBest = 0;
  for (int round = 0; round < 8; ++round) {
    const double fs = s.Refine(lo, hi, c, u);  // the samples' largest difference there
    const double k = c == 0 ? 0 : ConicOf(c, u, H);
    std::vector<double> peaks;
    double d = 0;
    for (int p = 0; p < a.Profiles(); ++p)
      d = std::max(d, LargestAbs([&](double h) { return ConicSag(c, k, h) - a.Sag(h, p); }, H, &peaks));
    if (d < departure) departure = d, cBest = c, kBest = k;
    if (d <= fs * (1 + 1e-12) + 1e-15) break;
    for (double h : peaks) s.Add(h);
    const double width = std::max(hi - lo, 1e-12 * std::fabs(c));
    lo = c - width, hi = c + width;
  }
  // A toroid's conic departs from it most off its profiles, perhaps.
  if (a.form == TAsphereForm::Toroid) departure = FaceLargest(a, cBest, kBest);
  TConicFit fit{cBest, kBest, departure};
  // The file's own conic, unless the fit is better by more than rounding
  // (relative, or a picometre).
  if (base.departure <= fit.departure * (1 + 1e-9) + 1e-12) return base;
  return fit;
}

// The fits of a run, by the bits of what they were fitted to.
struct TFitStore {
  std::mutex lock;
  std::unordered_map<std::string, TAsphereFit> fits;
  size_t workedOut = 0;
};
TFitStore& Store() {
  static TFitStore s;
  return s;
}
constexpr size_t kFitsKept = 1 << 14;

std::string FitKey(const TAsphere& a) {
  std::string key(1, char(a.form));
  auto put = [&](double v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (double v : {a.curvature, a.conic, a.norm, a.rotation, a.semi}) put(v);
  for (double v : a.terms) put(v);
  return key;
}

}  // namespace

TAsphere TAsphere::Of(const TEvenAsphere& e) {
  TAsphere a;
  a.form = TAsphereForm::Even;
  a.curvature = e.curvature;
  a.conic = e.conic;
  a.terms.assign(e.terms.begin(), e.terms.end());
  a.semi = e.semi;
  return a;
}

double TAsphere::Sag(double h, int profile) const {
  if (form == TAsphereForm::Toroid && profile == 1) return rotation == 0 ? 0 : ConicSag(1 / rotation, 0, h);
  return ConicSag(curvature, conic, h) + TermsOf(*this, h, profile);
}

double TAsphere::FaceSag(double x, double y) const {
  if (form != TAsphereForm::Toroid) return Sag(std::hypot(x, y));
  // The y profile's point turned about the axis at the radius of rotation:
  // x^2 + (z - R)^2 = (R - zy)^2, near the vertex, in a form that keeps its
  // digits as R grows (and is zy itself for a cylinder).
  const double zy = Sag(std::fabs(y), 0);
  if (rotation == 0) return zy;
  const double d = rotation - zy, q = x / d;
  return zy + x * q / (1 + std::sqrt(1 - q * q));
}

bool TAsphere::Plain() const {
  for (double t : terms)
    if (t != 0) return false;
  if (form != TAsphereForm::Toroid) return true;
  return conic == 0 && (rotation == 0 ? curvature == 0 : 1 / rotation == curvature);
}

double TAsphere::VertexCurvature(int profile) const {
  auto term = [&](size_t i) { return i < terms.size() ? terms[i] : 0.0; };
  switch (form) {
    case TAsphereForm::Even: return curvature + 2 * term(0);
    case TAsphereForm::Odd: return curvature + 2 * term(1);  // b_1 h is a cone at the vertex: no curvature
    case TAsphereForm::Extended: return curvature + 2 * term(0) / (norm * norm);
    case TAsphereForm::Qcon: return curvature;
    case TAsphereForm::Qbfs: return curvature + 2 * QbfsSum(terms, 0) / (norm * norm);
    case TAsphereForm::Toroid:
      if (profile == 1) return rotation == 0 ? 0 : 1 / rotation;
      return curvature + 2 * term(0);
  }
  return curvature;
}

double BaseConicDeparture(const TEvenAsphere& a) {
  return LargestAbs([&](double h) { return a.TermsSag(h); }, a.semi);
}

double BaseConicDeparture(const TAsphere& a) {
  if (a.form == TAsphereForm::Toroid) return FaceLargest(a, a.curvature, a.conic);
  return LargestAbs([&](double h) { return TermsOf(a, h, 0); }, a.semi);
}

double ConicDeparture(const TEvenAsphere& a, double c, double k) {
  return LargestAbs([&](double h) { return ConicSag(c, k, h) - a.Sag(h); }, a.semi);
}

double ConicDeparture(const TAsphere& a, double c, double k) {
  if (a.form == TAsphereForm::Toroid) return FaceLargest(a, c, k);
  return LargestAbs([&](double h) { return ConicSag(c, k, h) - a.Sag(h); }, a.semi);
}

TConicFit BestConic(const TEvenAsphere& a, bool narrow) { return BestConic(TAsphere::Of(a), narrow); }

TConicFit BestConic(const TAsphere& a, bool narrow) {
  double base;
  return Fit(a, narrow, base);
}

TAsphereFit FitAsphere(const TAsphere& a) {
  TFitStore& s = Store();
  const std::string key = FitKey(a);
  {
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.fits.find(key);
    if (it != s.fits.end()) return it->second;
  }
  TAsphereFit f;
  f.best = Fit(a, true, f.base);
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.fits.size() >= kFitsKept) s.fits.clear();
  s.fits.emplace(key, f);
  ++s.workedOut;
  return f;
}

void ForgetAsphereFits() {
  TFitStore& s = Store();
  std::lock_guard<std::mutex> hold(s.lock);
  s.fits.clear();
  s.workedOut = 0;
}

size_t AsphereFitsWorkedOut() {
  TFitStore& s = Store();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.workedOut;
}

std::vector<double> QconPolynomials(size_t n, double x) {
  std::vector<double> q, a;
  for (size_t m = 0; m < n; ++m) {
    a.assign(m + 1, 0.0);
    a[m] = 1;
    q.push_back(QconSum(a, x));
  }
  return q;
}

std::vector<double> QbfsPolynomials(size_t n, double x) {
  std::vector<double> q, a;
  for (size_t m = 0; m < n && m < kMaxQTerms; ++m) {
    a.assign(m + 1, 0.0);
    a[m] = 1;
    q.push_back(QbfsSum(a, x));
  }
  return q;
}

}  // namespace zmx

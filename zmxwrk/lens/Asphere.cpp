#include "zmxwrk/lens/Asphere.h"

#include <algorithm>
#include <cmath>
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
  ConicSearch(const TEvenAsphere& a, bool narrow) : a_(a), H_(a.semi), narrow_(narrow) {
    // Sample heights crowded towards the rim, where the differences grow.
    for (int j = 1; j <= 64; ++j) Add(H_ * std::sin(0.5 * 3.14159265358979323846 * j / 64));
  }

  void Add(double h) {
    h_.push_back(h);
    r_.push_back(h / H_);
    z_.push_back(a_.Sag(h));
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

  const TEvenAsphere& a_;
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

}  // namespace

double BaseConicDeparture(const TEvenAsphere& a) {
  return LargestAbs([&](double h) { return a.TermsSag(h); }, a.semi);
}

double ConicDeparture(const TEvenAsphere& a, double c, double k) {
  return LargestAbs([&](double h) { return ConicSag(c, k, h) - a.Sag(h); }, a.semi);
}

TConicFit BestConic(const TEvenAsphere& a, bool narrow) {
  TConicFit base{a.curvature, a.conic, HUGE_VAL};
  if (ConicReaches(a.curvature, a.conic, a.semi)) base.departure = BaseConicDeparture(a);
  if (!std::isfinite(a.Sag(a.semi)) || !std::isfinite(BaseConicDeparture(a))) return {a.curvature, a.conic, HUGE_VAL};
  if (!(a.semi > 0)) return {a.curvature, a.conic, 0};

  ConicSearch s(a, narrow);
  const double H = a.semi;
  // Where to look for the curvature: around the least-squares one, the base
  // and the asphere's own curvature at the vertex, wide enough for the
  // curvature of a sphere through the rim.
  const double cLs = s.LeastSquaresCurvature(), cVertex = a.curvature + 2 * a.terms[0];
  const double cRim = 2 * a.Sag(H) / (H * H);
  double lo = std::min({cLs, a.curvature, cVertex, cRim}), hi = std::max({cLs, a.curvature, cVertex, cRim});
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
    auto diff = [&](double h) { return ConicSag(c, k, h) - a.Sag(h); };
    std::vector<double> peaks;
    const double d = LargestAbs(diff, H, &peaks);
    if (d < departure) departure = d, cBest = c, kBest = k;
    if (d <= fs * (1 + 1e-12) + 1e-15) break;
    for (double h : peaks) s.Add(h);
    const double width = std::max(hi - lo, 1e-12 * std::fabs(c));
    lo = c - width, hi = c + width;
  }
  TConicFit fit{cBest, kBest, departure};
  // The file's own conic, unless the fit is better by more than rounding
  // (relative, or a picometre).
  if (base.departure <= fit.departure * (1 + 1e-9) + 1e-12) return base;
  return fit;
}

}  // namespace zmx

#include "zmxwrk/materials/ModelFit.h"

#include <array>
#include <cmath>
#include <vector>

#include "base/SpectralLines.h"
#include "zmxwrk/materials/Dispersion.h"

namespace zmx {

bool TakesPart(const TMaterial& g) {
  auto nonzero = [](double v) { return !NearlyEqual(v, 0); };
  return nonzero(g.FSlope) && nonzero(g.FNd) && nonzero(g.FVd);
}

namespace {

// Where each glass is sampled: 0.7 and the C, d, F and g lines.
constexpr double kSampleWaves[5] = {0.7, kLineC, kLineD, kLineF, kLineG};
constexpr int kFitPoints[4] = {0, 1, 3, 4};  // entry 2 (the d line) gives nd

using Vec3 = std::array<double, 3>;

double Norm2(const Vec3& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

bool NearlyZero(double v) { return NearlyEqual(v, 0); }

void Exclude(TMaterial& m) { m.FNd = m.FVd = m.FSlope = 0; }

// Gauss-Jordan without row exchanges on a 4x5 augmented matrix; false at a
// nearly zero pivot.
bool SolveInPlace(double a[4][5]) {
  for (int k = 0; k < 3; ++k) {
    if (NearlyZero(a[k][k])) return false;
    for (int r = k + 1; r < 4; ++r) {
      double f = a[r][k] / a[k][k];
      for (int c = k; c < 5; ++c) a[r][c] -= f * a[k][c];
    }
  }
  for (int k = 3; k >= 1; --k) {
    if (NearlyZero(a[k][k])) return false;
    for (int r = 0; r < k; ++r) {
      double f = a[r][k] / a[k][k];
      for (int c = 0; c < 5; ++c) a[r][c] -= f * a[k][c];
    }
  }
  for (int r = 0; r < 4; ++r) {
    if (NearlyZero(a[r][r])) return false;
    a[r][4] /= a[r][r];
    a[r][r] = 1;
  }
  return true;
}

// The glass's own fit: its nd, vd and slope, and the residual polynomial
// that carries it from nd + t x to its catalog indices. True when counted.
bool FitGlass(TMaterial& m) {
  // Formulas 1 to 9 whose data cover 0.4001 to 0.6999 micrometres.
  if (m.FFormula < 1 || m.FFormula > 9 || m.FLambdaMin >= 0.4001 || m.FLambdaMax <= 0.6999) {
    Exclude(m);
    return false;
  }
  double n[5];
  for (int j = 0; j < 5; ++j) n[j] = MaterialIndex(&m, kSampleWaves[j]);
  if (NearlyZero(n[3] - n[1])) {
    Exclude(m);
    return false;
  }
  const double nd = n[2];
  const double vd = (n[2] - 1) / (n[3] - n[1]);
  const double t = kFC * (n[3] - n[1]);
  m.FNd = nd;
  m.FVd = vd;
  m.FSlope = t;
  bool outOfBounds = vd <= 30 || vd >= 66;
  for (double v : n) outOfBounds = outOfBounds || v <= 1.4 || v >= 1.8;
  if (outOfBounds) {
    Exclude(m);
    return false;
  }
  double a[4][5];
  for (int r = 0; r < 4; ++r) {
    int j = kFitPoints[r];
    double x = 1 / kSampleWaves[j] - kInvLambdaD;
    double xk = x;
    for (int c = 0; c < 4; ++c, xk *= x) a[r][c] = xk;
    a[r][4] = n[j] - (t * x + nd);
  }
  if (!SolveInPlace(a)) return false;  // keeps nd, vd and t, gets no FFit
  const double c1 = a[0][4], c2 = a[1][4], c3 = a[2][4], c4 = a[3][4];
  for (int j = 0; j <= 12; ++j) {
    double l = 0.7 - 0.025 * j;
    double x = 1 / l - kInvLambdaD;
    double model = nd + t * x + c1 * x + c2 * x * x + c3 * x * x * x + c4 * x * x * x * x;
    double d = model - MaterialIndex(&m, l);
    if (d * d > 1e-8) {
      Exclude(m);
      return false;
    }
  }
  m.FFit = {c1, c2, c3, c4};
  return true;
}

// The regression across the glasses taking part: moments of each residual
// coefficient and of the slope, a slope estimate, a curvature estimate, and
// a refining search of each coefficient's quadratic in the slope.
void RegressAcrossGlasses() {
  const TMaterial* head = CatalogMaterials;
  int N = 0;
  double mean[4] = {}, mn[4] = {}, mx[4] = {}, m = 0, tmin = 0, tmax = 0;
  for (const TMaterial* g = head; g; g = g->FNext) {
    if (!TakesPart(*g)) continue;
    for (int k = 0; k < 4; ++k) {
      double a = g->FFit[size_t(k)];
      mean[k] += a;
      if (N == 0 || a < mn[k]) mn[k] = a;
      if (N == 0 || a > mx[k]) mx[k] = a;
    }
    m += g->FSlope;
    if (N == 0 || g->FSlope < tmin) tmin = g->FSlope;
    if (N == 0 || g->FSlope > tmax) tmax = g->FSlope;
    ++N;
  }
  if (N <= 2) return;
  for (int k = 0; k < 4; ++k) {
    mean[k] /= N;
    if (!ClearlyAbove(mx[k], mn[k])) return;
  }
  m /= N;
  if (!(tmax > tmin)) return;
  double range[4];
  for (int k = 0; k < 4; ++k) range[k] = mx[k] - mn[k];
  const double span = tmax - tmin;

  double sa[4] = {}, st = 0;
  for (const TMaterial* g = head; g; g = g->FNext) {
    if (!TakesPart(*g)) continue;
    for (int k = 0; k < 4; ++k) sa[k] += (g->FFit[size_t(k)] - mean[k]) * (g->FFit[size_t(k)] - mean[k]);
    st += (g->FSlope - m) * (g->FSlope - m);
  }
  double Vt = st;
  double s[4] = {};
  bool variances = ClearlyAbove(st, 0);
  for (double v : sa) variances = variances && ClearlyAbove(v, 0);
  if (variances) {
    Vt = st / N;  // the per-coefficient variances Va are not needed further
    // Slope estimate from the glasses far enough from the mean slope.
    int used = 0;
    for (const TMaterial* g = head; g; g = g->FNext) {
      if (!TakesPart(*g) || NearlyEqual(g->FSlope, m)) continue;
      double du = g->FSlope - m;
      if (du * du / Vt < 0.09) continue;
      for (int k = 0; k < 4; ++k) s[k] += (g->FFit[size_t(k)] - mean[k]) / du;
      ++used;
    }
    if (used >= 2) {
      for (int k = 0; k < 4; ++k) {
        s[k] /= used;
        MdK_A[size_t(k)] = 0;
        MdK_B[size_t(k)] = s[k];
        MdK_C[size_t(k)] = mean[k] - s[k] * m;
      }
      // Curvature estimate from the glasses whose weight is far from 1.
      double q[4] = {};
      int curved = 0;
      for (const TMaterial* g = head; g; g = g->FNext) {
        if (!TakesPart(*g)) continue;
        double du = g->FSlope - m;
        double w = du * du / Vt;
        if (!(w < 0.81 || w > 1.21)) continue;
        for (int k = 0; k < 4; ++k) q[k] += ((g->FFit[size_t(k)] - mean[k]) - du * s[k]) / (w - 1);
        ++curved;
      }
      if (curved > 2) {
        for (int k = 0; k < 4; ++k) {
          q[k] /= curved * Vt;
          MdK_A[size_t(k)] = q[k];
          MdK_B[size_t(k)] = s[k] - 2 * q[k] * m;
          MdK_C[size_t(k)] = q[k] * m * m + mean[k] - s[k] * m - q[k] * Vt;
        }
      }
    }
  }
  // Refinement of each coefficient's quadratic in centred form.
  for (int k = 0; k < 4; ++k) {
    double pa = MdK_A[size_t(k)], pb = s[k], pc = mean[k];
    if (RefineModelSet(k, &pa, &pb, &pc, m, Vt, range[k], span, head)) {
      MdK_A[size_t(k)] = pa;
      MdK_B[size_t(k)] = pb - 2 * pa * m;
      MdK_C[size_t(k)] = pa * m * m + pc - pb * m - pa * Vt;
    }
  }
}


// The (t - m, FFit[i]) pairs of the glasses the residual runs over, in chain order.
struct Samples {
  std::vector<double> u, a;
  Samples(int i, double m, const TMaterial* chain) {
    for (const TMaterial* g = chain; g; g = g->FNext) {
      if (!TakesPart(*g)) continue;
      bool allZero = true;
      for (double f : g->FFit) allZero = allZero && NearlyZero(f);
      if (allZero) continue;
      u.push_back(g->FSlope - m);
      a.push_back(g->FFit[size_t(i)]);
    }
  }
  double Residual(double pa, double pb, double pc, double Vt) const {
    double sum = 0;
    for (size_t k = 0; k < u.size(); ++k) {
      double r = pa * u[k] * u[k] + pb * u[k] + pc - pa * Vt - a[k];
      sum += r * r;
    }
    return u.empty() ? 0 : std::sqrt(sum / double(u.size()));
  }
};

}  // namespace

double ModelSetResidual(int i, double pa, double pb, double pc, double m, double Vt, const TMaterial* chain) {
  if (i < 0 || i >= 4) return 0;
  return Samples(i, m, chain).Residual(pa, pb, pc, Vt);
}

bool RefineModelSet(int i, double* pa, double* pb, double* pc, double m, double Vt, double range, double span,
                    const TMaterial* chain) {
  if (!pa || !pb || !pc || i < 0 || i >= 4 || !ClearlyAbove(range, 0) || !ClearlyAbove(span, 0)) return false;
  // The glasses do not change during the search: gather them once.
  const Samples samples(i, m, chain);
  auto residual = [&](const Vec3& p) { return samples.Residual(p[0], p[1], p[2], Vt); };
  Vec3 P = {*pa, *pb, *pc};
  Vec3 h;
  h[2] = 0.01 * range;
  h[1] = h[2] / span;
  h[0] = h[1] / (2 * span);
  Vec3 Q = {P[0] - 2 * h[0], P[1] - 2 * h[1], P[2] - 2 * h[2]};
  int halvings = 0;
  for (;;) {
    // Probe sweep over the eight sign vectors, s_a outermost, -1 first.
    double f0 = residual(P);
    Vec3 g = {0, 0, 0}, D = {0, 0, 0};
    double best = 0;
    bool improved = false;
    for (int sa = -1; sa <= 1; sa += 2)
      for (int sb = -1; sb <= 1; sb += 2)
        for (int sc = -1; sc <= 1; sc += 2) {
          const Vec3 s = {double(sa), double(sb), double(sc)};
          const Vec3 T = {P[0] + s[0] * h[0], P[1] + s[1] * h[1], P[2] + s[2] * h[2]};
          double F = residual(T);
          for (int k = 0; k < 3; ++k) g[size_t(k)] += (f0 - F) / s[size_t(k)];
          if (ClearlyBelow(F, f0)) improved = true;
          if (f0 - F > best) {
            best = f0 - F;
            D = {s[0] * h[0], s[1] * h[1], s[2] * h[2]};
          }
        }
    for (double& v : g) v /= 8;
    // Probe step: the best probe when it beats the descent estimate clearly.
    double glen = std::sqrt(Norm2(g));
    if (improved && best > 0 && ClearlyAbove(Norm2(D), 0) && 3 * glen < best) {
      for (int k = 0; k < 3; ++k) P[size_t(k)] += D[size_t(k)];
      continue;
    }
    // Line search along the descent estimate.
    double G = Norm2(g) > 0 ? glen : 0;
    if (improved && ClearlyAbove(G, 0)) {
      const Vec3 e = {g[0] / G, g[1] / G, g[2] / G};
      Q = P;
      double a = 1;
      int c = 0;
      bool accepted = false;
      auto along = [&](double step) {
        return Vec3{P[0] + step * (h[0] * e[0]), P[1] + step * (h[1] * e[1]), P[2] + step * (h[2] * e[2])};
      };
      bool sweepAgain = false;
      for (;;) {
        Vec3 T = along(a);
        double F = residual(T);
        if (F < f0) {
          f0 = F;
          P = T;
          accepted = true;
          if (++c == 3) {
            c = 0;
            a *= 2;
          }
          continue;
        }
        c = 0;
        a /= 2;
        if (a * a <= 5e-5) {
          // Without an accepted step a new sweep would repeat this one for ever.
          sweepAgain = accepted;
          break;
        }
        T = along(a);
        F = residual(T);
        if (F < f0) {
          f0 = F;
          P = T;
          accepted = true;
        }
        a = -a / 2;
      }
      if (sweepAgain) continue;
    }
    // End test: halve the steps while the point still moves.
    Vec3 d = {P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]};
    if (Norm2(d) > Norm2(h) && halvings < 10) {
      ++halvings;
      for (double& v : h) v /= 2;
      continue;
    }
    *pa = P[0];
    *pb = P[1];
    *pc = P[2];
    return true;
  }
}

int FitModelDispersion() {
  int counted = 0;
  for (TMaterial* g = CatalogMaterials; g; g = g->FNext)
    if (FitGlass(*g)) ++counted;
  MdK_A = MdK_B = MdK_C = TModelSet{};
  if (counted >= 1) RegressAcrossGlasses();
  return counted;
}

ModelGlassQuality MeasureModelGlasses() {
  ModelGlassQuality q;
  double sum = 0;
  for (const TMaterial* g = CatalogMaterials; g; g = g->FNext) {
    if (!TakesPart(*g)) continue;
    const double nv[2] = {g->FNd, g->FVd};
    TMaterial model("", 0, nullptr, nv, 2, kDefaultLambdaMin, kDefaultLambdaMax);
    for (double l : kSampleWaves) {
      double d = std::fabs(MaterialIndex(&model, l) - MaterialIndex(g, l));
      sum += d * d;
      ++q.samples;
      if (d > q.largest) {
        q.largest = d;
        q.worstGlass = g;
        q.worstWavelength = l;
      }
    }
  }
  if (q.samples) q.rms = std::sqrt(sum / q.samples);
  return q;
}

}  // namespace zmx

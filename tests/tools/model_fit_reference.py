#!/usr/bin/env python3
"""Independent working of the model-glass regression for the test catalogs.

Writes tests/data/fit/*.AGF (Conrady glasses, n = c0 + c1/l + c2/l^3.5, made so
that the regression's thresholds are crossed on both sides) and, for each, the
coefficient file the fit must give (tests/data/golden/*.MMK), computed here
step by step from the written description of the regression and its
refinement search, not from the converter's code.

    python3 tests/tools/model_fit_reference.py   (from the project folder)
"""
import math, os

K = 1.8751375184451248
INV_D = 1.7019486290633596
WAVES = [0.7, 0.6562725, 0.5875618, 0.4861327, 0.4358343]

def nearly_zero(v): return (v - 0) * (v - 0) < 1.38e-17
def clearly_above(a, b): return a - b > 3.72e-9
def clearly_below(a, b): return b - a > 3.72e-9

def conrady(c, l): return c[0] + c[1] / l + c[2] / math.exp(3.5 * math.log(l))

def schott(c, l):
    L2 = l * l
    n2 = c[0] + c[1] * L2 + c[2] / L2 + c[3] / (L2 * L2) + c[4] / (L2 * L2 * L2) + c[5] / (L2 * L2 * L2 * L2)
    return math.sqrt(n2) if n2 > 0 else 1.0

def index(g, l): return schott(g.c, l) if g.formula == 1 else conrady(g.c, l)

class Glass:
    def __init__(self, name, c, formula=5, lo=0.35, hi=0.75):
        self.name, self.c, self.formula, self.lo, self.hi = name, c, formula, lo, hi
        self.nd = self.vd = self.t = 0.0
        self.fit = [0.0] * 4

def solve(a):
    for k in range(3):
        if nearly_zero(a[k][k]): return None
        for r in range(k + 1, 4):
            f = a[r][k] / a[k][k]
            for col in range(k, 5): a[r][col] -= f * a[k][col]
    for k in range(3, 0, -1):
        if nearly_zero(a[k][k]): return None
        for r in range(k):
            f = a[r][k] / a[k][k]
            for col in range(5): a[r][col] -= f * a[k][col]
    out = []
    for r in range(4):
        if nearly_zero(a[r][r]): return None
        out.append(a[r][4] / a[r][r])
    return out

def worst_check(g, nd, t, p):
    worst = 0.0
    for j in range(13):
        l = 0.7 - 0.025 * j
        x = 1 / l - INV_D
        model = nd + t * x + p[0] * x + p[1] * x * x + p[2] * x * x * x + p[3] * x * x * x * x
        d = model - index(g, l)
        worst = max(worst, d * d)
    return worst

def fit_glass(g):
    """Step A for one glass; True when counted."""
    def exclude():
        g.nd = g.vd = g.t = 0.0
        return False
    if g.lo >= 0.4001 or g.hi <= 0.6999: return exclude()
    n = [index(g, l) for l in WAVES]
    if nearly_zero(n[3] - n[1]): return exclude()
    nd, vd, t = n[2], (n[2] - 1) / (n[3] - n[1]), K * (n[3] - n[1])
    g.nd, g.vd, g.t = nd, vd, t
    if vd <= 30 or vd >= 66 or any(v <= 1.4 or v >= 1.8 for v in n): return exclude()
    a = []
    for j in (0, 1, 3, 4):
        x = 1 / WAVES[j] - INV_D
        a.append([x, x * x, x * x * x, x * x * x * x, n[j] - (t * x + nd)])
    p = solve(a)
    if p is None: return False
    if worst_check(g, nd, t, p) > 1e-8: return exclude()
    g.fit = p
    return True

def takes_part(g): return not nearly_zero(g.t) and not nearly_zero(g.nd) and not nearly_zero(g.vd)

def residual(glasses, i, pa, pb, pc, m, Vt):
    us = [(g.t - m, g.fit[i]) for g in glasses
          if takes_part(g) and not all(nearly_zero(f) for f in g.fit)]
    if not us: return 0.0
    s = 0.0
    for u, a in us:
        r = pa * u * u + pb * u + pc - pa * Vt - a
        s += r * r
    return math.sqrt(s / len(us))

def refine(glasses, i, P, m, Vt, rng, span):
    """The derivative-free search; None when it does not run."""
    if not clearly_above(rng, 0) or not clearly_above(span, 0): return None
    res = lambda p: residual(glasses, i, p[0], p[1], p[2], m, Vt)
    P = list(P)
    hc = 0.01 * rng; hb = hc / span; ha = hb / (2 * span)
    h = [ha, hb, hc]
    Q = [P[k] - 2 * h[k] for k in range(3)]
    R = 0
    norm2 = lambda v: v[0] * v[0] + v[1] * v[1] + v[2] * v[2]
    while True:
        f0 = res(P)
        g = [0.0, 0.0, 0.0]; D = [0.0, 0.0, 0.0]; best = 0.0; improved = False
        for sa in (-1, 1):
            for sb in (-1, 1):
                for sc in (-1, 1):
                    s = (sa, sb, sc)
                    T = [P[k] + s[k] * h[k] for k in range(3)]
                    F = res(T)
                    for k in range(3): g[k] += (f0 - F) / s[k]
                    if clearly_below(F, f0): improved = True
                    if f0 - F > best:
                        best = f0 - F
                        D = [s[k] * h[k] for k in range(3)]
        g = [v / 8 for v in g]
        glen = math.sqrt(norm2(g))
        if improved and best > 0 and clearly_above(norm2(D), 0) and 3 * glen < best:
            P = [P[k] + D[k] for k in range(3)]
            continue
        G = glen if norm2(g) > 0 else 0.0
        if improved and clearly_above(G, 0):
            e = [v / G for v in g]
            Q = list(P)
            a, c, accepted = 1.0, 0, False
            along = lambda st: [P[k] + st * (h[k] * e[k]) for k in range(3)]
            sweep_again = False
            while True:
                T = along(a); F = res(T)
                if F < f0:
                    f0, P, accepted = F, T, True
                    c += 1
                    if c == 3: c, a = 0, a * 2
                    continue
                c = 0; a /= 2
                if a * a <= 5e-5:
                    # A sweep at an unchanged point would repeat this search for ever.
                    sweep_again = accepted
                    break
                T = along(a); F = res(T)
                if F < f0: f0, P, accepted = F, T, True
                a = -a / 2
            if sweep_again: continue
        d = [P[k] - Q[k] for k in range(3)]
        if norm2(d) > norm2(h) and R < 10:
            R += 1
            h = [v / 2 for v in h]
            continue
        return P

def fit(glasses):
    A, B, C = [0.0] * 4, [0.0] * 4, [0.0] * 4
    counted = sum(1 for g in glasses if fit_glass(g))
    if counted < 1: return A, B, C, counted
    part = [g for g in glasses if takes_part(g)]
    N = len(part)
    if N <= 2: return A, B, C, counted
    mean = [0.0] * 4; m = 0.0
    for g in part:
        for k in range(4): mean[k] += g.fit[k]
        m += g.t
    mn = [min(g.fit[k] for g in part) for k in range(4)]
    mx = [max(g.fit[k] for g in part) for k in range(4)]
    mean = [v / N for v in mean]
    if any(not clearly_above(mx[k], mn[k]) for k in range(4)): return A, B, C, counted
    m /= N
    tmin, tmax = min(g.t for g in part), max(g.t for g in part)
    if not tmax > tmin: return A, B, C, counted
    rng = [mx[k] - mn[k] for k in range(4)]
    span = tmax - tmin
    sa = [0.0] * 4; st = 0.0
    for g in part:
        for k in range(4): sa[k] += (g.fit[k] - mean[k]) * (g.fit[k] - mean[k])
        st += (g.t - m) * (g.t - m)
    Vt = st
    s = [0.0] * 4
    if clearly_above(st, 0) and all(clearly_above(v, 0) for v in sa):
        Vt = st / N
        used = 0
        for g in part:
            if (g.t - m) * (g.t - m) < 1.38e-17: continue
            du = g.t - m
            if du * du / Vt < 0.09: continue
            for k in range(4): s[k] += (g.fit[k] - mean[k]) / du
            used += 1
        if used >= 2:
            for k in range(4):
                s[k] /= used
                A[k], B[k], C[k] = 0.0, s[k], mean[k] - s[k] * m
            q = [0.0] * 4; curved = 0
            for g in part:
                du = g.t - m
                w = du * du / Vt
                if not (w < 0.81 or w > 1.21): continue
                for k in range(4): q[k] += ((g.fit[k] - mean[k]) - du * s[k]) / (w - 1)
                curved += 1
            if curved > 2:
                for k in range(4):
                    q[k] /= curved * Vt
                    A[k] = q[k]
                    B[k] = s[k] - 2 * q[k] * m
                    C[k] = q[k] * m * m + mean[k] - s[k] * m - q[k] * Vt
    for k in range(4):
        r = refine(glasses, k, (A[k], s[k], mean[k]), m, Vt, rng[k], span)
        if r is not None:
            pa, pb, pc = r
            A[k], B[k], C[k] = pa, pb - 2 * pa * m, pa * m * m + pc - pb * m - pa * Vt
    return A, B, C, counted

def weights(glasses):
    part = [g for g in glasses if takes_part(g)]
    m = sum(g.t for g in part) / len(part)
    Vt = sum((g.t - m) ** 2 for g in part) / len(part)
    return {g.name: (g.t - m) ** 2 / Vt for g in part}

def make(nd, vd, c2):
    """Conrady coefficients whose nd and vd are the given ones."""
    lC, lD, lF = WAVES[1], WAVES[2], WAVES[3]
    p = lambda l: 1 / math.exp(3.5 * math.log(l))
    c1 = ((nd - 1) / vd - c2 * (p(lF) - p(lC))) / (1 / lF - 1 / lC)
    c0 = nd - c1 / lD - c2 * p(lD)
    return [c0, c1, c2]

def poly_check(g):
    """The worst squared difference of step A's check for glass g."""
    n = [index(g, l) for l in WAVES]
    nd, t = n[2], K * (n[3] - n[1])
    a = []
    for j in (0, 1, 3, 4):
        x = 1 / WAVES[j] - INV_D
        a.append([x, x * x, x * x * x, x * x * x * x, n[j] - (t * x + nd)])
    return worst_check(g, nd, t, solve(a))

def schott_with_check(target):
    """A Schott glass whose 1/l^8 term makes the check miss by target (squared)."""
    lo, hi = 1e-7, 1e-4
    for _ in range(200):
        mid = math.sqrt(lo * hi)
        if poly_check(Glass("X", [2.4, 0, 0.02, 0, 0, mid], 1)) < target: lo = mid
        else: hi = mid
    return [2.4, 0, 0.02, 0, 0, lo]

def main_catalog():
    base = [("A1", 1.52, 62, 2e-4), ("A2", 1.62, 36, 6e-4), ("A3", 1.58, 48, 3e-4), ("A4", 1.70, 45, 5e-4),
            ("A5", 1.55, 56, 1e-4), ("A6", 1.66, 33, 9e-4), ("A7", 1.50, 60, 3e-4), ("A8", 1.74, 40, 7e-4)]
    # Step A's check: one glass within 1e-8 (0.0001 in n), one beyond.
    checks = [Glass("CHECK_IN", schott_with_check(5e-9), 1), Glass("CHECK_OUT", schott_with_check(2e-8), 1)]
    # Glasses whose weight (t - m)^2 / Vt lies just either side of the
    # thresholds of the slope step (0.09) and of the curvature window (0.81, 1.21).
    tuned = {"W0085": 0.085, "W0095": 0.095, "W080": 0.80, "W082": 0.82, "W120": 1.20, "W122": 1.22}
    vds = {n: 47.0 for n in tuned}
    c2s = {"W0085": 4e-4, "W0095": 2e-4, "W080": 5e-4, "W082": 4e-4, "W120": 6e-4, "W122": 3e-4}
    side = {"W0085": 1, "W0095": -1, "W080": -1, "W082": 1, "W120": 1, "W122": -1}
    build = lambda: [Glass(n, make(nd, vd, c2)) for n, nd, vd, c2 in base] + \
                    [Glass(g.name, g.c, 1) for g in checks] + [Glass(n, make(1.6, vds[n], c2s[n])) for n in tuned]
    for _ in range(500):
        gl = build()
        for g in gl: fit_glass(g)
        part = [g for g in gl if takes_part(g)]
        m = sum(g.t for g in part) / len(part)
        Vt = sum((g.t - m) ** 2 for g in part) / len(part)
        for n, w in tuned.items():
            t_goal = m + side[n] * math.sqrt(w * Vt)
            g = next(x for x in gl if x.name == n)
            vds[n] *= g.t / t_goal  # t is nearly K (nd - 1) / vd
    return build()

def agf(glasses):
    out = "CC Conrady glasses made for the regression tests by tests/tools/model_fit_reference.py\r\n"
    for g in glasses:
        out += "NM %s %d 0 0 0 0 0\r\nCD %s\r\n" % (g.name, g.formula, " ".join(repr(v) for v in g.c))
    return out

def mmk(A, B, C):
    line = lambda key, v: key + "".join(" %20.13e;" % x for x in v)
    return "Model: Inversion Range 4\r\nUse Polynom Range 2\r\n" + line("MdK_A:", A) + "\r\n" + \
           line("MdK_B:", B) + "\r\n" + line("MdK_C:", C) + "\r\n"

def branch_catalogs():
    # Few glasses far from the mean slope: the slope step is skipped.
    few = [Glass("F%d" % k, make(1.6, 50 + 0.01 * k, 3e-4 + 1e-5 * k)) for k in range(19)]
    few.append(Glass("FAR", make(1.6, 35, 6e-4)))
    # Slopes at m - d, m - d, m + d, m + d: every weight is 1, no curvature step.
    flat = [Glass("E1", make(1.48, 40, 2e-4)), Glass("E2", make(1.60, 50, 5e-4)),
            Glass("E3", make(1.50, 50, 3e-4)), Glass("E4", make(1.60, 60, 6e-4))]
    return {"FITFEW": few, "FITFLAT": flat}

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    data = os.path.join(here, "..", "data")
    cats = {"FIT": main_catalog()}
    cats.update(branch_catalogs())
    for name, gl in cats.items():
        text = agf(gl)
        # Read the glasses back from the text, as the converter will.
        back = []
        for line in text.split("\r\n"):
            if line.startswith("NM "): nm, formula = line.split()[1], int(line.split()[2])
            if line.startswith("CD "): back.append(Glass(nm, [float(v) for v in line.split()[1:]], formula))
        A, B, C, counted = fit(back)
        w = weights(back)
        with open(os.path.join(data, "fit", name + ".AGF"), "w", newline="") as f: f.write(text)
        with open(os.path.join(data, "golden", name + ".MMK"), "w", newline="") as f: f.write(mmk(A, B, C))
        print(name, "counted", counted, "of", len(back))
        for g in back:
            if g.name.startswith("CHECK"): print("  ", g.name, "check", poly_check(g))
        for g in back:
            print("  %-10s t %.6f w %s fit %s" % (g.name, g.t, ("%.4f" % w[g.name]) if g.name in w else "-",
                                                 " ".join("%.3e" % v for v in g.fit)))

main()

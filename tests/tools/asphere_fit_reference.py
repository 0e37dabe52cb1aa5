#!/usr/bin/env python3
"""Independent working of the conic that fits an even asphere best.

From the definition alone, not from the converter's code: an even asphere of
base curvature c0 and conic constant k0 with terms a1..a8 has the sag

    z(h) = c0 h^2 / (1 + sqrt(1 - (1 + k0) c0^2 h^2)) + sum a_i h^(2i)

(millimetres: the file's curvature is divided by the unit factor u, a_i is
multiplied by u^(1 - 2i), the semi-diameter H by u). The best conic (c, k) is
the one defined over [0, H] (1 - (1 + k) c^2 H^2 >= 0) whose largest sag
difference from z over [0, H] is smallest; the base conic is a candidate.

Method (a different one from the converter's): the Remez exchange. The error
e(h) = S(h) - z(h) of the best conic equioscillates, at three heights in
(0, H] for a conic inside the allowed region, or at two when it lies on its
edge (the conic reaching exactly to the rim, k = 1 / (c H)^2 - 1); the
equations S(x_i) - z(x_i) = +-E are solved by Newton's method and the
heights exchanged for the extrema of e until they agree. The alternation
found is checked, which certifies the minimax. Departures are the largest
|e| over [0, H], from a scan of 20000 intervals with every local maximum
refined by golden sections.

    python3 tests/tools/asphere_fit_reference.py           the test cases
    python3 tests/tools/asphere_fit_reference.py --corpus [UNPACKED]
        every even asphere with terms in ../shared/corpus/zmx, and in the
        archives unpacked into UNPACKED/NAME.zar/ (zmxconv unpack -o
        UNPACKED/NAME.zar NAME.zar for each), as tests/data/asphere/corpus.tsv
"""
import math, os, re, sys

SCAN = 20000

def conic_sag(c, k, h):
    d = 1 - (1 + k) * c * c * h * h
    if d < 0: return c * h * h
    return c * h * h / (1 + math.sqrt(d))

class Asphere:
    def __init__(self, curv, conic, parms, diam, unit=1.0):
        self.c0 = curv / unit
        self.k0 = conic
        self.a = [p * unit ** (1 - 2 * (i + 1)) for i, p in enumerate(parms)]
        self.H = abs(diam * unit)
    def terms(self, h):
        return sum(a * h ** (2 * (i + 1)) for i, a in enumerate(self.a))
    def sag(self, h):
        return conic_sag(self.c0, self.k0, h) + self.terms(h)

# The other forms ZEMAX gives, each a conic plus terms, from their
# definitions (lengths in millimetres, as Asphere takes them):
#   odd       sum b_i h^i                     (TYPE ODDASPHE, PARM i)
#   extended  sum A_i (h/R)^(2i)              (TYPE XASPHERE, XDAT 3.. and 2)
#   Qcon      u^4 sum a_m Qcon_m(u^2)         (QED_TYPE type 1)
#   Qbfs      (psi/phi) u^2 (1 - u^2) sum a_m Qbfs_m(u^2), phi = sqrt(1 - (1+k) c^2 h^2),
#             psi = sqrt(1 - k c^2 h^2)       (QED_TYPE type 0)
# The Q polynomials by other means than the converter's recurrences: Qcon_m
# is the Jacobi polynomial P_m^(0,4)(2x - 1) by its sum of binomials, and
# Qbfs_m is made by Gram-Schmidt from the powers of x, orthonormal in
# <f, g> = (2/pi) int_0^1 D[f] D[g] du / sqrt(1 - u^2), D[p] = d/du [u^2 (1 - u^2) p(u^2)],
# integrated exactly (Gauss-Chebyshev quadrature of many nodes).
def jacobi04(m, t):
    return sum(math.comb(m, m - s) * math.comb(m + 4, s) * ((t - 1) / 2) ** s * ((t + 1) / 2) ** (m - s)
               for s in range(m + 1))

def qcon(m, x):
    return jacobi04(m, 2 * x - 1)

_QBFS = []  # each a list of power coefficients in x

def _poly_d(c, u):
    """D[p](u) for p(x) = sum c_j x^j."""
    # u^2 (1 - u^2) p(u^2) = sum c_j (u^(2j+2) - u^(2j+4))
    return sum(cj * ((2 * j + 2) * u ** (2 * j + 1) - (2 * j + 4) * u ** (2 * j + 3)) for j, cj in enumerate(c))

def _qbfs_basis(n):
    nodes = 400
    us = [math.cos((2 * i + 1) * math.pi / (4 * nodes)) for i in range(nodes)]  # u in (0, 1]
    # Gauss-Chebyshev on [-1, 1] for the even integrand: (2/pi) int_0^1 f / sqrt(1-u^2) = (1/pi) int_-1^1 ...
    def ip(a, b):
        return sum(_poly_d(a, u) * _poly_d(b, u) for u in us) / nodes
    basis = []
    for m in range(n):
        v = [0.0] * m + [1.0]
        for q in basis:
            r = ip(v, q)
            v = [vi - r * (q[i] if i < len(q) else 0.0) for i, vi in enumerate(v)]
        norm = math.sqrt(ip(v, v))
        v = [vi / norm for vi in v]
        if v[0] < 0: v = [-vi for vi in v]  # Qbfs_m(0) > 0, as Forbes gives them
        basis.append(v)
    return basis

def qbfs(m, x):
    global _QBFS
    if len(_QBFS) <= m: _QBFS = _qbfs_basis(m + 1)
    return sum(cj * x ** j for j, cj in enumerate(_QBFS[m]))

class Form:
    """A conic (c0, k0) plus terms(h), over [0, H]."""
    def __init__(self, c0, k0, H, terms):
        self.c0, self.k0, self.H, self._terms = c0, k0, H, terms
        h = H * 1e-4
        self.a = [(self.sag(h) - conic_sag(c0, k0, h)) / (h * h), 0.0]  # a start for the Remez
    def terms(self, h):
        return self._terms(h)
    def sag(self, h):
        return conic_sag(self.c0, self.k0, h) + self._terms(h)

def odd(c0, k0, b, H):
    return Form(c0, k0, H, lambda h: sum(bi * h ** (i + 1) for i, bi in enumerate(b)))

def extended(c0, k0, A, R, H):
    return Form(c0, k0, H, lambda h: sum(Ai * (h / R) ** (2 * (i + 1)) for i, Ai in enumerate(A)))

def qcon_form(c0, k0, a, R, H):
    return Form(c0, k0, H, lambda h: (h / R) ** 4 * sum(am * qcon(m, (h / R) ** 2) for m, am in enumerate(a)))

def qbfs_form(c0, k0, a, R, H):
    def t(h):
        x = (h / R) ** 2
        phi = math.sqrt(1 - (1 + k0) * c0 * c0 * h * h)
        psi = math.sqrt(1 - k0 * c0 * c0 * h * h)
        return psi / phi * x * (1 - x) * sum(am * qbfs(m, x) for m, am in enumerate(a))
    return Form(c0, k0, H, t)

# A toroid: its y profile a conic with terms a_i y^(2i) (PARM 2 to 8), turned
# about an axis parallel to y at the radius of rotation R (PARM 1; 0 is a
# cylinder): the point (x, y) of the face lies on the circle x^2 + (z - R)^2 = (R - zy)^2.
class Toroid:
    def __init__(self, c0, k0, R, a, H):
        self.c0, self.k0, self.R, self.a_y, self.H = c0, k0, R, a, H
    def zy(self, y):
        return conic_sag(self.c0, self.k0, y) + sum(ai * y ** (2 * (i + 1)) for i, ai in enumerate(self.a_y))
    def face(self, x, y):
        zy = self.zy(abs(y))
        if self.R == 0: return zy
        R = self.R
        return R - math.copysign(math.sqrt((R - zy) ** 2 - x * x), R)
    def profiles(self):
        return [lambda h: self.face(0.0, h), lambda h: self.face(h, 0.0)]

def face_departure(tor, c, k, azimuths=90, scan=2000):
    """max |conic - face| over the face: a grid of azimuths over a quarter
    (the face is even in x and y), each radius scanned and its peaks refined,
    then the worst azimuth refined by golden sections."""
    def along(t):
        sx, sy = math.sin(t), math.cos(t)
        f = lambda r: conic_sag(c, k, r) - tor.face(r * sx, r * sy)
        return largest_abs(f, tor.H, scan)
    ts = [0.5 * math.pi * j / azimuths for j in range(azimuths + 1)]
    vals = [along(t) for t in ts]
    j = max(range(len(ts)), key=lambda i: vals[i])
    a, b = ts[max(0, j - 1)], ts[min(azimuths, j + 1)]
    g = (math.sqrt(5) - 1) / 2
    for _ in range(60):
        x1, x2 = b - g * (b - a), a + g * (b - a)
        if along(x1) > along(x2): b = x2
        else: a = x1
    return max(max(vals), along(0.5 * (a + b)))

def best_conic_profiles(profs, H, c_start, k_start):
    """The conic (c, k) reaching H whose largest difference from every
    profile is smallest: Nelder-Mead on (c, w), w = (1 + k) c^2 H^2 kept
    below 1, from the start given; the largest differences scanned coarse
    on the way and finely at the end."""
    def worst(c, w, scan):
        if w > 1: return math.inf
        k = w / (c * c * H * H) - 1 if c else 0.0
        return max(largest_abs(lambda h: conic_sag(c, k, h) - p(h), H, scan) for p in profs)
    w0 = (1 + k_start) * c_start * c_start * H * H
    pts = [(c_start, w0), (c_start * 1.01 + 1e-6, w0), (c_start, w0 * 0.98 - 1e-3)]
    vals = [worst(c, w, 400) for c, w in pts]
    for _ in range(400):
        order = sorted(range(3), key=lambda i: vals[i])
        pts = [pts[i] for i in order]; vals = [vals[i] for i in order]
        cx = [(pts[0][d] + pts[1][d]) / 2 for d in range(2)]
        refl = tuple(cx[d] + (cx[d] - pts[2][d]) for d in range(2)); fr = worst(*refl, 400)
        if fr < vals[0]:
            exp = tuple(cx[d] + 2 * (cx[d] - pts[2][d]) for d in range(2)); fe = worst(*exp, 400)
            pts[2], vals[2] = (exp, fe) if fe < fr else (refl, fr)
        elif fr < vals[1]:
            pts[2], vals[2] = refl, fr
        else:
            con = tuple(cx[d] + 0.5 * (pts[2][d] - cx[d]) for d in range(2)); fc = worst(*con, 400)
            if fc < vals[2]: pts[2], vals[2] = con, fc
            else:
                for i in (1, 2):
                    pts[i] = tuple(pts[0][d] + 0.5 * (pts[i][d] - pts[0][d]) for d in range(2))
                    vals[i] = worst(*pts[i], 400)
    c, w = pts[0]
    k = w / (c * c * H * H) - 1 if c else 0.0
    return c, k, worst(c, w, SCAN)

def largest_abs(f, H, scan=None):
    """max |f| over [0, H]: a scan, then golden sections at every local peak."""
    scan = scan or SCAN
    xs = [H * j / scan for j in range(scan + 1)]
    v = [abs(f(x)) for x in xs]
    best = max(v[0], v[-1])
    g = (math.sqrt(5) - 1) / 2
    for j in range(1, scan):
        if v[j] < v[j - 1] or v[j] < v[j + 1]: continue
        a, b = xs[j - 1], xs[j + 1]
        for _ in range(100):
            x1, x2 = b - g * (b - a), a + g * (b - a)
            if abs(f(x1)) > abs(f(x2)): b = x2
            else: a = x1
        best = max(best, v[j], abs(f(0.5 * (a + b))))
    return best

def departure(asph, c, k):
    return largest_abs(lambda h: conic_sag(c, k, h) - asph.sag(h), asph.H)

# The conic in terms of (c, w), w = (1 + k) c^2: defined over [0, H] when w H^2 <= 1.
def s_cw(c, w, h):
    d = 1 - w * h * h
    return c * h * h / (1 + math.sqrt(max(d, 0.0)))

def ds_dc(c, w, h):
    return h * h / (1 + math.sqrt(max(1 - w * h * h, 0.0)))

def ds_dw(c, w, h):
    r = math.sqrt(max(1 - w * h * h, 1e-300))
    return c * h ** 4 / (2 * r * (1 + r) ** 2)

def solve(m, y):
    """Gauss elimination with pivoting."""
    n = len(y)
    a = [row[:] + [y[i]] for i, row in enumerate(m)]
    for k in range(n):
        p = max(range(k, n), key=lambda r: abs(a[r][k]))
        if abs(a[p][k]) < 1e-300: return None
        a[k], a[p] = a[p], a[k]
        for r in range(n):
            if r != k:
                f = a[r][k] / a[k][k]
                for col in range(k, n + 1): a[r][col] -= f * a[k][col]
    return [a[i][n] / a[i][i] for i in range(n)]

def extrema(f, H):
    """Heights of the local extrema of f on (0, H], with the rim; each refined."""
    xs = [H * j / SCAN for j in range(SCAN + 1)]
    v = [f(x) for x in xs]
    out = []
    g = (math.sqrt(5) - 1) / 2
    for j in range(1, SCAN):
        if (v[j] >= v[j - 1] and v[j] >= v[j + 1] and v[j] > 0) or (v[j] <= v[j - 1] and v[j] <= v[j + 1] and v[j] < 0):
            s = 1 if v[j] > 0 else -1
            a, b = xs[j - 1], xs[j + 1]
            for _ in range(100):
                x1, x2 = b - g * (b - a), a + g * (b - a)
                if s * f(x1) > s * f(x2): b = x2
                else: a = x1
            out.append(0.5 * (a + b))
    out.append(H)
    return out

def alternating(f, pts):
    """Merge runs of one sign, keeping the largest |f| of each run."""
    alt = []
    for x in pts:
        y = f(x)
        if y == 0: continue
        if alt and (f(alt[-1]) > 0) == (y > 0):
            if abs(y) > abs(f(alt[-1])): alt[-1] = x
        else:
            alt.append(x)
    return alt

def pick(alt, f, n):
    """n consecutive alternating points that hold the largest |f|, the
    window whose smallest |f| is largest."""
    if len(alt) <= n: return alt
    top = max(range(len(alt)), key=lambda i: abs(f(alt[i])))
    starts = [s for s in range(len(alt) - n + 1) if s <= top < s + n]
    s = max(starts, key=lambda s: min(abs(f(x)) for x in alt[s:s + n]))
    return alt[s:s + n]

def remez(asph, c, w, edge):
    """Remez on (c, w) (edge: w = 1/H^2 fixed). Returns (c, w, E, ok)."""
    H = asph.H
    n = 2 if edge else 3
    ref = [H * t for t in ((0.6, 1.0) if edge else (0.4, 0.8, 1.0))]
    E = 0.0
    for it in range(60):
        if edge: w = 1 / (H * H)
        e = lambda h: s_cw(c, w, h) - asph.sag(h)
        sgn = 1 if e(ref[-1]) >= 0 else -1
        sig = [sgn * (-1) ** (n - 1 - i) for i in range(n)]
        for _ in range(50):  # Newton on the reference equations
            F = [s_cw(c, w, x) - asph.sag(x) - sig[i] * E for i, x in enumerate(ref)]
            if edge:
                J = [[ds_dc(c, w, x), -sig[i]] for i, x in enumerate(ref)]
            else:
                J = [[ds_dc(c, w, x), ds_dw(c, w, x), -sig[i]] for i, x in enumerate(ref)]
            d = solve(J, [-v for v in F])
            if d is None: return c, w, E, False
            t = 1.0
            while True:
                c1 = c + t * d[0]
                w1 = w if edge else w + t * d[1]
                if edge or w1 * H * H <= 1 + 1e-9 or t < 1e-6: break
                t /= 2
            if not edge and w1 * H * H > 1 + 1e-9:  # wants to leave the allowed region
                return c1, w1, E, False
            E1 = E + t * d[-1]
            done = abs(c1 - c) <= 1e-15 * abs(c1) + 1e-300 and abs(E1 - E) <= 1e-15 * abs(E1) + 1e-300
            c, w, E = c1, w1, E1
            if done: break
        e = lambda h: s_cw(c, w, h) - asph.sag(h)
        alt = alternating(e, extrema(e, H))
        if len(alt) < n: return c, w, E, False
        new = pick(alt, e, n)
        worst = max(abs(e(x)) for x in alt)
        if worst - abs(E) <= 1e-11 * worst + 1e-15: return c, w, E, True
        ref = new
    return c, w, E, False

def best_conic(asph):
    """(c, k, departure, method)."""
    H = asph.H
    cands = []
    if 1 - (1 + asph.k0) * asph.c0 ** 2 * H * H >= 0:
        cands.append((asph.c0, asph.k0, departure(asph, asph.c0, asph.k0), 'base'))
    # Start: the vertex curvature and the h^4 term of the series S = c h^2/2 + c w h^4/8.
    c = asph.c0 + 2 * asph.a[0]
    w = (asph.c0 ** 3 * (1 + asph.k0) + 8 * asph.a[1]) / c if c else 0.0
    w = min(w, 0.9 / (H * H))
    for edge in (False, True):
        cc, ww, E, ok = remez(asph, c, w, edge)
        if not ok: continue
        if edge: ww = 1 / (H * H)
        if ww * H * H > 1: continue
        k = ww / (cc * cc) - 1 if cc else 0.0
        while 1 - (1 + k) * cc * cc * H * H < 0: k = math.nextafter(k, -math.inf) - abs(k) * 1e-15
        cands.append((cc, k, departure(asph, cc, k), 'edge' if edge else 'inside'))
    cands.append((0.0, 0.0, departure(asph, 0.0, 0.0), 'plane'))
    return min(cands, key=lambda t: t[2])

# The cases the unit test pins: (what, CURV, CONI, [PARM 1..8], DIAM, unit).
CASES = [
    ('pure r^4 on a flat base', 0.0, 0.0, [0, 1e-5, 0, 0, 0, 0, 0, 0], 10.0, 1.0),
    ('strong conic, small terms', 0.1, -2.5, [0, 2e-6, -3e-9, 0, 0, 0, 0, 0], 4.0, 1.0),
    ('in inches', 0.5, -0.6, [0, 2e-3, 1e-4, 0, 0, 0, 0, 0], 0.5, 25.4),
    ('a negative term', 0.05, 0.0, [0, -4e-6, 0, 0, 0, 0, 0, 0], 8.0, 1.0),
    ('r^16 term', 0.02, 0.0, [0, 0, 0, 0, 0, 0, 0, 1e-16], 10.0, 1.0),
    ('a hyperboloid of k -1e5', 0.1, -1e5, [0, 1e-8, 0, 0, 0, 0, 0, 0], 10.0, 1.0),
    ('terms below a picometre: the base conic', 0.05, -0.5, [0, 1e-18, 0, 0, 0, 0, 0, 0], 10.0, 1.0),
    ('the other sign: largest inside mirrored', -0.02, 0.0, [-1e-3, 1e-5, 0, 0, 0, 0, 0, 0], 10.0, 1.0),
    ('a base sphere that does not reach the rim', 0.125, 0.0, [0, 1e-6, 0, 0, 0, 0, 0, 0], 8.5, 1.0),
    ('a best conic far from the base (k -12.9)', 0.185953, -2.36263, [0, 0, 0, 0, 0, 0, 0, -1.57179e-09], 3.2072, 1.0),
    # The lens of the reader's tests: CURV 0.02, DIAM 10, and these terms.
    ('reader: r^4 on a sphere', 0.02, 0.0, [0, 1e-5, 0, 0, 0, 0, 0, 0], 10.0, 1.0),
    ('reader: in centimetres', 0.02, 0.0, [0, 1e-5, 0, 0, 0, 0, 0, 0], 10.0, 10.0),
    ('reader: largest inside', 0.02, 0.0, [1e-3, -1e-5, 0, 0, 0, 0, 0, 0], 10.0, 1.0),
]

# Conics that the Remez start does not reach (an asphere no conic fits
# closely, best fitted by a hyperboloid near its cone): their departures,
# each an upper bound for the best conic. (what, CURV, CONI, PARM, DIAM, unit, c, k).
WITNESSES = [
    ('a nearly conical hyperboloid', -0.000996017, 0.849156, [0, 0, 0, 0, 0, 0, 1.54862e-23, 0], 40.8396, 1.0,
     -7.90863354758, -8519.24950846),
]

# The other forms the unit test pins: (what, asphere), in millimetres.
FORMS = [
    ('odd: a cone and r^3 on a sphere', lambda: odd(0.02, 0.0, [1e-4, 0, 2e-6], 10.0)),
    ('odd: r^5 on a hyperboloid', lambda: odd(0.05, -1.5, [0, 0, 0, 0, -3e-8], 8.0)),
    ('extended: rho^4 of R 5 (the even r^4 1.6e-6)', lambda: extended(0.02, 0.0, [0, 1e-3], 5.0, 10.0)),
    ('Qcon: a0 and a1 of R 10', lambda: qcon_form(0.02, 0.0, [1e-3, 2e-4], 10.0, 10.0)),
    ('Qbfs: a0 and a1 of R 10 on a conic', lambda: qbfs_form(0.05, -0.5, [1e-3, -2e-4], 10.0, 9.0)),
]

# Toroids: (what, c, k, R, [y^2.. terms], H).
TOROIDS = [
    ('toroid: two spheres of radii 50 and 45', 0.02, 0.0, 45.0, [], 5.0),
    ('toroid: a conic and y^4 turned at 50', 0.02, -0.5, 50.0, [0, 1e-6], 8.0),
]

# Conics the converter chose, measured here: (what, form or toroid, c, k).
MEASURED = [
    ('odd: a cone and r^3 on a sphere', lambda: odd(0.02, 0.0, [1e-4, 0, 2e-6], 10.0),
     0.020062112551197032, -0.02801324680147088),
    ('toroid: two spheres of radii 50 and 45', lambda: Toroid(0.02, 0.0, 45.0, [], 5.0),
     0.02062681964600481, 8.41355822915996),
    ('toroid: a conic and y^4 turned at 50', lambda: Toroid(0.02, -0.5, 50.0, [0, 1e-6], 8.0),
     0.020058921801159986, -0.2172095738485047),
]

def read_zmx(path):
    """Each even asphere with terms of a ZEMAX file: (surface, asphere)."""
    b = open(path, 'rb').read()
    if b[:2] in (b'\xff\xfe', b'\xfe\xff'): b = b.decode('utf-16').encode('latin-1', 'replace')
    unit, out, cur = 1.0, [], None
    units = {'MM': 1.0, 'CM': 10.0, 'IN': 25.4, 'METERS': 1000.0}
    def flush():
        if cur and cur['type'] == 'EVENASPH' and any(cur['parm'][1:9]):
            out.append((cur['n'], Asphere(cur['curv'], cur['coni'], cur['parm'][1:9], cur['diam'], unit)))
    for raw in re.split(rb'[\r\n]+', b):
        line = raw.decode('latin-1').strip()
        w = line.split()
        if not w: continue
        key = w[0].upper()
        def num(i):
            try: return float(w[i])
            except (IndexError, ValueError): return 0.0
        if key == 'UNIT' and len(w) > 1: unit = units.get(w[1].upper(), 1.0)
        elif key == 'SURF':
            flush()
            cur = {'n': int(w[1]) if len(w) > 1 else -1, 'type': 'STANDARD', 'curv': 0.0, 'coni': 0.0, 'diam': 0.0,
                   'parm': [0.0] * 13}
        elif cur is not None:
            if key == 'TYPE' and len(w) > 1: cur['type'] = w[1].upper()
            elif key == 'CURV': cur['curv'] = num(1)
            elif key == 'CONI': cur['coni'] = num(1)
            elif key == 'DIAM': cur['diam'] = num(1)
            elif key == 'PARM' and len(w) > 2:
                i = int(w[1])
                if 0 <= i < 13: cur['parm'][i] = num(2)
    flush()
    return out

def main():
    if '--corpus' in sys.argv:
        here = os.path.dirname(os.path.abspath(__file__))
        corpus = os.path.join(here, '..', '..', '..', 'shared', 'corpus', 'zmx')
        rows = ['# file\tsurface\tbase departure mm\tbest departure mm\tcurvature 1/mm\tconic\tmethod']
        files = [(name, os.path.join(corpus, name)) for name in sorted(os.listdir(corpus))]
        rest = [a for a in sys.argv[1:] if a != '--corpus']
        if rest:
            for archive in sorted(os.listdir(rest[0])):
                for member in sorted(os.listdir(os.path.join(rest[0], archive))):
                    if member.lower().endswith('.zmx'): files.append((archive, os.path.join(rest[0], archive, member)))
        for name, path in files:
            for n, a in read_zmx(path):
                base = largest_abs(a.terms, a.H)
                c, k, d, how = best_conic(a)
                rows.append(f'{name}\t{n}\t{base:.10g}\t{d:.10g}\t{c:.12g}\t{k:.12g}\t{how}')
                print(rows[-1], flush=True)
        out = os.path.join(here, '..', 'data', 'asphere', 'corpus.tsv')
        os.makedirs(os.path.dirname(out), exist_ok=True)
        open(out, 'w').write('\n'.join(rows) + '\n')
        return
    for what, curv, coni, parms, diam, unit in CASES:
        a = Asphere(curv, coni, parms, diam, unit)
        base = largest_abs(a.terms, a.H)
        c, k, d, how = best_conic(a)
        print(f'{what}: base {base:.12f} mm, best {d:.12f} mm (c {c:.12g}, k {k:.12g}, {how})')
    for what, make in FORMS:
        a = make()
        base = largest_abs(a.terms, a.H)
        c, k, d, how = best_conic(a)
        print(f'{what}: base {base:.12f} mm, best {d:.12f} mm (c {c:.12g}, k {k:.12g}, {how})')
    for what, c0, k0, R, ay, H in TOROIDS:
        t = Toroid(c0, k0, R, ay, H)
        base = face_departure(t, c0, k0)
        c, k, d = best_conic_profiles(t.profiles(), H, 0.5 * (c0 + (1 / R if R else 0)), 0.0)
        print(f'{what}: base {base:.12f} mm over the face; best over the profiles {d:.12f} mm '
              f'(c {c:.12g}, k {k:.12g}), over the face {face_departure(t, c, k):.12f} mm')
    for what, make, c, k in MEASURED:
        a = make()
        d = face_departure(a, c, k) if isinstance(a, Toroid) else departure(a, c, k)
        print(f'{what}: the conic (c {c!r}, k {k!r}) departs by {d:.15g} mm')
    for m in range(4):
        print(f'Qbfs_{m}(0.3) = {qbfs(m, 0.3):.15f}, Qcon_{m}(0.3) = {qcon(m, 0.3):.15f}')
    for what, curv, coni, parms, diam, unit, c, k in WITNESSES:
        a = Asphere(curv, coni, parms, diam, unit)
        reaches = 1 - (1 + k) * c * c * a.H * a.H >= 0
        print(f'{what}: the conic (c {c}, k {k}) departs by {departure(a, c, k):.12f} mm, '
              f'{"reaching" if reaches else "not reaching"} the rim')

if __name__ == '__main__':
    main()

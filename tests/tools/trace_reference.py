#!/usr/bin/env python3
"""Independent working of the Cooke triplet sample's trace.

From optics alone, not from the converter's code: the sample's surfaces
(samples/CookeTriplet.zmx, typed in below), the Sellmeier formula of its two
glasses with the coefficients of samples/glass/SAMPLE.AGF,

    n^2 - 1 = sum K_i l^2 / (l^2 - L_i)        (l in micrometres),

at the primary wavelength 0.55 um, then

  * a y-nu paraxial trace (n'u' = nu - y c (n' - n), y' = y + t u'): the
    effective focal length -1 / u'_k of a ray entering at height 1, the back
    focal distance -y_k / u'_k, and the entrance pupil, the image of the
    stop (surface 4) seen from object space;
  * a real-ray trace through the spheres, each met where the line meets the
    sphere on the vertex's side (a quadratic), refracted by Snell's law in
    vector form, for each field (0, 14 and 20 degrees in y) over a hexapolar
    grid of 8 rings (217 rays) aimed at the paraxial entrance pupil, and the
    RMS spot radius about the centroid on the image plane, in micrometres.

    python3 tests/tools/trace_reference.py
"""
import math

WAVE = 0.55
GLASS = {
    "SK16": (1.34317774, 0.00704687339, 0.241144399, 0.0229005, 0.994317969, 92.7508526),
    "F2": (1.34533359, 0.00997743871, 0.209073176, 0.0470450767, 0.937357162, 111.886764),
}
# curvature, thickness after, glass after, semi-diameter; surface 1 to 6, then the image.
SURFACES = [
    (0.045426484276303865, 3.25896, "SK16", 10),
    (-0.002294839090472654, 6.00755, None, 10),
    (-0.04501811528959253, 0.99997, "F2", 6.5),
    (0.04928069891858434, 4.75041, None, 6.5),  # the stop
    (0.012549633801685667, 2.95208, "SK16", 8.5),
    (-0.05436162330330578, 42.2077, None, 8.5),
]
STOP = 3  # index of surface 4
EPD = 10.0
FIELDS = [0.0, 14.0, 20.0]


def sellmeier(k, l):
    l2 = l * l
    return math.sqrt(1 + k[0] * l2 / (l2 - k[1]) + k[2] * l2 / (l2 - k[3]) + k[4] * l2 / (l2 - k[5]))


INDEX = [sellmeier(GLASS[g], WAVE) if g else 1.0 for (_, _, g, _) in SURFACES]


def paraxial(y, u):
    """Heights at each surface and slopes after it, from surface 1's plane."""
    ys, us, n = [], [], 1.0
    for i, (c, t, _, _) in enumerate(SURFACES):
        if i > 0:
            y += SURFACES[i - 1][1] * u
        n2 = INDEX[i]
        u = (n * u - y * c * (n2 - n)) / n2
        n = n2
        ys.append(y)
        us.append(u)
    return ys, us


def cross(a, b):
    return a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]


def trace(p, d):
    """A real ray (point, unit direction; z along the axis from surface 1's
    vertex) to the image plane: its (x, y) there, or None when it is lost."""
    z0, n = 0.0, 1.0
    for i, (c, t, _, semi) in enumerate(SURFACES):
        # The sphere c (x^2 + y^2 + z^2) - 2 z = 0 about the vertex at z0.
        q = (p[0], p[1], p[2] - z0)
        if c == 0:
            s = -q[2] / d[2]
        else:
            a = c
            b = c * (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) - d[2]
            cc = c * (q[0] ** 2 + q[1] ** 2 + q[2] ** 2) - 2 * q[2]
            disc = b * b - a * cc
            if disc < 0:
                return None
            roots = [(-b + math.sqrt(disc)) / a, (-b - math.sqrt(disc)) / a]
            # The root on the vertex's side of the sphere: 1 - c z >= 0.
            roots = [r for r in roots if 1 - c * (q[2] + r * d[2]) >= 0]
            s = min(roots, key=lambda r: abs(r + q[2] / d[2]))
        p = (p[0] + s * d[0], p[1] + s * d[1], p[2] + s * d[2])
        x, y, zl = p[0], p[1], p[2] - z0
        if math.hypot(x, y) > semi:
            return None
        # The sphere's normal towards -z: (c x, c y, c zl - 1) normalised.
        nv = (-c * x, -c * y, 1 - c * zl)
        ln = math.sqrt(sum(v * v for v in nv))
        nv = tuple(v / ln for v in nv)
        n2 = INDEX[i]
        mu = n / n2
        cosi = -sum(a * b for a, b in zip(nv, d))
        if cosi < 0:
            nv = tuple(-v for v in nv)
            cosi = -cosi
        k = 1 - mu * mu * (1 - cosi * cosi)
        if k < 0:
            return None
        d = tuple(mu * a + (mu * cosi - math.sqrt(k)) * b for a, b in zip(d, nv))
        ld = math.sqrt(sum(v * v for v in d))
        d = tuple(v / ld for v in d)
        n = n2
        z0 += t
    s = (z0 - p[2]) / d[2]
    return p[0] + s * d[0], p[1] + s * d[1]


def main():
    print("indices at %.2f um: SK16 %.12f, F2 %.12f" % (WAVE, INDEX[0], INDEX[2]))
    ya, ua = paraxial(1.0, 0.0)
    efl = -1 / ua[-1]
    bfl = -ya[-1] / ua[-1]
    print("efl %.10f mm" % efl)
    print("bfl %.10f mm" % bfl)
    yb, _ = paraxial(0.0, 1.0)
    zpupil = yb[STOP] / ya[STOP]  # where the chief ray crosses the axis, after surface 1
    print("entrance pupil %.10f mm after surface 1" % zpupil)
    grid = [(0.0, 0.0)]
    for i in range(1, 9):
        for j in range(6 * i):
            a = 2 * math.pi * j / (6 * i)
            grid.append((i / 8 * math.cos(a), i / 8 * math.sin(a)))
    for f in FIELDS:
        ty = math.tan(math.radians(f))
        d = (0.0, ty, 1.0)
        ld = math.sqrt(sum(v * v for v in d))
        d = tuple(v / ld for v in d)
        hits = []
        for px, py in grid:
            p = (px * EPD / 2, py * EPD / 2, zpupil)
            h = trace(p, d)
            if h:
                hits.append(h)
        cx = sum(h[0] for h in hits) / len(hits)
        cy = sum(h[1] for h in hits) / len(hits)
        rms = math.sqrt(sum((h[0] - cx) ** 2 + (h[1] - cy) ** 2 for h in hits) / len(hits))
        print("field %4.1f deg: %d rays, %d lost, rms %.9f um, centroid y %.9f mm" %
              (f, len(grid), len(grid) - len(hits), rms * 1000, cy))


if __name__ == "__main__":
    main()

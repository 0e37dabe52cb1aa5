#!/usr/bin/env python3
"""Independent working of ZEMAX's automatic semi-diameters of a design.

From the definitions, not from the converter's code: the semi-diameter of a
surface is the largest height, above its axis, at which a real ray of the
aperture meets it, over every field and wavelength. Here for the designs of
the tests: spheres and planes on one axis, an object at infinity, fields of
angles (x and y), ENPD and a STOP line (or FLOA, the stop on surface 1 and
its DIAM the pupil's; or a break of no thickness behind the object that
decentres the lens along y), every ray of the aperture passing every surface
(no DIAM clips one: the faces are to pass them all), catalog glasses of Sellmeier's formula
(AGF formula 2) or glasses given by their index.

Method: the entrance pupil is the image of the stop through the surfaces
before it, by the Gaussian equation n'/s' - n/s = (n' - n) c surface by
surface from the stop back to the object side (the primary wavelength's
indices); each ray starts in the pupil plane at (R cos a, R sin a), R half the
ENPD, in the direction (0, tan f, 1) of its field, and meets each sphere at
the root of the line's quadratic nearest the vertex (before or after its
start), refracting by Snell's law in vector form. Every ray around the rim
of the pupil, 3600 azimuths, then golden sections about the highest of each
surface; and the rays of a square grid inside the pupil.

    python3 tests/tools/semi_diameter_reference.py LENS.zmx CATALOG.agf
"""
import math, re, sys

def sellmeier(cd, w):
    b1, c1, b2, c2, b3, c3 = cd[:6]
    w2 = w * w
    return math.sqrt(1 + b1 * w2 / (w2 - c1) + b2 * w2 / (w2 - c2) + b3 * w2 / (w2 - c3))

def read_agf(path):
    glasses, name = {}, None
    for line in open(path, encoding='latin-1'):
        w = line.split()
        if not w: continue
        if w[0] == 'NM': name = w[1].upper(); glasses[name] = None
        elif w[0] == 'CD' and name: glasses[name] = [float(x) for x in w[1:]]
    return glasses

def read_zmx(path):
    d = {'surfaces': [], 'fields': [0.0], 'waves': [], 'pwav': 1, 'enpd': 0.0}
    cur = None
    for raw in open(path, encoding='latin-1'):
        w = raw.split()
        if not w: continue
        k = w[0].upper()
        if k == 'WAVL': d['waves'] = [float(x) for x in w[1:]]
        elif k == 'PWAV': d['pwav'] = int(w[1])
        elif k == 'ENPD': d['enpd'] = float(w[1])
        elif k == 'FLOA': d['float'] = True
        elif k == 'YFLN': d['fields'] = [float(x) for x in w[1:]]
        elif k == 'XFLN': d['xfields'] = [float(x) for x in w[1:]]
        elif k == 'SURF':
            cur = {'c': 0.0, 't': 0.0, 'glass': None, 'stop': False, 'n': None, 'diam': 0.0}
            d['surfaces'].append(cur)
        elif cur is None: continue
        elif k == 'TYPE' and w[1].upper() == 'COORDBRK':
            # A break of no thickness right behind the object, decentring
            # the lens by PARM 2 along y: the pupil, on the object's axis,
            # stands that far the other way from the lens's.
            assert len(d['surfaces']) == 2
            d['surfaces'].pop()
            cur = {'break': True}
        elif cur.get('break'):
            if k == 'PARM' and w[1] == '2': d['shift'] = -float(w[2])
        elif k == 'CURV': cur['c'] = float(w[1])
        elif k == 'DISZ': cur['t'] = math.inf if w[1].upper().startswith('INF') else float(w[1])
        elif k == 'STOP': cur['stop'] = True
        elif k == 'DIAM': cur['diam'] = float(w[1])
        elif k == 'GLAS':
            cur['glass'] = w[1].upper()
            if len(w) > 4: cur['n'] = float(w[4])  # the GLAS line's index, for glasses no catalog holds
    ftyp = [l for l in open(path, encoding='latin-1') if l.startswith('FTYP')]
    if ftyp: d['fields'] = d['fields'][:int(ftyp[0].split()[3])]
    xs = d.get('xfields', [])
    d['fields'] = [(xs[i] if i < len(xs) else 0.0, f) for i, f in enumerate(d['fields'])]
    return d

def indices(d, cat, w):
    """The index after each surface at wavelength w (1 in air)."""
    out = []
    for s in d['surfaces']:
        g = s['glass']
        out.append(1.0 if not g or g == 'AIR' else sellmeier(cat[g], w) if g in cat and cat[g] else s['n'])
    return out

def vertices(d):
    z, out = 0.0, []
    for i, s in enumerate(d['surfaces']):
        out.append(z)
        if i > 0: z += s['t']
    return out  # the object's at 0 (at infinity), surface 1's at 0 too

def pupil_position(d, n):
    """The entrance pupil's place after surface 1: the stop imaged back."""
    S = d['surfaces']
    k = next((i for i, s in enumerate(S) if s['stop']), 1)  # surface 1 without a STOP line
    if k == 1: return 0.0
    zs = vertices(d)
    # An object at the stop, seen from surface k-1 back to surface 1: at each
    # surface j (light going backwards), n_before' = n[j-1], n_after' = n[j].
    s_dist = zs[k] - zs[k - 1]  # the stop, after surface k-1 by this much
    for j in range(k - 1, 0, -1):
        # Backwards, the light leaves surface j into the medium before it:
        # from medium n[j] (object side, now) to n[j-1], curvature seen reversed.
        n1, n2, c = n[j], n[j - 1], -S[j]['c']
        # The object at distance s_dist after j forwards is at -s_dist backwards.
        so = -s_dist
        si = n2 / ((n2 - n1) * c + n1 / so)
        # The image lies si beyond j in the backward direction: -si forwards from j.
        pos = zs[j] - si
        if j > 1: s_dist = pos - zs[j - 1]
        else: return pos - zs[1]

def trace(d, n, start, direction):
    """The points at which a ray meets each surface from 1 on (None once lost)."""
    S, zs = d['surfaces'], vertices(d)
    P, v = list(start), list(direction)
    m = math.sqrt(sum(x * x for x in v)); v = [x / m for x in v]
    pts = [None]
    for i in range(1, len(S)):
        c, z0 = S[i]['c'], zs[i]
        p = [P[0], P[1], P[2] - z0]
        if c == 0:
            if v[2] == 0: return pts
            t = -p[2] / v[2]
        else:
            # c (x^2 + y^2 + z^2) - 2 z = 0 along p + t v
            A = c
            B = 2 * (c * (p[0] * v[0] + p[1] * v[1] + p[2] * v[2]) - v[2])
            C = c * (p[0] ** 2 + p[1] ** 2 + p[2] ** 2) - 2 * p[2]
            disc = B * B - 4 * A * C
            if disc < 0: return pts
            r = math.sqrt(disc)
            ts = [(-B - r) / (2 * A), (-B + r) / (2 * A)]
            # the root on the vertex's sheet: |z| below the radius
            t = min(ts, key=lambda tt: abs(p[2] + tt * v[2]))
        q = [p[0] + t * v[0], p[1] + t * v[1], p[2] + t * v[2]]
        P = [q[0], q[1], q[2] + z0]
        pts.append(P)
        if i == len(S) - 1: return pts
        n1, n2 = n[i - 1], n[i]
        if n1 == n2: continue
        N = [-c * q[0], -c * q[1], 1 - c * q[2]]
        m = math.sqrt(sum(x * x for x in N)); N = [x / m for x in N]
        cosi = sum(a * b for a, b in zip(N, v))
        if cosi < 0: N = [-x for x in N]; cosi = -cosi
        mu = n1 / n2
        k = 1 - mu * mu * (1 - cosi * cosi)
        if k < 0: return pts
        v = [mu * a + (math.sqrt(k) - mu * cosi) * b for a, b in zip(v, N)]
    return pts

def semi_diameters(d, cat):
    S = d['surfaces']
    waves = d['waves']
    n0 = indices(d, cat, waves[d['pwav'] - 1])
    zp = pupil_position(d, n0)
    R = d['enpd'] / 2
    if d.get('float'):  # the stop's semi-diameter, the stop on surface 1 (the pupil there)
        assert S[1]['stop'] and zp == 0
        R = S[1]['diam']
    best = [0.0] * len(S)
    for w in waves:
        n = indices(d, cat, w)
        for fx, fy in d['fields']:
            dirn = (math.tan(math.radians(fx)), math.tan(math.radians(fy)), 1.0)
            def heights(px, py):
                pts = trace(d, n, (R * px, R * py + d.get('shift', 0.0), zp), dirn)
                return [math.hypot(p[0], p[1]) if p else 0.0 for p in pts] + [0.0] * (len(S) - len(pts))
            N = 3600
            rim = [heights(math.cos(2 * math.pi * j / N), math.sin(2 * math.pi * j / N)) for j in range(N)]
            for i in range(1, len(S) - 1):
                j = max(range(N), key=lambda jj: rim[jj][i])
                a, b = 2 * math.pi * (j - 1) / N, 2 * math.pi * (j + 1) / N
                g = (math.sqrt(5) - 1) / 2
                h = lambda t: heights(math.cos(t), math.sin(t))[i]
                for _ in range(60):
                    x1, x2 = b - g * (b - a), a + g * (b - a)
                    if h(x1) > h(x2): b = x2
                    else: a = x1
                best[i] = max(best[i], rim[j][i], h(0.5 * (a + b)))
            for gx in range(-20, 21):
                for gy in range(-20, 21):
                    if gx * gx + gy * gy <= 400:
                        hs = heights(gx / 20, gy / 20)
                        for i in range(1, len(S) - 1): best[i] = max(best[i], hs[i])
    return best

def main():
    d = read_zmx(sys.argv[1])
    cat = read_agf(sys.argv[2]) if len(sys.argv) > 2 else {}
    for i, h in enumerate(semi_diameters(d, cat)):
        if 0 < i < len(d['surfaces']) - 1: print(f'surface {i}: {h:.12f} mm')

if __name__ == '__main__':
    main()

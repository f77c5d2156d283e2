#!/usr/bin/env python3
"""Random valid decks of fault sources, for comparing two builds of hazbox byte for byte.

    bench/fault_decks.py DIR COUNT [SEED] [--real-tables]

writes DIR/fault_NNN.deck: a small window and line sites, an attenuation table of random
size and falloff, then one to four fault sources of random faults (straight, bent, zig-zag,
doubling back, short and long), random band widths, rupture-length laws (some longer than
the faults) with one or five lengths, level splitting and reports after some sources. With
--real-tables the tables saturate near the source and repeat distances (real_tables.py).
"""
import math
import random
import sys

from real_tables import real_table

REAL = "--real-tables" in sys.argv
ARGS = [a for a in sys.argv if a != "--real-tables"]


def head(r, out):
    out.append("Random faults\n")
    out.append("0 0.\n0.9 2 50 475\n")
    out.append("1.0 0 %.2f %d\n" % (r.choice([0.3, 0.6, 0.9]), r.choice([0, 1])))
    out.append("17.0 41.0 12.5 41.0\n")
    out.append("13.0 42.0 15.0 40.5 0.1\n")
    row1, col1 = r.randint(1, 8), r.randint(1, 10)
    out.append("%d %d %d %d\n" % (row1, row1 + r.randint(0, 6), col1, col1 + r.randint(0, 8)))
    npts = r.randint(0, 3)
    out.append("%d\n" % npts)
    if npts:
        out.append("%d\n" % r.randint(1, 5))
        for _ in range(npts):
            out.append("%.3f %.3f %.3f %.3f\n" % (13 + 2 * r.random(), 40.5 + 1.5 * r.random(),
                                                 13 + 2 * r.random(), 40.5 + 1.5 * r.random()))
    mags = [7.5, 7.0, 6.5, 6.0, 5.5, 5.0, 4.5]
    dists = sorted(r.sample([1, 3, 5, 10, 15, 20, 30, 40, 50, 70, 100, 130, 160, 200, 250, 300,
                             400], r.randint(4, 15)))
    c = r.uniform(1.25, 1.39)

    def motion(d, m):
        h = 0.149 * math.exp(0.647 * m)
        return math.exp(-3.512 + 0.904 * m - c * math.log(math.hypot(d, h)))

    rows = real_table(r, dists, mags, motion) if REAL else [
        (d, [motion(d, m) for m in mags]) for d in dists]
    out.append("%d %d\nRAND" % (len(mags), len(rows)))
    for m in mags:
        out.append(" %.1f" % m)
    out.append("\n")
    for d, values in rows:
        out.append("%6.1f" % d + "".join(" %.6f" % v for v in values) + "\n")


def fault_points(r):
    n = r.choice([2, 3, 4, 6, 10, 16, 24, r.randint(2, 24)])
    lon, lat = 13.0 + 2.0 * r.random(), 40.6 + 1.3 * r.random()
    heading = r.uniform(0, 2 * math.pi)
    style = r.choice(["straight", "bent", "zigzag", "curl"])
    step = r.choice([0.01, 0.03, 0.08, 0.15])
    pts = []
    for j in range(n):
        pts.append((lon, lat))
        if style == "bent" and j == n // 2:
            heading += r.uniform(-2.5, 2.5)
        elif style == "zigzag":
            heading += (1.2 if j % 2 else -1.2)
        elif style == "curl":
            heading += 0.5
        lon += step * math.cos(heading) * r.uniform(0.5, 1.5)
        lat += step * math.sin(heading) * r.uniform(0.5, 1.5)
    return pts


def fault_source(r, out, s, last):
    iprint = 0 if last or r.random() < 0.3 else -1
    ddum = r.choice([0.0, 0.0, 5.0, 20.0])
    law = r.choice(["", "-1.085 0.389 0.52", "-1.085 0.389 0.00", "-0.500 0.450 0.30",
                    " 0.200 0.300 0.52"])
    out.append("%2d    1000.0%2d%10.1fF%03d%s\n" % (99 if s == 0 else 1, iprint, ddum, s, law))
    nflt = r.randint(1, 4)
    for k in range(1, nflt + 1):
        pts = fault_points(r)
        out.append("%d %d %d\n" % (len(pts), k, nflt))
        for j, (lon, lat) in enumerate(pts):
            out.append("%.4f %.4f%s" % (lon, lat, "\n" if j % 4 == 3 or j == len(pts) - 1
                                        else " "))
    nlev = r.randint(1, 12)
    m0 = r.choice([4.75, 5.5, 6.25])
    out.append("".join("%6.2f" % (60.0 * 10 ** (-0.25 * i)) for i in range(nlev)) + "\n")
    out.append("".join("%6.2f" % (m0 + 0.25 * i) for i in range(nlev)) + "\n")


def deck(r):
    out = []
    head(r, out)
    n = r.randint(1, 4)
    for s in range(n):
        fault_source(r, out, s, s == n - 1)
    out.append("99       0.0\n")
    return "".join(out)


def main():
    folder, count = ARGS[1], int(ARGS[2])
    r = random.Random(int(ARGS[3]) if len(ARGS) > 3 else 1)
    for i in range(count):
        with open("%s/fault_%03d.deck" % (folder, i), "w") as f:
            f.write(deck(r))


if __name__ == "__main__":
    main()

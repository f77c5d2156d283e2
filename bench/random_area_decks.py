#!/usr/bin/env python3
"""Writes N random decks of area sources only to a folder, for comparing two builds of hazbox
byte for byte (report, aux files, screen, exit status) after a change to the area code.

    bench/random_area_decks.py OUT_DIR [N] [SEED] [--real-tables]

Each deck has a small window of sites and one to six area sources of skewed section lines,
their corners often on the 0.1 degree site grid so that sites fall on corners and edges. With
--real-tables the tables saturate near the source and repeat distances (real_tables.py).
"""
import math
import os
import random
import sys

from real_tables import real_table

REAL = "--real-tables" in sys.argv
ARGS = [a for a in sys.argv if a != "--real-tables"]


def head(f, rnd, smooth):
    f.write("Random area deck\n")
    f.write("0 %s\n0.9 4 10 50 100 475\n" % ("11.2" if smooth else "0."))
    f.write("1.0 0 0.6 %d\n" % rnd.choice([0, 1]))
    f.write("17.5 41.0 12.5 41.0\n")
    f.write("13.0 42.4 16.6 39.8 0.1\n")
    r1 = rnd.randint(1, 20)
    c1 = rnd.randint(1, 30)
    f.write("%d %d %d %d\n" % (r1, r1 + rnd.randint(0, 6), c1, c1 + rnd.randint(0, 6)))
    # One line of sites.
    f.write("1\n%d\n" % rnd.randint(1, 3))
    ends = [(13.5 + rnd.random() * 2, 40.3 + rnd.random() * 1.8) for _ in range(2)]
    f.write(" ".join("%.4f %.4f" % e for e in ends) + "\n")
    mags = [7.5, 7.0, 6.5, 6.0, 5.5, 5.0, 4.5]
    dists = [1, 5, 10, 15, 20, 30, 40, 50, 70, 100, 130, 160, 200, 250, 400]
    a = rnd.uniform(-4.0, -3.0)

    def motion(r, m):
        h = 0.149 * math.exp(0.647 * m)
        return math.exp(a + 0.904 * m - 1.328 * math.log(math.sqrt(r * r + h * h)))

    rows = real_table(rnd, dists, mags, motion) if REAL else [
        (r, [motion(r, m) for m in mags]) for r in dists]
    f.write("7 %d\nRAND" % len(rows) + "".join(" %.1f" % m for m in mags) + "\n")
    for r, values in rows:
        f.write("%6.1f" % r + "".join(" %.6f" % v for v in values) + "\n")


def grid(rnd, x):
    # Often exactly on a site column or row.
    return round(x, 1) if rnd.random() < 0.5 else x


def area_source(f, rnd, s, last, smooth):
    nlin = rnd.randint(2, 50)
    iprint = 0 if last or rnd.random() < 0.2 else -1
    f.write("%2d    1000.0%2d       0.0AR%02d%6.2f\n" % (98 if smooth else 1, iprint, s,
                                                      10.0 if smooth else 0.0))
    f.write("%d 1 1\n" % nlin)
    west = grid(rnd, 13.0 + rnd.random() * 2.5)
    north = grid(rnd, 42.3 - rnd.random() * 1.0)
    width = grid(rnd, 0.1 + rnd.random() * 1.5)
    step = rnd.choice([0.1, 0.05, 0.02 + rnd.random() * 0.08])
    skew1, skew2 = rnd.uniform(-0.02, 0.02), rnd.uniform(-0.02, 0.02)
    for i in range(nlin):
        lat = north - step * i
        f.write("%.4f %.4f %.4f %.4f\n" % (west + skew1 * i, lat, west + width + skew2 * i, lat))
    nlev = 12
    rate = rnd.uniform(10, 100)
    f.write("".join("%6.2f" % (rate * 10 ** (-0.25 * i)) for i in range(nlev)) + "\n")
    m0 = rnd.choice([4.0, 4.5, 4.75, 5.0])
    f.write("".join("%6.2f" % (m0 + 0.25 * i) for i in range(nlev)) + "\n")


def main():
    out = ARGS[1]
    n = int(ARGS[2]) if len(ARGS) > 2 else 50
    rnd = random.Random(int(ARGS[3]) if len(ARGS) > 3 else 1)
    os.makedirs(out, exist_ok=True)
    for d in range(n):
        smooth = rnd.random() < 0.15
        with open(os.path.join(out, "r%03d.deck" % d), "w") as f:
            head(f, rnd, smooth)
            ns = rnd.randint(1, 6)
            for s in range(ns):
                area_source(f, rnd, s, s == ns - 1, smooth)
            f.write("99       0.0\n")


main()

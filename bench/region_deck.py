#!/usr/bin/env python3
"""A deck of a region larger than one run, over many quadrilaterals.

    bench/region_deck.py [ROWS COLS STEP] > region.deck

A grid of ROWS x COLS sites (default 101 x 101 = 10,201 sites, 0.024 degree steps) under 20
area sources of 25 section lines 0.1 degree apart (24 quadrilaterals each, 480 in all),
skewed bands shifted from source to source as in the benchmark decks, so that sites fall
inside, outside and near edges and corners of quadrilaterals; the table and rates of the
benchmark decks. hazbox-split cuts it into windows that each fit one run.
"""
import math
import sys


def main():
    rows, cols, step = (int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])) \
        if len(sys.argv) > 3 else (101, 101, 0.024)
    out = ["A region of %d sites over 20 area sources of 24 quadrilaterals" % (rows * cols),
           "0 0.", "0.9 4 10 50 100 475", "1.0 0 0.6 1", "17.5 41.0 12.5 41.0",
           "13.0 42.4 16.6 39.8 %.4f" % step, "1 %d 1 %d" % (rows, cols), "0"]
    mags = [7.5, 7.0, 6.5, 6.0, 5.5, 5.0, 4.5]
    dists = [1, 5, 10, 15, 20, 30, 40, 50, 70, 100, 130, 160, 200, 250, 400]
    out.append("7 15")
    out.append("BENCH" + "".join(" %.1f" % m for m in mags))
    for r in dists:
        row = "%6.1f" % r
        for m in mags:
            h = 0.149 * math.exp(0.647 * m)
            row += " %.6f" % math.exp(-3.512 + 0.904 * m - 1.328 * math.log(math.hypot(r, h)))
        out.append(row)
    for s in range(20):
        out.append("%2d    1000.0%2d       0.0AR%02d  0.00" % (1, 0 if s == 19 else -1, s))
        out.append("25 1 1")
        west, north = 13.1 + 0.11 * s, 42.35 - 0.02 * s
        for i in range(25):
            lat = north - 0.1 * i
            out.append("%.4f %.4f %.4f %.4f" % (west + 0.02 * i, lat, west + 1.2 + 0.024 * i, lat))
        out.append("".join("%6.2f" % ((60.0 + s) * 10 ** (-0.25 * i)) for i in range(12)))
        out.append("".join("%6.2f" % (4.75 + 0.25 * i) for i in range(12)))
    out.append("99       0.0")
    print("\n".join(out))


if __name__ == "__main__":
    main()

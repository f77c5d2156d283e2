#!/usr/bin/python3
"""Plots of hazbox export files (hazbox --export DIR).

  hazplot.py map DIR/map.csv --years 50 -o map.png
      one exposure time's extreme-value level at every site, without and with sigma
  hazplot.py curve DIR/curves.csv --site 37 [--block N] -o curve.png
      a site's hazard curve, yearly exceedance rate against ground motion (last block unless
      --block)
  hazplot.py sources DIR/sources.csv --site 37 [--years 50] [--sigma] -o sources.png
      a site's source shares at an extreme-value level, largest first

Run it with /usr/bin/python3, the interpreter Debian's python3-matplotlib serves.
"""

import argparse
import csv
import math
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

SIZE = (10.0, 5.0)  # inches; at DPI the files are 1000 x 500 pixels
DPI = 100


def read_export(path):
    """The metadata (key -> text) and the rows (dicts of column -> text) of an export CSV."""
    with open(path, newline="") as f:
        first = f.readline()
        if not first.startswith("# hazbox"):
            sys.exit(f"hazplot: {path}: not a hazbox export file (no '# hazbox' first line)")
        meta = {}
        for key, quoted, plain in re.findall(r'(\w+)=(?:"((?:[^"]|"")*)"|([^,]*))', first):
            meta[key] = quoted.replace('""', '"') if quoted else plain
        return meta, list(csv.DictReader(f))


def heading(meta, what):
    title = meta.get("title", "")
    return f"{what}\n{title}" if title else what


def plot_map(args):
    meta, rows = read_export(args.file)
    col = f"gm_{args.years}yr"
    if not rows or col not in rows[0]:
        sys.exit(f"hazplot: {args.file}: no sites, or no column {col}")
    lon = [float(r["lon"]) for r in rows]
    lat = [float(r["lat"]) for r in rows]
    sides = [(col, "zero attenuation variability"),
             (col + "_sigma", f"variability in attenuation, sigma={meta.get('sigma', '?')}")]
    values = [[float(r[c]) for r in rows] for c, _ in sides]
    top = max(max(v) for v in values) or 1.0
    fig, axes = plt.subplots(1, 2, figsize=SIZE, dpi=DPI, constrained_layout=True)
    # Equal area near the region: a degree of longitude is cos(lat) of a degree of latitude.
    aspect = 1.0 / max(math.cos(math.radians(sum(lat) / len(lat))), 0.01)
    for ax, v, (_, label) in zip(axes, values, sides):
        points = ax.scatter(lon, lat, c=v, cmap="viridis", vmin=0.0, vmax=top, s=args.size,
                            marker="s")
        ax.set_aspect(aspect)
        ax.set_title(label, fontsize=10)
        ax.set_xlabel("longitude (degrees)")
        ax.set_ylabel("latitude (degrees)")
    bar = fig.colorbar(points, ax=list(axes), shrink=0.8)
    bar.set_label(f"ground motion ({args.units})")
    prob = meta.get("prob", "?")
    fig.suptitle(heading(meta, f"ground motion not exceeded in {args.years} years with "
                                f"probability {prob}"), fontsize=11)
    fig.savefig(args.output)


def plot_curve(args):
    meta, rows = read_export(args.file)
    mine = [r for r in rows if r["site"] == str(args.site)]
    if args.block is not None:
        mine = [r for r in mine if r["block"] == str(args.block)]
    if not mine:
        sys.exit(f"hazplot: {args.file}: no row for site {args.site}"
                 + (f" in block {args.block}" if args.block is not None else ""))
    row = mine[-1]
    fig, ax = plt.subplots(figsize=SIZE, dpi=DPI, constrained_layout=True)
    for prefix, label in (("exc_sigma_", f"variability in attenuation, sigma={meta.get('sigma')}"),
                          ("exc_", "zero attenuation variability")):
        points = [(float(c[len(prefix):]), float(v)) for c, v in row.items()
                  if c.startswith(prefix) and not (prefix == "exc_" and c.startswith("exc_sigma_"))
                  and float(v) > 0.0]
        if points:
            ax.plot(*zip(*points), marker=".", label=label)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel(f"ground motion ({args.units})")
    ax.set_ylabel("yearly rate of exceedance")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    ax.set_title(heading(meta, f"hazard curve, site {row['site']} "
                               f"({float(row['lon']):.3f} E, {float(row['lat']):.3f} N), "
                               f"block {row['block']}: after source {row['source']} {row['name']}"),
                 fontsize=11)
    fig.savefig(args.output)


def plot_sources(args):
    meta, rows = read_export(args.file)
    col = f"share_{args.years}yr" + ("_sigma" if args.sigma else "")
    mine = [r for r in rows if r["site"] == str(args.site)]
    if not mine or col not in mine[0]:
        sys.exit(f"hazplot: {args.file}: no row for site {args.site}, or no column {col}")
    shares = sorted(((float(r[col]) if r[col] else 0.0, r["name"] or f"source {r['source']}")
                     for r in mine), key=lambda s: s[0])
    level = float(mine[0][col.replace("share_", "gm_")])
    fig, ax = plt.subplots(figsize=SIZE, dpi=DPI, constrained_layout=True)
    ax.barh([n for _, n in shares], [s for s, _ in shares], color="tab:blue")
    ax.set_xlim(0.0, 1.0)
    ax.set_xlabel("share of the site's yearly rate of exceeding the level")
    side = f"sigma={meta.get('sigma')}" if args.sigma else "zero attenuation variability"
    ax.set_title(heading(meta, f"sources at site {args.site}: {args.years}-year level {level:.3f} "
                               f"{args.units} ({side})"), fontsize=11)
    fig.savefig(args.output)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    m = sub.add_parser("map", help="extreme-value levels of map.csv")
    m.add_argument("file")
    m.add_argument("--years", type=int, required=True, help="exposure time of the deck")
    m.add_argument("--size", type=float, default=60.0, help="marker size (points^2)")
    c = sub.add_parser("curve", help="a site's hazard curve from curves.csv")
    c.add_argument("file")
    c.add_argument("--site", type=int, required=True)
    c.add_argument("--block", type=int, help="report block (default: the last)")
    s = sub.add_parser("sources", help="a site's source shares from sources.csv")
    s.add_argument("file")
    s.add_argument("--site", type=int, required=True)
    s.add_argument("--years", type=int, required=True)
    s.add_argument("--sigma", action="store_true", help="the side with attenuation variability")
    for q in (m, c, s):
        q.add_argument("-o", "--output", required=True, help="PNG file to write")
        q.add_argument("--units", default="g", help="units of the attenuation table (default g)")
    args = p.parse_args()
    {"map": plot_map, "curve": plot_curve, "sources": plot_sources}[args.command](args)


if __name__ == "__main__":
    main()

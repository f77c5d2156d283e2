#!/usr/bin/python3
"""Plots of hazbox export files (hazbox --export DIR), for reports and papers.

  hazplot.py map DIR/map.csv (--years 50 | --return-period 2475) -o map.png
      the extreme-value level at every site as filled grid cells, line sites as marked points,
      the sources of DIR/sources.geojson drawn over it; without and with sigma
  hazplot.py curve DIR/curves.csv --site 37 [--block N] -o curve.png
      a site's hazard curve (last block unless --block): yearly exceedance rate against ground
      motion, each exposure time's rate -ln(prob) / T as a line, its extreme-value levels marked
  hazplot.py sources DIR/sources.csv --site 37 --years 50 [--zero-variability] -o sources.png
      a site's source shares at an extreme-value level in per cent, largest first (the side
      with sigma unless --zero-variability)

Each grid site's cell is taken from DIR/cells.geojson when the export folder has it; otherwise
it is the quadrilateral of the turned frame's corners half an increment around the site, from
the frame on the map's metadata line, and squares where an older map has no frame (the legend
says so). The units are those of the metadata line (--units sets them); a site with no hazard
gives a message and no picture (exit status 1).

Run it with /usr/bin/python3, the interpreter Debian's python3-matplotlib serves.
"""

import argparse
import csv
import itertools
import json
import math
import os
import re
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.collections import LineCollection, PolyCollection  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402
from matplotlib.patches import Patch  # noqa: E402

SIZE = (10.0, 5.0)  # inches; at DPI the files are 1000 x 500 pixels
DPI = 100
SIDES = (("", "zero attenuation variability"), ("_sigma", "variability in attenuation, sigma={}"))


def fail(message):
    sys.exit(f"hazplot: {message}")


def read_export(path):
    """The metadata (key -> text) and the rows (dicts of column -> text) of an export CSV."""
    try:
        f = open(path, newline="")
    except OSError as e:
        fail(f"{path}: {e.strerror}")
    with f:
        first = f.readline()
        if not first.startswith("# hazbox"):
            fail(f"{path}: not a hazbox export file (no '# hazbox' first line)")
        meta = {}
        for key, quoted, plain in re.findall(r'(\w+)=(?:"((?:[^"]|"")*)"|([^,]*))', first):
            meta[key] = quoted.replace('""', '"') if quoted else plain
        return meta, list(csv.DictReader(f))


def units(args, meta):
    return args.units or meta.get("units") or "table units"


def return_period(meta, years):
    """T / (-ln prob) of an exposure time: the metadata's rp_Tyr, else worked out."""
    if f"rp_{years}yr" in meta:
        return float(meta[f"rp_{years}yr"])
    return years / -math.log(float(meta["prob"]))


def level_title(meta, years, rp, unit):
    """'10% probability of exceedance in 50 years (475-year return period), g'."""
    prob = float(meta.get("prob", "nan"))
    return (f"ground motion with {100.0 * (1.0 - prob):.3g}% probability of exceedance in "
            f"{years:.4g} years ({rp:.0f}-year return period), {unit}")


def heading(meta, what):
    title = meta.get("title", "")
    return f"{what}\n{title}" if title else what


# --- The turned frame of the grid's cells ---


def frame_of(meta):
    """rot (3 x 3), xul, yul, dlon, delta from a map's metadata line, or None."""
    try:
        r = [float(v) for v in meta["rot"].split()]
        return ([r[0:3], r[3:6], r[6:9]], float(meta["xul"]), float(meta["yul"]),
                float(meta["dlon"]), float(meta["delta"]))
    except (KeyError, ValueError, IndexError):
        return None


def to_new(rot, lon, lat):
    lo, la = math.radians(lon), math.radians(lat)
    g = (math.cos(la) * math.cos(lo), math.cos(la) * math.sin(lo), math.sin(la))
    v = [sum(rot[i][k] * g[k] for k in range(3)) for i in range(3)]
    return math.atan2(v[1], v[0]), math.asin(max(-1.0, min(1.0, v[2])))


def to_geographic(rot, x, y):
    v = (math.cos(y) * math.cos(x), math.cos(y) * math.sin(x), math.sin(y))
    g = [sum(rot[k][i] * v[k] for k in range(3)) for i in range(3)]  # the transpose: back
    return math.degrees(math.atan2(g[1], g[0])), math.degrees(math.asin(max(-1.0, min(1.0, g[2]))))


def computed_cells(rows, frame):
    """Site -> its cell, for the sites at a node of the grid; the others are line sites."""
    rot, xul, yul, dlon, delta = frame
    cells = {}
    for r in rows:
        x, y = to_new(rot, float(r["lon"]), float(r["lat"]))
        j, i = (xul - x) / dlon, (yul - y) / delta
        if abs(j - round(j)) > 0.01 or abs(i - round(i)) > 0.01:
            continue
        # From the node itself, so that neighbours share their corners exactly.
        x, y = xul - round(j) * dlon, yul - round(i) * delta
        cells[r["site"]] = [[to_geographic(rot, x + sx * dlon / 2, y + sy * delta / 2)
                             for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1))]]
    return cells


def geojson_cells(path):
    """Site -> its polygons, from cells.geojson."""
    with open(path) as f:
        features = json.load(f)["features"]
    cells = {}
    for feat in features:
        g = feat["geometry"]
        polygons = [g["coordinates"]] if g["type"] == "Polygon" else g["coordinates"]
        cells[str(feat["properties"]["site"])] = [p[0] for p in polygons]
    return cells


def square_cells(rows):
    """Squares around the sites, a third of the nearest neighbour's distance wide."""
    points = [(float(r["lon"]), float(r["lat"])) for r in rows]
    near = min((math.dist(a, b) for a in points for b in points if a != b), default=0.1)
    h = near / 2
    return {r["site"]: [[(x - h, y - h), (x + h, y - h), (x + h, y + h), (x - h, y + h)]]
            for r, (x, y) in zip(rows, points)}


def west_positive(meta):
    return meta.get("longitude") == "west-positive"


def cells_for(path, meta, rows):
    """The cells, longitudes east-positive as GeoJSON has them, and how they were found, for
    the legend. `rows` hold the map's own longitudes (negated for a west-positive deck)."""
    folder = os.path.dirname(os.path.abspath(path))
    cells_file = os.path.join(folder, "cells.geojson")
    if os.path.exists(cells_file):
        return geojson_cells(cells_file), "grid cells"
    frame = frame_of(meta)
    flip = -1.0 if west_positive(meta) else 1.0
    if frame is not None:
        cells = computed_cells(rows, frame)
        return ({s: [[(flip * x, y) for x, y in ring] for ring in c] for s, c in cells.items()},
                "grid cells")
    east = [dict(r, lon=str(flip * float(r["lon"]))) for r in rows]
    return square_cells(east), "sites, drawn as squares (no frame in the map)"


def source_shapes(path):
    """Area rings and fault traces of sources.geojson beside the map, or none."""
    shapes = os.path.join(os.path.dirname(os.path.abspath(path)), "sources.geojson")
    areas, faults = [], []
    if not os.path.exists(shapes):
        return areas, faults
    with open(shapes) as f:
        for feat in json.load(f)["features"]:
            g = feat["geometry"]
            if g["type"] == "MultiPolygon":
                areas += [p[0] for p in g["coordinates"]]
            elif g["type"] == "MultiLineString":
                faults += g["coordinates"]
    return areas, faults


# --- map ---


def map_column(args, meta, rows):
    """The column of the chosen level and its exposure time and return period."""
    names = rows[0].keys() if rows else []
    if args.return_period is not None:
        for n in names:
            if n.startswith("gm_rp") and not n.endswith("_sigma"):
                if math.isclose(float(n[5:]), args.return_period, rel_tol=1e-6):
                    rp = float(n[5:])
                    return n, rp * -math.log(float(meta["prob"])), rp
        fail(f"{args.file}: no column gm_rp{args.return_period:g} (run hazbox with "
             f"--return-periods {args.return_period:g})")
    col = f"gm_{args.years}yr"
    if col not in names:
        fail(f"{args.file}: no sites, or no column {col}")
    return col, args.years, return_period(meta, args.years)


def draw_sources(ax, areas, faults):
    if areas:
        ax.add_collection(PolyCollection(areas, facecolors="none", edgecolors="black",
                                         linewidths=0.8, linestyles="--"))
    if faults:
        ax.add_collection(LineCollection(faults, colors="red", linewidths=1.6))


def plot_map(args):
    meta, rows = read_export(args.file)
    col, years, rp = map_column(args, meta, rows)
    cells, cell_label = cells_for(args.file, meta, rows)
    areas, faults = source_shapes(args.file)
    unit = units(args, meta)
    values = {side: [float(r[col + side]) for r in rows] for side, _ in SIDES}
    top = max(max(v) for v in values.values()) or 1.0
    norm = matplotlib.colors.Normalize(vmin=0.0, vmax=top)
    cmap = matplotlib.colormaps["viridis"]
    flip = -1.0 if west_positive(meta) else 1.0  # drawn east-positive, as the GeoJSON files are
    lon = [flip * float(r["lon"]) for r in rows]
    lat = [float(r["lat"]) for r in rows]
    fig, axes = plt.subplots(1, 2, figsize=SIZE, dpi=DPI, constrained_layout=True)
    # Equal area near the region: a degree of longitude is cos(lat) of a degree of latitude.
    aspect = 1.0 / max(math.cos(math.radians(sum(lat) / len(lat))), 0.01)
    line_sites = [k for k, r in enumerate(rows) if r["site"] not in cells]
    for ax, (side, label) in zip(axes, SIDES):
        v = values[side]
        polys, colours = [], []
        for r, value in zip(rows, v):
            for ring in cells.get(r["site"], []):
                polys.append(ring)
                colours.append(cmap(norm(value)))
        ax.add_collection(PolyCollection(polys, facecolors=colours, edgecolors="face",
                                         linewidths=0.3))
        draw_sources(ax, areas, faults)
        if line_sites:
            ax.scatter([lon[k] for k in line_sites], [lat[k] for k in line_sites],
                       c=[v[k] for k in line_sites], cmap=cmap, norm=norm, s=45, marker="o",
                       edgecolors="black", linewidths=0.8, zorder=3)
        every = [p for ring in polys for p in ring] + list(zip(lon, lat))
        every += [tuple(p) for ring in areas for p in ring] + [tuple(p) for f in faults for p in f]
        xs, ys = [p[0] for p in every], [p[1] for p in every]
        pad = 0.03 * max(max(xs) - min(xs), max(ys) - min(ys), 0.01)
        ax.set_xlim(min(xs) - pad, max(xs) + pad)
        ax.set_ylim(min(ys) - pad, max(ys) + pad)
        ax.set_aspect(aspect)
        ax.set_title(label.format(meta.get("sigma", "?")), fontsize=10)
        ax.set_xlabel("longitude (degrees east)")
        ax.set_ylabel("latitude (degrees north)")
    handles = [Patch(facecolor=cmap(0.6), label=cell_label)] if cells else []
    if line_sites:
        handles.append(Line2D([], [], marker="o", linestyle="", markerfacecolor=cmap(0.6),
                              markeredgecolor="black", label="line sites"))
    if areas:
        handles.append(Patch(facecolor="none", edgecolor="black", linestyle="--",
                             label="area sources"))
    if faults:
        handles.append(Line2D([], [], color="red", linewidth=1.6, label="faults"))
    axes[0].legend(handles=handles, fontsize=8, loc="best")
    bar = fig.colorbar(matplotlib.cm.ScalarMappable(norm=norm, cmap=cmap), ax=list(axes),
                       shrink=0.8)
    bar.set_label(f"ground motion ({unit})")
    fig.suptitle(heading(meta, level_title(meta, years, rp, unit)), fontsize=11)
    fig.savefig(args.output)


# --- curve ---


def curve_points(row, prefix):
    """(level, rate) of one side, in order of level."""
    points = []
    for c, v in row.items():
        if c.startswith(prefix) and not (prefix == "exc_" and c.startswith("exc_sigma_")):
            points.append((float(c[len(prefix):]), float(v)))
    return sorted(points)


def useful_range(rates, line_rates):
    """The rate axis, in whole decades: from a decade below the lowest exposure time's rate (or
    the lowest rate, when that is higher) to above the highest rate; the far tails of the
    spreading (1e-12 and less) say nothing a reader needs."""
    low = min(line_rates) / 10.0 if line_rates else min(rates)
    return (10.0 ** math.floor(math.log10(max(low, min(rates)))),
            10.0 ** math.ceil(math.log10(max(rates) * 1.5)))


def block_levels(path, meta, row, last_block):
    """gm_Tyr of each exposure time at the site, from the map of the row's block, or none."""
    folder = os.path.dirname(os.path.abspath(path))
    name = "map.csv" if row["block"] == last_block else f"map_block{row['block']}.csv"
    if not os.path.exists(os.path.join(folder, name)):
        return {}
    _, rows = read_export(os.path.join(folder, name))
    return next((r for r in rows if r["site"] == row["site"]), {})


def plot_curve(args):
    meta, rows = read_export(args.file)
    mine = [r for r in rows if r["site"] == str(args.site)]
    last_block = rows[-1]["block"] if rows else None
    if args.block is not None:
        mine = [r for r in mine if r["block"] == str(args.block)]
    if not mine:
        fail(f"{args.file}: no row for site {args.site}"
             + (f" in block {args.block}" if args.block is not None else ""))
    row = mine[-1]
    sides = [(curve_points(row, "exc" + s + "_"), lab) for s, lab in SIDES]
    if not any(rate > 0.0 for points, _ in sides for _, rate in points):
        fail(f"site {args.site} has no hazard in block {row['block']}: no events reached it "
             "(nothing to plot)")
    unit = units(args, meta)
    exposures = sorted({int(k[3:-2]) for k in meta if re.fullmatch(r"rp_\d+yr", k)})
    lines = [(t, return_period(meta, t)) for t in exposures]
    positive = [rate for points, _ in sides for _, rate in points if rate > 0.0]
    ymin, ymax = useful_range(positive, [1.0 / rp for _, rp in lines])
    fig, ax = plt.subplots(figsize=SIZE, dpi=DPI, constrained_layout=True)
    colours = ("tab:blue", "tab:orange")
    reach = []
    for (points, label), colour in zip(sides, colours):
        shown = [(g, r) for g, r in points if r >= ymin]
        if shown:
            ax.plot(*zip(*shown), marker=".", color=colour,
                    label=label.format(meta.get("sigma", "?")))
            reach.append(shown[-1][0])
    levels = block_levels(args.file, meta, row, last_block)
    for (t, rp), style in zip(lines, itertools.cycle(("--", ":", "-.", (0, (1, 3))))):
        rate = 1.0 / rp
        ax.axhline(rate, color="grey", linewidth=0.9, linestyle=style,
                   label=f"{t} years: rate {rate:.3g} ({rp:.0f}-year return period)")
        for (side, _), colour in zip(SIDES, colours):
            gm = float(levels.get(f"gm_{t}yr{side}", "0") or 0)
            if gm > 0.0:
                ax.plot([gm], [rate], marker="D", color=colour, markeredgecolor="black",
                        linestyle="")
                ax.annotate(f"{gm:.3g}", (gm, rate), textcoords="offset points",
                            xytext=(5, 4), fontsize=8)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_ylim(ymin, ymax)
    first = min(g for points, _ in sides for g, _ in points)
    ax.set_xlim(first * 0.9, max(reach) * 1.2)
    ax.set_xlabel(f"ground motion ({unit})")
    ax.set_ylabel("yearly rate of exceedance")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8, loc="lower left")
    ax.set_title(heading(meta, f"hazard curve, site {row['site']} "
                               f"({float(row['lon']):.3f} E, {float(row['lat']):.3f} N), "
                               f"block {row['block']}: after source {row['source']} {row['name']}; "
                               f"diamonds: the extreme-value levels (prob {meta.get('prob')})"),
                 fontsize=10)
    fig.savefig(args.output)


# --- sources ---


def plot_sources(args):
    meta, rows = read_export(args.file)
    side = "" if args.zero_variability else "_sigma"
    col = f"share_{args.years}yr{side}"
    mine = [r for r in rows if r["site"] == str(args.site)]
    if not mine or col not in mine[0]:
        fail(f"{args.file}: no row for site {args.site}, or no column {col}")
    level = float(mine[0][col.replace("share_", "gm_")])
    if level <= 0.0 or not any(r[col] for r in mine):
        fail(f"site {args.site} has no hazard at the {args.years}-year level: no source has a "
             "share (nothing to plot)")
    shares = sorted(((float(r[col]) if r[col] else 0.0, r["name"] or f"source {r['source']}")
                     for r in mine), key=lambda s: s[0])
    unit = units(args, meta)
    fig, ax = plt.subplots(figsize=SIZE, dpi=DPI, constrained_layout=True)
    percent = [100.0 * s for s, _ in shares]
    bars = ax.barh([n for _, n in shares], percent, color="tab:blue")
    ax.bar_label(bars, labels=[f"{p:.1f}%" for p in percent], padding=3, fontsize=9)
    ax.set_xlim(0.0, 110.0)
    ax.set_xlabel("share of the site's yearly rate of exceeding the level (%)")
    label = SIDES[1][1].format(meta.get("sigma")) if side else SIDES[0][1]
    rp = return_period(meta, args.years)
    ax.set_title(heading(meta, f"sources at site {args.site}, {label}\nlevel {level:.3f} {unit}: "
                               f"{100.0 * (1.0 - float(meta['prob'])):.3g}% probability of "
                               f"exceedance in {args.years} years ({rp:.0f}-year return period)"),
                 fontsize=10)
    fig.savefig(args.output)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = p.add_subparsers(dest="command", required=True)
    m = sub.add_parser("map", help="extreme-value levels of map.csv")
    m.add_argument("file")
    which = m.add_mutually_exclusive_group(required=True)
    which.add_argument("--years", type=int, help="exposure time of the deck")
    which.add_argument("--return-period", type=float,
                       help="return period of the run's --return-periods (years)")
    c = sub.add_parser("curve", help="a site's hazard curve from curves.csv")
    c.add_argument("file")
    c.add_argument("--site", type=int, required=True)
    c.add_argument("--block", type=int, help="report block (default: the last)")
    s = sub.add_parser("sources", help="a site's source shares from sources.csv")
    s.add_argument("file")
    s.add_argument("--site", type=int, required=True)
    s.add_argument("--years", type=int, required=True)
    s.add_argument("--zero-variability", action="store_true",
                   help="the side without attenuation variability (default: with sigma)")
    s.add_argument("--sigma", action="store_true", help="the side with sigma (the default)")
    for q in (m, c, s):
        q.add_argument("-o", "--output", required=True, help="PNG file to write")
        q.add_argument("--units", help="units of the ground motions (default: the metadata's)")
    args = p.parse_args()
    {"map": plot_map, "curve": plot_curve, "sources": plot_sources}[args.command](args)


if __name__ == "__main__":
    main()

"""tools/hazplot.py: each plot of a golden export is a PNG of 1000 x 500 pixels, not of one colour,
with coloured data on it (axes and text alone are grey); the grid cells computed from a map's
frame tile the grid around their sites; a cells.geojson beside the map is taken instead; the
rate axis keeps to the useful range; a site with no hazard gives a message, not a picture.

Run by ctest with /usr/bin/python3; exits 77 (skipped) where matplotlib is missing.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import types

try:
    import matplotlib.image
except ImportError:
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "hazplot.py")
EXPORT = os.path.join(HERE, "..", "export", "runs", "area_two")

PLOTS = [
    ("map", ["map", os.path.join(EXPORT, "map.csv"), "--years", "475"]),
    ("faults map", ["map", os.path.join(HERE, "..", "export", "runs", "fault_mixed", "map.csv"),
                    "--years", "50", "--units", "g"]),
    ("curve", ["curve", os.path.join(EXPORT, "curves.csv"), "--site", "5", "--block", "1"]),
    ("sources", ["sources", os.path.join(EXPORT, "sources.csv"), "--site", "5", "--years", "50",
                 "--sigma"]),
]


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG file"
    assert head[12:16] == b"IHDR", f"{path}: no IHDR chunk first"
    return struct.unpack(">II", head[16:24])


def load_tool():
    """The plotting script as a module of its own, without running its command line."""
    tool = types.ModuleType("hazplot")
    tool.__file__ = TOOL
    with open(TOOL, encoding="utf-8") as f:
        exec(compile(f.read(), TOOL, "exec"), tool.__dict__)
    return tool


def check_cells(tool):
    """Failures of the cells: each grid site of area_two (a 2 x 3 window) in the middle of its
    quadrilateral, neighbours sharing corners; the line sites of lines_only get none; a
    cells.geojson in the folder wins."""
    failures = []
    meta, rows = tool.read_export(os.path.join(EXPORT, "map.csv"))
    cells = tool.computed_cells(rows, tool.frame_of(meta))
    if sorted(cells, key=int) != [r["site"] for r in rows]:
        failures.append(f"cells of sites {sorted(cells)}, not of all six")
    for r in rows:
        ring = cells.get(r["site"], [[(0, 0)] * 4])[0]
        lon = sum(p[0] for p in ring) / 4
        lat = sum(p[1] for p in ring) / 4
        if abs(lon - float(r["lon"])) > 1e-3 or abs(lat - float(r["lat"])) > 1e-3:
            failures.append(f"site {r['site']}: cell about {lon:.4f}, {lat:.4f}")
    corners = {}
    for ring in (c[0] for c in cells.values()):
        for p in ring:
            key = (round(p[0], 5), round(p[1], 5))
            corners[key] = corners.get(key, 0) + 1
    # 2 x 3 cells: 12 corners, the two inner ones shared by four cells, six by two.
    if len(corners) != 12 or sorted(corners.values()).count(4) != 2:
        failures.append(f"cells do not tile: {sorted(corners.values())}")
    meta, rows = tool.read_export(os.path.join(HERE, "..", "export", "runs", "lines_only",
                                               "map.csv"))
    if tool.computed_cells(rows, tool.frame_of(meta)):
        failures.append("line sites were given cells")
    with tempfile.TemporaryDirectory() as d:
        shutil.copy(os.path.join(EXPORT, "map.csv"), d)
        square = [[13.0, 42.0], [13.1, 42.0], [13.1, 42.1], [13.0, 42.0]]
        with open(os.path.join(d, "cells.geojson"), "w") as f:
            json.dump({"type": "FeatureCollection", "features": [
                {"type": "Feature", "geometry": {"type": "Polygon", "coordinates": [square]},
                 "properties": {"site": 1}}]}, f)
        meta, rows = tool.read_export(os.path.join(d, "map.csv"))
        taken, _ = tool.cells_for(os.path.join(d, "map.csv"), meta, rows)
        if taken != {"1": [square]}:
            failures.append(f"cells.geojson not taken: {taken}")
    ymin, ymax = tool.useful_range([0.3, 1e-3, 1e-12], [0.0021, 0.00022])
    if (ymin, ymax) != (1e-5, 1.0):
        failures.append(f"rate axis {ymin} to {ymax}, not 1e-5 to 1")
    return failures


def zeroed(name, out, site_field, first_value, group):
    """A copy of the golden export file `name` in `out` whose first data row's site has all
    its values zero (groups of `group` fields: "0", then empty ones)."""
    with open(os.path.join(EXPORT, name)) as f:
        lines = f.read().splitlines()
    site = lines[2].split(",")[site_field]
    for k in range(2, len(lines)):
        fields = lines[k].split(",")
        if fields[site_field] == site:
            values = (["0"] + [""] * (group - 1)) * ((len(fields) - first_value) // group)
            lines[k] = ",".join(fields[:first_value] + values)
    path = os.path.join(out, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path, site


def no_hazard_messages(out):
    """Failures of the curve and shares of a site with no hazard: a message, exit 1, no file."""
    failures = []
    curves, site = zeroed("curves.csv", out, 3, 6, 1)
    sources, _ = zeroed("sources.csv", out, 0, 5, 3)
    for args in (["curve", curves, "--site", site, "--block", "1"],
                 ["sources", sources, "--site", site, "--years", "50"]):
        png = os.path.join(out, "none.png")
        run = subprocess.run([sys.executable, TOOL, *args, "-o", png], capture_output=True,
                             text=True)
        if run.returncode != 1 or "has no hazard" not in run.stderr or os.path.exists(png):
            failures.append(f"{args[0]} of a site with no hazard: exit {run.returncode}: "
                            f"{run.stderr}")
    return failures


def main():
    failures = 0
    tool = load_tool()
    for f in check_cells(tool):
        print(f)
        failures += 1
    with tempfile.TemporaryDirectory() as out:
        for name, args in PLOTS:
            png = os.path.join(out, name + ".png")
            run = subprocess.run([sys.executable, TOOL, *args, "-o", png], capture_output=True,
                                 text=True)
            if run.returncode != 0:
                print(f"{name}: exit {run.returncode}: {run.stderr}")
                failures += 1
                continue
            size = png_size(png)
            pixels = matplotlib.image.imread(png)
            sample = [p[:3] for row in pixels[::5, ::5] for p in row]
            colours = len({tuple(p) for p in sample})
            coloured = sum(1 for p in sample if max(p) - min(p) > 0.2) / len(sample)
            print(f"{name}: {size[0]} x {size[1]}, {colours} colours in a sample, "
                  f"{coloured:.1%} coloured")
            if size != (1000, 500) or colours < 3 or coloured < 0.005:
                failures += 1
        # An unknown site is an error that names it, not an empty picture.
        run = subprocess.run([sys.executable, TOOL, "curve", os.path.join(EXPORT, "curves.csv"),
                              "--site", "99", "-o", os.path.join(out, "none.png")],
                             capture_output=True, text=True)
        if run.returncode == 0 or "no row for site 99" not in run.stderr:
            print(f"unknown site: exit {run.returncode}: {run.stderr}")
            failures += 1
        for f in no_hazard_messages(out):
            print(f)
            failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

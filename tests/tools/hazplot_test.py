"""tools/hazplot.py: each plot of a golden export is a PNG of 1000 x 500 pixels, not of one colour,
with coloured data on it (axes and text alone are grey).

Run by ctest with /usr/bin/python3; exits 77 (skipped) where matplotlib is missing.
"""

import os
import struct
import subprocess
import sys
import tempfile

try:
    import matplotlib.image
except ImportError:
    sys.exit(77)

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "hazplot.py")
EXPORT = os.path.join(HERE, "..", "export", "runs", "area_two")

PLOTS = [
    ("map", ["map", os.path.join(EXPORT, "map.csv"), "--years", "475"]),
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


def main():
    failures = 0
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
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

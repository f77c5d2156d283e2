"""The export CSVs (curves.csv, map.csv, sources.csv, map_blockN.csv, aux02.csv, aux03.csv):
one metadata line, a header row, data rows."""

import csv
import re

import numpy as np

# Integer columns; "name" is text; every other column is a single-precision number, empty
# where the export leaves it empty (NaN here).
_INTEGER = {"block", "source", "site", "record"}
_TEXT = {"name"}


def _value(text):
    if re.fullmatch(r"[+-]?\d+", text):
        return int(text)
    try:
        return float(text)
    except ValueError:
        return text


def parse_metadata(line):
    """The metadata line ("# hazbox VERSION, key=value, ...") as a dict: "version", then each
    key; quoted texts unquoted (doubled quotes, \\xNN escapes), numbers as int or float."""
    line = line.rstrip("\r\n")
    m = re.match(r"# hazbox (\S+?)(?:, |$)", line)
    if not m:
        raise ValueError(f"not a hazbox metadata line: {line[:60]!r}")
    meta = {"version": m.group(1)}
    at = m.end()
    while at < len(line):
        eq = line.index("=", at)
        key = line[at:eq]
        at = eq + 1
        if line.startswith('"', at):
            text, at = [], at + 1
            while True:
                c = line[at]
                if c == '"':
                    if line.startswith('"', at + 1):
                        text.append('"')
                        at += 2
                        continue
                    at += 1
                    break
                if c == "\\" and re.match(r"x[0-9A-F]{2}", line[at + 1:at + 4]):
                    text.append(chr(int(line[at + 2:at + 4], 16)))
                    at += 4
                    continue
                text.append(c)
                at += 1
            meta[key] = "".join(text)
        else:
            end = line.find(", ", at)
            end = len(line) if end < 0 else end
            meta[key] = _value(line[at:end])
            at = end
        if line.startswith(", ", at):
            at += 2
    return meta


def read_export_csv(path, frame=False):
    """An export CSV as (metadata dict, columns): columns maps each header name to a numpy
    array (int32 for block, source, site and record; float32 for the numbers, NaN where
    empty; str for name), in file order. With frame=True and pandas installed, the columns come
    as a pandas DataFrame instead."""
    with open(path, newline="", encoding="utf-8") as f:
        meta = parse_metadata(f.readline())
        rows = list(csv.reader(f))
    if not rows:
        raise ValueError(f"{path}: no header row")
    header, data = rows[0], rows[1:]
    for n, r in enumerate(data, 3):
        if len(r) != len(header):
            raise ValueError(f"{path}: line {n}: {len(r)} fields, the header {len(header)}")
    columns = {}
    for i, name in enumerate(header):
        cells = [r[i] for r in data]
        if name in _TEXT:
            columns[name] = np.array(cells, dtype=str)
        elif name in _INTEGER:
            columns[name] = np.array([int(c) for c in cells], dtype=np.int32)
        else:
            columns[name] = np.array([float(c) if c else np.nan for c in cells], dtype=np.float32)
    if frame:
        import pandas  # only where asked for

        return meta, pandas.DataFrame(columns)
    return meta, columns

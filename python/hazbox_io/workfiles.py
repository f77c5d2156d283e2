"""Aux file 02 (the run record, then blocks of site records) and aux file 03 (55 bins a site)."""

import numpy as np

from .records import RecordError, read_records, write_records

BINS = 55


def read_aux03(path):
    """Aux file 03 as a float32 array of (sites, 55): yearly counts of bins 1..55 of each site,
    row r holding site r + 1."""
    records = read_records(path)
    for n, r in enumerate(records, 1):
        if len(r) != 4 * BINS:
            raise RecordError(f"{path}: record {n}: {len(r)} bytes where a site record has {4 * BINS}")
    if not records:
        return np.zeros((0, BINS), dtype=np.float32)
    return np.frombuffer(b"".join(records), dtype="<f4").reshape(-1, BINS).astype(np.float32)


def write_aux03(path, bins):
    """Writes a (sites, 55) array as aux file 03."""
    a = np.asarray(bins, dtype="<f4")
    if a.ndim != 2 or a.shape[1] != BINS:
        raise ValueError(f"aux file 03 holds 55 bins a site, not an array of shape {a.shape}")
    write_records(path, [row.tobytes() for row in a])


def _run_record(path, r):
    if len(r) < 24:
        raise RecordError(f"{path}: record 1: {len(r)} bytes, too short for the run record")
    irow1, irow2, icol1, icol2, npts, nexp = np.frombuffer(r[:24], dtype="<i4").tolist()
    if nexp < 0 or len(r) != 32 + 4 * nexp:
        raise RecordError(f"{path}: record 1: {len(r)} bytes where a run record of {nexp} exposure times has {32 + 4 * nexp}")
    iexp = np.frombuffer(r[24:24 + 4 * nexp], dtype="<i4").tolist()
    prob, sigma = np.frombuffer(r[24 + 4 * nexp:], dtype="<f4").tolist()
    return {"irow1": irow1, "irow2": irow2, "icol1": icol1, "icol2": icol2, "npts": npts,
            "nexp": nexp, "iexp": iexp, "prob": np.float32(prob), "sigma": np.float32(sigma)}


def sites_per_block(run):
    """Site records a report block writes: the window's grid sites and the line sites."""
    grid = run["irow1"] != 0 and run["icol1"] != 0
    rows = run["irow2"] - run["irow1"] + 1
    cols = run["icol2"] - run["icol1"] + 1
    return (rows * cols if grid else 0) + run["npts"]


def read_aux02(path):
    """Aux file 02 as {"run": the run record as a dict, "blocks": [float32 array of (sites,
    2 + 2 nexp) per block]}: lon, lat, the level of each exposure time without variability,
    then with it. A last block that the run left short is kept as it is."""
    records = read_records(path)
    if not records:
        raise RecordError(f"{path}: no run record")
    run = _run_record(path, records[0])
    width = 2 + 2 * run["nexp"]
    for n, r in enumerate(records[1:], 2):
        if len(r) != 4 * width:
            raise RecordError(f"{path}: record {n}: {len(r)} bytes where a site record has {4 * width}")
    per = sites_per_block(run)
    sites = records[1:]
    blocks = []
    for at in range(0, len(sites), per if per > 0 else 1):
        chunk = sites[at:at + per] if per > 0 else sites[at:at + 1]
        blocks.append(np.frombuffer(b"".join(chunk), dtype="<f4").reshape(-1, width).astype(np.float32))
    return {"run": run, "blocks": blocks}


def write_aux02(path, aux02):
    """Writes what read_aux02 returns back as aux file 02, byte for byte."""
    run = aux02["run"]
    head = np.array([run["irow1"], run["irow2"], run["icol1"], run["icol2"], run["npts"],
                     len(run["iexp"])] + list(run["iexp"]), dtype="<i4").tobytes()
    head += np.array([run["prob"], run["sigma"]], dtype="<f4").tobytes()
    records = [head]
    for block in aux02["blocks"]:
        records += [row.tobytes() for row in np.asarray(block, dtype="<f4")]
    write_records(path, records)

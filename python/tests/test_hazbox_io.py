"""hazbox_io against the golden work files, the exports of the golden runs, the Fortran
oracle's bit patterns of the frame and a Fortran-written aux file 03."""

import glob
import os
import shutil
import struct
import subprocess
import sys

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "..", "tests")
sys.path.insert(0, os.path.join(HERE, ".."))

import hazbox_io as hio  # noqa: E402
from hazbox_io.records import RecordError  # noqa: E402


def golden(kind):
    return sorted(p for p in glob.glob(os.path.join(TESTS, "golden", "*", kind))
                  if os.path.getsize(p) > 0)


@pytest.mark.parametrize("path", golden("aux02") + golden("aux03"),
                         ids=lambda p: os.path.relpath(p, TESTS))
def test_golden_work_files_round_trip(path, tmp_path):
    copy = tmp_path / "copy"
    if path.endswith("aux02"):
        hio.write_aux02(copy, hio.read_aux02(path))
    else:
        hio.write_aux03(copy, hio.read_aux03(path))
    assert copy.read_bytes() == open(path, "rb").read()


@pytest.mark.parametrize("name", ["area_split", "area_two", "continued"])
def test_work_files_read_as_the_exports_show_them(name):
    """What hazbox-export made of a golden run's work files, value for value."""
    meta, csv02 = hio.read_export_csv(os.path.join(TESTS, "export", "work_files", name, "aux02.csv"))
    aux02 = hio.read_aux02(os.path.join(TESTS, "golden", name, "aux02"))
    run = aux02["run"]
    for key in ("irow1", "irow2", "icol1", "icol2", "npts"):
        assert meta[key] == run[key]
    assert np.float32(meta["prob"]) == run["prob"] and np.float32(meta["sigma"]) == run["sigma"]
    rows = np.concatenate(aux02["blocks"]) if aux02["blocks"] else np.zeros((0, 2 + 2 * run["nexp"]))
    assert len(rows) == len(csv02["lon"])
    columns = [c for c in csv02 if c not in ("block", "record")]
    for i, c in enumerate(columns):
        np.testing.assert_array_equal(rows[:, i], csv02[c])
    for b, block in enumerate(aux02["blocks"], 1):
        assert (csv02["block"] == b).sum() == len(block)

    _, csv03 = hio.read_export_csv(os.path.join(TESTS, "export", "work_files", name, "aux03.csv"))
    bins = hio.read_aux03(os.path.join(TESTS, "golden", name, "aux03"))
    np.testing.assert_array_equal(csv03["site"], np.arange(1, len(bins) + 1))
    for k in range(55):
        np.testing.assert_array_equal(bins[:, k], csv03[f"bin_{k + 1}"])


@pytest.mark.parametrize("data, fault", [
    (struct.pack("<i", 8) + b"1234", "runs past the end"),
    (struct.pack("<i", 4) + b"1234" + struct.pack("<i", 5), "4 at its start, 5 at its end"),
    (b"\x04\x00", "cut inside its length field"),
])
def test_bad_framing_names_the_record(tmp_path, data, fault):
    p = tmp_path / "bad"
    p.write_bytes(data)
    with pytest.raises(RecordError, match="record 1: .*" + fault):
        hio.read_aux03(p)


def test_a_record_of_the_wrong_size_is_refused(tmp_path):
    p = tmp_path / "aux03"
    hio.write_records(p, [b"\0" * 220, b"\0" * 216])
    with pytest.raises(RecordError, match="record 2: 216 bytes"):
        hio.read_aux03(p)


@pytest.fixture
def fortran_aux03(tmp_path):
    if shutil.which("gfortran") is None:
        pytest.skip("gfortran is not on this machine")
    exe = tmp_path / "write03"
    subprocess.run(["gfortran", "-O0", "-J", str(tmp_path), "-o", str(exe),
                    os.path.join(TESTS, "driver", "fortran", "write03.f90")], check=True)
    path = tmp_path / "aux03"
    subprocess.run([str(exe), str(path), "3"], check=True)
    return path


def test_aux03_written_by_a_fortran_program(fortran_aux03, tmp_path):
    bins = hio.read_aux03(fortran_aux03)
    r = np.arange(1, 4, dtype=np.float32)[:, None]
    k = np.arange(1, 56, dtype=np.float32)[None, :]
    np.testing.assert_array_equal(bins, r / np.float32(1000.0) + k / np.float32(100000.0))
    hio.write_aux03(tmp_path / "back", bins)
    assert (tmp_path / "back").read_bytes() == fortran_aux03.read_bytes()


# --- export CSVs ---

@pytest.mark.parametrize("line, want", [
    ('# hazbox 1.0.0, title="A ""quoted"" title, with a comma", prob=0.9, sigma=0.6, scale=1, '
     'deck="in.deck", longitude=east-positive, block=3',
     {"version": "1.0.0", "title": 'A "quoted" title, with a comma', "prob": 0.9, "sigma": 0.6,
      "scale": 1, "deck": "in.deck", "longitude": "east-positive", "block": 3}),
    ('# hazbox 1.0.0, title="tab\\x09and back\\x5Cslash", deck="d"',
     {"version": "1.0.0", "title": "tab\tand back\\slash", "deck": "d"}),
    ('# hazbox 1.0.0, aux03="aux03"', {"version": "1.0.0", "aux03": "aux03"}),
])
def test_metadata_lines(line, want):
    assert hio.parse_metadata(line) == want


def test_export_csvs_of_a_golden_run():
    runs = os.path.join(TESTS, "export", "runs", "area_lines")
    meta, curves = hio.read_export_csv(os.path.join(runs, "curves.csv"))
    assert meta["longitude"] == "east-positive" and meta["deck"] == "input.deck"
    # Site 1 after ARE1, as tests/export/README.md checks it against the report.
    first = (curves["block"] == 1) & (curves["site"] == 1)
    assert curves["exc_0.0200"][first][0] == np.float32(0.40337515)
    assert curves["name"].dtype.kind == "U"
    meta, m = hio.read_export_csv(os.path.join(runs, "map.csv"))
    assert meta["block"] == 1 and m["site"].dtype == np.int32
    # Rate and share are empty where the level is 0 (not reached): NaN, not 0.
    _, sources = hio.read_export_csv(os.path.join(TESTS, "export", "runs", "continued", "sources.csv"))
    unreached = sources["gm_50yr"] == 0
    assert unreached.any()
    assert np.isnan(sources["rate_50yr"][unreached]).all()
    assert np.isfinite(sources["rate_50yr"][~unreached]).all()


# --- the frame, bit for bit against the Fortran oracle (tests/frame/oracle) ---

ORACLE = [
    # lon1, lat1, lon2, lat2, lon3, lat3 (degrees, point 1 the new origin), rot and rotinv by
    # columns, TOEQR x of point 2, x and y of point 3, BACKW lon and lat of the oracle's site.
    ((-118.0, 34.0, -122.0, 37.5, -117.0, 33.0),
     (0xBEC7467B, 0xBEC85206, 0xBF557C6A, 0xBF3B6423, 0x3F2E5296, 0x3CB58640, 0x3F0F2744,
      0x3F1E7A99, 0xBF0D2A3B),
     (0xBEC7467B, 0xBF3B6423, 0x3F0F2744, 0xBEC85205, 0x3F2E5296, 0x3F1E7A99, 0xBF557C6A,
      0x3CB58640, 0xBF0D2A3B),
     (0x3DAA98D3, 0xBCBA19CB, 0x3A256E01), (0xC2EC662E, 0x4209D1A5)),
    ((179.5, -41.0, -178.0, -38.25, -179.9, -40.0),
     (0xBF4132C4, 0xBF09834C, 0xBEC0E128, 0x3BD7D004, 0xBF149256, 0x3F507840, 0xBF27F37C,
      0x3F1CB165, 0x3EE20F46),
     (0xBF4132C4, 0x3BD7D004, 0xBF27F37C, 0xBF09834C, 0xBF149256, 0x3F1CB165, 0xBEC0E128,
      0x3F507840, 0x3EE20F46),
     (0x3D6FF7B7, 0x3C9A3FB4, 0x3B71B1A4), (0xC333F735, 0xC222F54E)),
]


def bits(v):
    return int(np.float32(v).view(np.uint32))


def from_bits(b):
    return np.uint32(b).view(np.float32)


@pytest.mark.parametrize("case", ORACLE, ids=["west coast", "across 180"])
def test_frame_bit_for_bit(case):
    (lon1, lat1, lon2, lat2, lon3, lat3), rot, rotinv, toeqr, backw = case
    k = hio.frame.KRAD
    rot_m, rotinv_m = hio.frame.inieqr(np.float32(lon1) * k, np.float32(lat1) * k,
                                       np.float32(lon2) * k, np.float32(lat2) * k)
    assert [bits(v) for v in rot_m.T.ravel()] == list(rot)
    assert [bits(v) for v in rotinv_m.T.ravel()] == list(rotinv)
    f = hio.Frame.from_matrices(rot_m, rotinv_m)
    assert bits(f.to_turned(lon2, lat2)[0]) == toeqr[0]
    assert [bits(v) for v in f.to_turned(lon3, lat3)] == list(toeqr[1:])
    # The oracle's site: its sine/cosine table entries give x and y.
    x = np.arctan2(float(from_bits(0x3C0070B1)), float(from_bits(0x3F7FFDFC)))
    y = np.arctan2(float(from_bits(0xBB4D818F)), float(from_bits(0x3F7FFFAE)))
    sx, cx = hio.frame.sin(np.float32(x)), hio.frame.cos(np.float32(x))
    if (bits(sx), bits(cx)) != (0x3C0070B1, 0x3F7FFDFC):
        pytest.skip("no single-precision angle reproduces the oracle's table entries")
    assert [bits(v) for v in f.to_geographic(x, y)] == list(backw)


@pytest.mark.parametrize("value, want", [(45.30, 45.5), (-12.30, -12.5), (10.0, 10.0)])
def test_condec(value, want):
    assert hio.condec(value) == np.float32(want)


def test_grid_sites_placed_as_the_run_places_them():
    """Every grid site of a golden export's run, from the deck alone: its longitude and latitude
    bit for bit, and the cell that holds it."""
    for name in ("area_smooth", "area_two", "fault_cases"):
        g = hio.read_deck_grid(os.path.join(TESTS, "decks", name + ".deck"))
        _, m = hio.read_export_csv(os.path.join(TESTS, "export", "runs", name, "map.csv"))
        placed = 0
        for i in range(g.irow1 + g.nbord, g.irow2 - g.nbord + 1):
            for j in range(g.icol1 + g.nbord, g.icol2 - g.nbord + 1):
                s = g.site_number(i, j)
                at = np.flatnonzero(m["site"] == s)
                if len(at) == 0:
                    continue
                lon, lat = g.site_geographic(i, j)
                assert (bits(lon), bits(lat)) == (bits(m["lon"][at[0]]), bits(m["lat"][at[0]])), (name, s)
                assert g.cell_of(m["lon"][at[0]], m["lat"][at[0]]) == (i, j, s)
                placed += 1
        assert placed > 0, name


def test_equal_points_have_no_frame():
    with pytest.raises(ValueError, match="equal or antipodal"):
        hio.Frame(13.0, 41.0, 13.0, 41.0)

"""hazard.nc and cells.geojson as GIS tools read them: GDAL (gdalinfo, gdallocationinfo,
gdalwarp and its Python bindings), xarray with SciPy's netCDF reader, and plain JSON.

The deck tests/export/gis/tilted.deck has a grid turned well away from the meridians, a border
of four, three line sites and an area source. A deck and its west-positive twin (every
longitude negated) have mirror-image frames, whose grids start from opposite corners:
tests/export/gis/twin.deck is laid out so that both grids hold the same sites (its corners lie
on one meridian, symmetric about the new equator)."""

import csv
import json
import os
import shutil
import subprocess

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
DECK = os.path.join(HERE, "gis", "tilted.deck")
TWIN = os.path.join(HERE, "gis", "twin.deck")
DATELINE = os.path.join(HERE, "gis", "dateline.deck")
HAZBOX = os.environ.get("HAZBOX_EXE", "hazbox")
SPLIT = os.environ.get("HAZBOX_SPLIT_EXE", "hazbox-split")
MERGE = os.environ.get("HAZBOX_MERGE_EXE", "hazbox-merge")
FILL = np.float32(9.96920996838686905e36)
# The deck's window: 9 rows of 8 sites reported, numbered within 17 x 16 with the border;
# the line sites come after them.
NSITE = 17 * 16

gdal = pytest.importorskip("osgeo.gdal")
osr = pytest.importorskip("osgeo.osr")
xarray = pytest.importorskip("xarray")
gdal.UseExceptions()
if not all(shutil.which(t) for t in ("gdalinfo", "gdallocationinfo", "gdalwarp")):
    pytest.skip("GDAL's programs (gdal-bin) are not installed", allow_module_level=True)

# Deck lines whose first and third values are longitudes: orientation, corners, the site
# line's end points, the area source's section lines.
LONGITUDE_LINES = (5, 6, 10, 23, 24, 25)


def run(args, cwd):
    p = subprocess.run(args, cwd=cwd, capture_output=True, text=True)
    assert p.returncode == 0, (args, p.stdout, p.stderr)
    return p


def export(tmp, deck_text, *options):
    os.makedirs(tmp, exist_ok=True)
    with open(os.path.join(tmp, "in.deck"), "w") as f:
        f.write(deck_text)
    run([HAZBOX, "--export", "out", "--netcdf", "--cells", *options, "in.deck"], tmp)
    return os.path.join(tmp, "out")


def deck_text(path=DECK):
    with open(path) as f:
        return f.read()


def mirrored(text):
    lines = text.split("\n")
    for n in LONGITUDE_LINES:
        v = lines[n - 1].split()
        v[0], v[2] = "-" + v[0], "-" + v[2]
        lines[n - 1] = " ".join(v)
    return "\n".join(lines)


def read_csv(path):
    with open(path, newline="") as f:
        meta = f.readline()
        rows = list(csv.reader(f))
    return meta, rows[0], rows[1:]


@pytest.fixture(scope="module")
def east(tmp_path_factory):
    return export(str(tmp_path_factory.mktemp("east")), deck_text())


@pytest.fixture(scope="module")
def twin_east(tmp_path_factory):
    return export(str(tmp_path_factory.mktemp("twin_east")), deck_text(TWIN))


@pytest.fixture(scope="module")
def west(tmp_path_factory):
    return export(str(tmp_path_factory.mktemp("west")), mirrored(deck_text(TWIN)),
                  "--west-positive")


@pytest.fixture(scope="module")
def map_rows(east):
    _, header, rows = read_csv(os.path.join(east, "map.csv"))
    return header, rows


def grid_rows(rows, nsite=NSITE):
    return [r for r in rows if int(r[0]) <= nsite]


def subdataset(out, var):
    return gdal.Open(f"NETCDF:{os.path.join(out, 'hazard.nc')}:{var}")


def test_gdalinfo_reports_the_pole_rotation(east):
    info = run(["gdalinfo", f"NETCDF:{os.path.join(east, 'hazard.nc')}:gm_50yr"], east).stdout
    assert "Pole rotation (netCDF CF convention)" in info
    assert 'ELLIPSOID["Sphere",6378000' in info
    attrs = xarray.open_dataset(os.path.join(east, "hazard.nc"), engine="scipy")["rotated_pole"].attrs
    for name, value in (("Grid north pole latitude", attrs["grid_north_pole_latitude"]),
                        ("Grid north pole longitude", attrs["grid_north_pole_longitude"]),
                        ("North pole grid longitude", attrs["north_pole_grid_longitude"])):
        line = next(l for l in info.splitlines() if name in l)
        assert float(line.split(",")[1]) == pytest.approx(value, abs=1e-9), line
    # A tilted frame: none of the three is a trivial value.
    assert abs(attrs["north_pole_grid_longitude"]) > 1 and attrs["grid_north_pole_latitude"] < 89


def test_gdallocationinfo_at_every_grid_site_returns_its_map_value(east, map_rows):
    header, rows = map_rows
    sites = grid_rows(rows)
    assert len(sites) == 72
    points = "".join(f"{r[1]} {r[2]}\n" for r in sites)
    for c in range(3, len(header)):
        p = subprocess.run(["gdallocationinfo", "-valonly", "-wgs84",
                            f"NETCDF:{os.path.join(east, 'hazard.nc')}:{header[c]}"],
                           input=points, capture_output=True, text=True, check=True)
        got = [np.float32(v) for v in p.stdout.split()]
        assert got == [np.float32(r[c]) for r in sites], header[c]


@pytest.mark.parametrize("run_name, nsite", [("east", NSITE), ("twin_east", 19 * 14)])
def test_gdal_cell_centres_are_the_sites_as_the_report_prints_them(request, run_name, nsite):
    """GDAL's own geographic position of each cell centre against the site's longitude and
    latitude: equal to the report's three decimals. The twin's frame has its pole at the
    geographic pole, where the pole's longitude is any and the turn about it is all."""
    east = request.getfixturevalue(run_name)
    _, _, rows = read_csv(os.path.join(east, "map.csv"))
    by_site = {int(r[0]): (float(r[1]), float(r[2])) for r in grid_rows(rows, nsite)}
    ds = subdataset(east, "site_number")
    numbers = ds.ReadAsArray()
    centres = cell_centres(ds)
    worst = 0.0
    for i in range(ds.RasterYSize):
        for j in range(ds.RasterXSize):
            lon, lat = centres[i, j]
            site_lon, site_lat = by_site.pop(int(numbers[i, j]))
            worst = max(worst, abs(lon - site_lon), abs(lat - site_lat))
    assert not by_site, "sites without a cell"
    assert worst < 0.0005


def test_gdalwarp_makes_a_geographic_geotiff(east, map_rows, tmp_path):
    header, rows = map_rows
    tif = str(tmp_path / "gm.tif")
    run(["gdalwarp", "-q", "-t_srs", "EPSG:4326",
         f"NETCDF:{os.path.join(east, 'hazard.nc')}:gm_475yr", tif], str(tmp_path))
    ds = gdal.Open(tif)
    assert ds.GetDriver().ShortName == "GTiff"
    srs = ds.GetSpatialRef()
    srs.AutoIdentifyEPSG()
    assert srs.GetAuthorityCode(None) == "4326"
    band = ds.GetRasterBand(1)
    values = band.ReadAsArray()
    nodata = band.GetNoDataValue()
    data = values[values != nodata] if nodata is not None else values.ravel()
    # Nearest-neighbour warping copies cells: every value is one of the sites'.
    sites = {np.float32(r[header.index("gm_475yr")]) for r in grid_rows(rows)}
    assert len(data) > 0 and {np.float32(v) for v in data} <= sites


def test_xarray_cube_equals_curves_csv(east):
    ds = xarray.open_dataset(os.path.join(east, "hazard.nc"), engine="scipy")
    assert list(ds["exc"].dims) == ["level", "rlat", "rlon"]
    assert (np.diff(ds["rlat"].values) > 0).all() and (np.diff(ds["rlon"].values) > 0).all()
    _, header, rows = read_csv(os.path.join(east, "curves.csv"))
    last = max(int(r[0]) for r in rows)
    levels = [h for h in header if h.startswith("exc_") and not h.startswith("exc_sigma_")]
    assert len(levels) == ds.sizes["level"]
    numbers = ds["site_number"].values
    for r in rows:
        if int(r[0]) != last:
            continue
        site = int(r[3])
        for var, prefix in (("exc", "exc_"), ("exc_sigma", "exc_sigma_")):
            if site > NSITE:
                k = int(np.flatnonzero(ds["site"].values == site)[0])
                got = ds["site_" + var].values[k, :]
            else:
                i, j = np.argwhere(numbers == site)[0]
                got = ds[var].values[:, i, j]
            want = [np.float32(r[header.index(prefix + g[4:])]) for g in levels]
            assert list(got) == want, (site, var)
    # The box levels as the coordinate, to the names' four decimals.
    assert [f"{v:.4f}" for v in ds["level"].values] == [g[4:] for g in levels]


def test_line_sites_and_metadata(east, map_rows):
    header, rows = map_rows
    ds = xarray.open_dataset(os.path.join(east, "hazard.nc"), engine="scipy")
    line = [r for r in rows if int(r[0]) > NSITE]
    assert list(ds["site"].values) == [int(r[0]) for r in line]
    np.testing.assert_array_equal(ds["site_lon"].values, [np.float32(r[1]) for r in line])
    np.testing.assert_array_equal(ds["site_gm_50yr_sigma"].values,
                                  [np.float32(r[header.index("gm_50yr_sigma")]) for r in line])
    a = ds.attrs
    assert (a["prob"], a["sigma"], a["scale"], a["atname"]) == (0.9, 0.6, 1.0, "CAMPBELL")
    assert a["title"].startswith("Tilted grid") and a["hazbox_version"]
    import hashlib
    with open(os.path.join(east, "..", "in.deck"), "rb") as f:
        assert a["deck_sha256"] == hashlib.sha256(f.read()).hexdigest()
    assert a["longitude"] == "east-positive" and a["deck_longitude"] == "east-positive"
    assert ds["gm_50yr"].attrs["long_name"] == (
        "ground motion not exceeded with probability 0.9 in 50 years, zero attenuation variability")


def test_cells_without_a_site_are_fill_values(east, tmp_path):
    """A deck that reports no block: the raster and the line sites are there, every value of
    them _FillValue."""
    text = deck_text().replace("1      100.0 0 ", "1      100.0-1 ")
    out = export(str(tmp_path), text)
    ds = xarray.open_dataset(os.path.join(out, "hazard.nc"), engine="scipy", mask_and_scale=False)
    for var in ("gm_50yr", "exc_sigma", "site_gm_475yr", "site_exc"):
        assert ds[var].attrs["_FillValue"] == FILL
        assert (ds[var].values == FILL).all(), var
    reported = xarray.open_dataset(os.path.join(east, "hazard.nc"), engine="scipy")
    np.testing.assert_array_equal(ds["site_lat"].values, reported["site_lat"].values)
    raster = subdataset(out, "gm_50yr")  # held: its band does not keep it open
    assert np.float32(raster.GetRasterBand(1).GetNoDataValue()) == FILL
    with open(os.path.join(out, "cells.geojson")) as f:
        assert json.load(f)["features"] == []


def polygons(out):
    with open(os.path.join(out, "cells.geojson")) as f:
        doc = json.load(f)
    return {ft["properties"]["site"]: ft for ft in doc["features"]}


def signed_area(ring):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(ring, ring[1:])) / 2


def inside(ring, x, y):
    hit = False
    for (x0, y0), (x1, y1) in zip(ring, ring[1:]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def test_cells_share_their_edges_and_hold_their_sites(east, map_rows):
    header, rows = map_rows
    cells = polygons(east)
    assert sorted(cells) == sorted(int(r[0]) for r in grid_rows(rows))
    by_site = {int(r[0]): r for r in rows}
    for site, ft in cells.items():
        ring = ft["geometry"]["coordinates"][0]
        assert len(ring) == 5 and ring[0] == ring[-1]
        assert signed_area(ring) > 0, f"site {site}: not counter-clockwise"
        r = by_site[site]
        assert inside(ring, float(r[1]), float(r[2])), f"site {site} outside its cell"
        assert ft["properties"]["gm_475yr"] == float(r[header.index("gm_475yr")])
    numbers = xarray.open_dataset(os.path.join(east, "hazard.nc"), engine="scipy")["site_number"].values
    shared = 0
    for i in range(numbers.shape[0]):
        for j in range(numbers.shape[1]):
            here = cells[int(numbers[i, j])]["geometry"]["coordinates"][0][:4]
            for di, dj in ((0, 1), (1, 0)):
                if i + di < numbers.shape[0] and j + dj < numbers.shape[1]:
                    there = cells[int(numbers[i + di, j + dj])]["geometry"]["coordinates"][0][:4]
                    common = [c for c in here if c in there]
                    assert len(common) == 2, (int(numbers[i, j]), int(numbers[i + di, j + dj]))
                    shared += 1
    assert shared == 9 * 7 + 8 * 8


def features(out, name):
    with open(os.path.join(out, name)) as f:
        doc = json.load(f)
    return doc["features"]


def place(ft):
    p = ft["properties"]
    return np.array([p["lon"], p["lat"]] if "lon" in p else ft["geometry"]["coordinates"])


def close_coordinates(a, b):
    return np.allclose(np.asarray(a, dtype=float), np.asarray(b, dtype=float), rtol=0, atol=2e-5)


@pytest.mark.parametrize("name", ["cells.geojson", "map.geojson"])
def test_a_west_positive_deck_gives_the_geojson_of_its_east_positive_twin(twin_east, west, name):
    """The twin's rows run the other way, so its sites have other numbers; place for place the
    features are the same, to the last bits that the mirrored single-precision frame moves."""
    e, w = features(twin_east, name), features(west, name)
    assert len(e) == len(w) > 0
    at = np.array([place(ft) for ft in w])
    for fe in e:
        near = np.abs(at - place(fe)).max(axis=1)
        assert near.min() < 2e-5, place(fe)
        fw = w[int(near.argmin())]
        ce, cw = fe["geometry"]["coordinates"], fw["geometry"]["coordinates"]
        if fe["geometry"]["type"] == "Polygon":
            # The same corners, each ring counter-clockwise from its own first corner.
            ring_e, ring_w = ce[0][:4], cw[0][:4]
            assert signed_area(cw[0]) > 0
            assert any(close_coordinates(ring_e, ring_w[k:] + ring_w[:k]) for k in range(4))
        else:
            assert close_coordinates(ce, cw)
        for key, v in fe["properties"].items():
            if key != "site":
                assert fw["properties"][key] == pytest.approx(v, rel=1e-5, abs=1e-6), key


def test_west_positive_csv_keeps_the_deck_longitudes_and_says_so(west):
    meta, header, rows = read_csv(os.path.join(west, "map.csv"))
    assert ", longitude=west-positive, block=1" in meta
    assert all(float(r[1]) < 0 for r in rows)
    ds = xarray.open_dataset(os.path.join(west, "hazard.nc"), engine="scipy")
    assert ds.attrs["longitude"] == "east-positive" and ds.attrs["deck_longitude"] == "west-positive"
    assert (ds["lon"].values > 0).all()


def cell_centres(ds):
    """GDAL's geographic longitude and latitude of every cell centre of a raster."""
    gt = ds.GetGeoTransform()
    src = ds.GetSpatialRef()
    wgs84 = osr.SpatialReference()
    wgs84.ImportFromEPSG(4326)
    for s in (src, wgs84):
        s.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    to_geo = osr.CoordinateTransformation(src, wgs84)
    return np.array([[to_geo.TransformPoint(gt[0] + (j + 0.5) * gt[1], gt[3] + (i + 0.5) * gt[5])[:2]
                      for j in range(ds.RasterXSize)] for i in range(ds.RasterYSize)])


def test_west_positive_raster_is_that_of_the_twin(twin_east, west):
    """Through GDAL both rasters put their cells at the same places with the same values."""
    a, b = subdataset(twin_east, "gm_475yr"), subdataset(west, "gm_475yr")
    assert (a.RasterXSize, a.RasterYSize) == (b.RasterXSize, b.RasterYSize)
    np.testing.assert_allclose(cell_centres(b), cell_centres(a), rtol=0, atol=2e-5)
    np.testing.assert_allclose(b.ReadAsArray(), a.ReadAsArray(), rtol=1e-5)


def split_and_merge(tmp_path, text, *options):
    (tmp_path / "in.deck").write_text(text)
    run([SPLIT, "in.deck", "--rows", "3", "--cols", "3", "--hazbox", HAZBOX, *options, "split"],
        str(tmp_path))
    with open(tmp_path / "split" / "jobs") as f:
        for line in f:
            assert subprocess.run(line, shell=True, cwd=tmp_path).returncode == 0
    run([MERGE, "--netcdf", "--cells", "split"], str(tmp_path))
    return tmp_path / "split" / "merged"


def test_merged_region_is_the_single_run(east, tmp_path):
    """Split into windows of 3 x 3, run, merged: the same raster and cells as one run."""
    merged = split_and_merge(tmp_path, deck_text())
    one = xarray.open_dataset(os.path.join(east, "hazard.nc"), engine="scipy", mask_and_scale=False)
    many = xarray.open_dataset(merged / "hazard.nc", engine="scipy", mask_and_scale=False)
    assert set(one.variables) == set(many.variables)
    for v in one.variables:
        np.testing.assert_array_equal(many[v].values, one[v].values, err_msg=v)
        assert many[v].attrs == one[v].attrs, v
    assert many.attrs["deck_sha256"] == one.attrs["deck_sha256"]
    assert polygons(merged) == polygons(east)


def test_merged_west_positive_region_is_the_single_run(west, tmp_path):
    merged = split_and_merge(tmp_path, mirrored(deck_text(TWIN)), "--west-positive")
    assert polygons(merged) == polygons(west)
    assert features(merged, "map.geojson") == features(west, "map.geojson")
    one = xarray.open_dataset(os.path.join(west, "hazard.nc"), engine="scipy")
    many = xarray.open_dataset(merged / "hazard.nc", engine="scipy")
    for v in ("lon", "gm_475yr", "exc"):
        np.testing.assert_array_equal(many[v].values, one[v].values, err_msg=v)


def test_hazbox_io_reads_hazard_nc_as_scipy_does(east):
    import sys
    sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))
    from hazbox_io import read_netcdf
    ours = read_netcdf(os.path.join(east, "hazard.nc"))
    theirs = xarray.open_dataset(os.path.join(east, "hazard.nc"), engine="scipy", mask_and_scale=False)
    assert ours["dims"] == dict(theirs.sizes)
    assert ours["attrs"] == theirs.attrs
    assert set(ours["variables"]) == set(theirs.variables)
    for name, v in ours["variables"].items():
        assert v["dims"] == theirs[name].dims, name
        assert v["data"].dtype == theirs[name].dtype, name
        np.testing.assert_array_equal(v["data"], theirs[name].values, err_msg=name)


def test_cells_across_the_antimeridian_are_cut_there(tmp_path):
    """A grid from 177 E to 177 W: the raster finds every site, and each cell that crosses
    the antimeridian is two polygons that meet it, none spanning the globe."""
    out = export(str(tmp_path), deck_text(DATELINE))
    _, header, rows = read_csv(os.path.join(out, "map.csv"))
    assert min(float(r[1]) for r in rows) < -177 and max(float(r[1]) for r in rows) > 177
    points = "".join(f"{r[1]} {r[2]}\n" for r in rows)
    p = subprocess.run(["gdallocationinfo", "-valonly", "-wgs84",
                        f"NETCDF:{os.path.join(out, 'hazard.nc')}:gm_475yr"],
                       input=points, capture_output=True, text=True, check=True)
    assert [np.float32(v) for v in p.stdout.split()] == [
        np.float32(r[header.index("gm_475yr")]) for r in rows]
    cut = 0
    for ft in features(out, "cells.geojson"):
        g = ft["geometry"]
        parts = [g["coordinates"]] if g["type"] == "Polygon" else g["coordinates"]
        for part in parts:
            ring = part[0]
            lons = [c[0] for c in ring]
            assert ring[0] == ring[-1] and len(ring) >= 4
            assert -180 <= min(lons) and max(lons) <= 180 and max(lons) - min(lons) < 10
            assert signed_area(ring) > 0, ft["properties"]["site"]
        if g["type"] == "MultiPolygon":
            cut += 1
            assert max(c[0] for c in parts[0][0]) == 180 and min(c[0] for c in parts[1][0]) == -180
    assert cut >= 7  # a cell in each of the seven rows

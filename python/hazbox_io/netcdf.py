"""hazard.nc: a netCDF classic file (the 32-bit and 64-bit offset forms), read with numpy."""

import struct

import numpy as np

_TYPES = {1: ">i1", 2: "S1", 3: ">i2", 4: ">i4", 5: ">f4", 6: ">f8"}
_SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 4, 6: 8}


class _Reader:
    def __init__(self, data, path):
        self.data, self.at, self.path = data, 0, path

    def fail(self, what):
        raise ValueError(f"{self.path}: byte {self.at}: {what}")

    def u32(self):
        if self.at + 4 > len(self.data):
            self.fail("the header is cut")
        (v,) = struct.unpack_from(">I", self.data, self.at)
        self.at += 4
        return v

    def u64(self):
        hi, lo = self.u32(), self.u32()
        return hi << 32 | lo

    def padded(self, n):
        b = self.data[self.at:self.at + n]
        if len(b) != n:
            self.fail("the header is cut")
        self.at += (n + 3) // 4 * 4
        return b

    def name(self):
        return self.padded(self.u32()).decode("utf-8")

    def values(self, nc_type, n):
        if nc_type not in _TYPES:
            self.fail(f"unknown type {nc_type}")
        b = self.padded(n * _SIZES[nc_type])
        if nc_type == 2:
            return b.decode("utf-8")
        v = np.frombuffer(b, dtype=_TYPES[nc_type]).astype(_TYPES[nc_type][1:])
        return v[0].item() if n == 1 else v

    def list_of(self, tag, item):
        t, n = self.u32(), self.u32()
        if t == 0 and n == 0:
            return []
        if t != tag:
            self.fail(f"tag {t:#x} where {tag:#x} was expected")
        return [item() for _ in range(n)]

    def attribute(self):
        name = self.name()
        nc_type = self.u32()
        return name, self.values(nc_type, self.u32())


def read_netcdf(path):
    """The file as a dict: "dims" {name: length}, "attrs" {name: value}, "variables" {name:
    {"dims": (names...), "attrs": {...}, "data": numpy array}}. Values keep their type
    (float32 stays float32); a _FillValue is left as it is, not masked."""
    with open(path, "rb") as f:
        data = f.read()
    r = _Reader(data, path)
    if data[:3] != b"CDF" or len(data) < 4 or data[3] not in (1, 2):
        r.fail("not a netCDF classic file")
    wide = data[3] == 2
    r.at = 4
    numrecs = r.u32()
    dims = r.list_of(0x0A, lambda: (r.name(), r.u32()))
    attrs = dict(r.list_of(0x0C, r.attribute))

    def variable():
        name = r.name()
        ids = [r.u32() for _ in range(r.u32())]
        vattrs = dict(r.list_of(0x0C, r.attribute))
        nc_type, _vsize = r.u32(), r.u32()
        begin = r.u64() if wide else r.u32()
        return name, ids, vattrs, nc_type, begin

    variables = {}
    for name, ids, vattrs, nc_type, begin in r.list_of(0x0B, variable):
        shape = [dims[i][1] if dims[i][1] != 0 else numrecs for i in ids]
        if any(dims[i][1] == 0 for i in ids):
            raise ValueError(f"{path}: variable {name}: record variables are not read here")
        count = int(np.prod(shape)) if shape else 1
        size = count * _SIZES[nc_type]
        if begin + size > len(data):
            raise ValueError(f"{path}: variable {name} runs past the end of the file")
        raw = np.frombuffer(data, dtype=_TYPES[nc_type], count=count, offset=begin)
        values = raw.astype(_TYPES[nc_type][1:]) if nc_type != 2 else raw
        variables[name] = {"dims": tuple(dims[i][0] for i in ids), "attrs": vattrs,
                           "data": values.reshape(shape)}
    return {"dims": dict(dims), "attrs": attrs, "variables": variables}


def open_hazard(path):
    """hazard.nc as an xarray Dataset where xarray is installed (with SciPy's reader, which
    needs no netCDF library), else as read_netcdf gives it."""
    try:
        import xarray
    except ImportError:
        return read_netcdf(path)
    return xarray.open_dataset(path, engine="scipy")

"""The deck's turned frame: the rotation that puts the great circle of the orientation record on
the equator, geographic to turned coordinates and back, in single precision operation by
operation as the program computes them, so that a script places its points where hazbox does."""

import ctypes
import ctypes.util
import math
import re

import numpy as np

f32 = np.float32
KRAD = f32(3.1415927) / f32(180.0)  # degrees to radians
BACK = f32(0.0174533)  # what the program divides radians by to give degrees
EARTH_RADIUS = f32(6378.0)  # km


def _libm():
    """The C library's single-precision functions, which the program calls; None without them."""
    try:
        lib = ctypes.CDLL(ctypes.util.find_library("m") or "libm.so.6")
    except OSError:
        return None
    fns = {}
    for name in ("sinf", "cosf", "asinf", "acosf"):
        fn = getattr(lib, name, None)
        if fn is None:
            return None
        fn.restype, fn.argtypes = ctypes.c_float, [ctypes.c_float]
        fns[name] = fn
    return fns


_LIBM = _libm()


def _fn(name, fallback):
    if _LIBM is not None:
        fn = _LIBM[name]
        return lambda x: f32(fn(float(x)))
    # Rounded from double precision: the same result but in rare cases of a last bit.
    return lambda x: f32(fallback(float(x)))


sin, cos = _fn("sinf", math.sin), _fn("cosf", math.cos)
asin, acos = _fn("asinf", math.asin), _fn("acosf", math.acos)


def _clamp(a):
    return f32(1.0) if a > 1 else (f32(-1.0) if a < -1 else a)


def condec(v):
    """Degrees.minutes (DD.MM) to decimal degrees; a negative value keeps its sign."""
    v = f32(v)
    n = f32(int(v))
    return n + (v - n) / f32(0.6)


def _matmpy(a, b):
    c = np.zeros((3, 3), dtype=np.float32)
    for i in range(3):
        for j in range(3):
            s = f32(0.0)
            for k in range(3):
                s = s + a[i, k] * b[k, j]
            c[i, j] = s
    return c


def _vecmpy(m, v):
    w = np.zeros(3, dtype=np.float32)
    for i in range(3):
        s = f32(0.0)
        for k in range(3):
            s = s + m[i, k] * v[k]
        w[i] = s
    return w


def _mat(rows):
    return np.array(rows, dtype=np.float32)


def inieqr(p1, t1, p2, t2):
    """rot and rotinv (3x3 float32) putting (p1, t1) at new (0, 0) and (p2, t2) on the new
    equator at positive new longitude; radians. ValueError for equal or antipodal points."""
    p1, t1, p2, t2 = f32(p1), f32(t1), f32(p2), f32(t2)
    c1, s1, cp, sp, c2, s2 = cos(t1), sin(t1), cos(p1), sin(p1), cos(t2), sin(t2)
    d = p2 - p1
    z = c1 * s2 - s1 * c2 * cos(d)
    y = c2 * sin(d)
    r = f32(np.sqrt(z * z + y * y))
    if r < f32(1e-6):
        raise ValueError("the two points of the new equator are equal or antipodal")
    ca, sa = z / r, y / r
    zero, one = f32(0.0), f32(1.0)
    rz = _mat([[cp, sp, zero], [-sp, cp, zero], [zero, zero, one]])
    ry = _mat([[c1, zero, s1], [zero, one, zero], [-s1, zero, c1]])
    rx = _mat([[one, zero, zero], [zero, sa, ca], [zero, -ca, sa]])
    rot = _matmpy(_matmpy(rx, ry), rz)
    rzt = _mat([[cp, -sp, zero], [sp, cp, zero], [zero, zero, one]])
    ryt = _mat([[c1, zero, -s1], [zero, one, zero], [s1, zero, c1]])
    rxt = _mat([[one, zero, zero], [zero, sa, -ca], [zero, ca, sa]])
    rotinv = _matmpy(_matmpy(rzt, ryt), rxt)
    return rot, rotinv


class Frame:
    """The turned frame of an orientation record (lon1, lat1, lon2, lat2 as the deck gives
    them, in degrees.minutes when degrees_minutes): the second point becomes new (0, 0), the
    first lies on the new equator at positive new longitude."""

    def __init__(self, lon1, lat1, lon2, lat2, degrees_minutes=False):
        v = [f32(x) for x in (lon1, lat1, lon2, lat2)]
        if degrees_minutes:
            v = [condec(x) for x in v]
        v = [x * KRAD for x in v]
        self.rot, self.rotinv = inieqr(v[2], v[3], v[0], v[1])

    @classmethod
    def from_matrices(cls, rot, rotinv):
        f = cls.__new__(cls)
        f.rot, f.rotinv = np.asarray(rot, np.float32), np.asarray(rotinv, np.float32)
        return f

    def to_turned_radians(self, p, t):
        """Geographic radians (float32) to new longitude and latitude, radians."""
        p, t = f32(p), f32(t)
        ct = cos(t)
        w = _vecmpy(self.rot, np.array([cos(p) * ct, sin(p) * ct, sin(t)], dtype=np.float32))
        y = asin(_clamp(w[2]))
        c = cos(y)
        if c == 0:
            return f32(0.0), y
        a, b = w[0] / c, w[1] / c
        x = acos(_clamp(a))
        return (-x if b < 0 else x), y

    def to_turned(self, lon, lat):
        """Geographic degrees to new longitude and latitude in radians (times 6378 for km)."""
        return self.to_turned_radians(f32(lon) * KRAD, f32(lat) * KRAD)

    def to_geographic(self, x, y):
        """New longitude and latitude (radians) back to geographic degrees."""
        x, y = f32(x), f32(y)
        cy = cos(y)
        w = _vecmpy(self.rotinv, np.array([cos(x) * cy, sin(x) * cy, sin(y)], dtype=np.float32))
        if abs(w[2]) >= 1:
            return f32(0.0), (f32(90.0) if w[2] >= 1 else f32(-90.0))
        lat = asin(w[2])
        c = cos(lat)
        a, b = w[0] / c, w[1] / c
        lon = acos(_clamp(a))
        if b < 0:
            lon = -lon
        return lon / BACK, lat / BACK


class GridFrame:
    """The site grid of a deck in its turned frame: rows and columns of the bordered grid
    (numbered from 1), the window, and the new coordinates of each row and column as the
    program sums them from the window's first row and column."""

    def __init__(self, frame, xul, yul, delta, dlon, nbord, window):
        self.frame = frame
        self.xul, self.yul, self.delta, self.dlon = f32(xul), f32(yul), f32(delta), f32(dlon)
        self.nbord = nbord
        irow1, irow2, icol1, icol2 = window
        self.irow1, self.irow2 = irow1, irow2 + 2 * nbord
        self.icol1, self.icol2 = icol1, icol2 + 2 * nbord

    def row_y(self, i):
        y = self.yul - f32(self.irow1 - 1) * self.delta
        for _ in range(self.irow1, i):
            y = y - self.delta
        return y

    def col_x(self, j):
        x = self.xul - f32(self.icol1 - 1) * self.dlon
        for _ in range(self.icol1, j):
            x = x - self.dlon
        return x

    def site_geographic(self, i, j):
        """Longitude and latitude of the grid site in row i, column j, as the report gives it."""
        return self.frame.to_geographic(self.col_x(j), self.row_y(i))

    def site_number(self, i, j):
        return (i - self.irow1) * (self.icol2 - self.icol1 + 1) + (j - self.icol1) + 1

    def cell_of(self, lon, lat):
        """Row and column of the grid site whose cell holds the point, and its site number when
        the window reports that site (inside the border), else None."""
        x, y = self.frame.to_turned(lon, lat)
        i = int(round((float(self.yul) - float(y)) / float(self.delta))) + 1
        j = int(round((float(self.xul) - float(x)) / float(self.dlon))) + 1
        inside = (self.irow1 + self.nbord <= i <= self.irow2 - self.nbord
                  and self.icol1 + self.nbord <= j <= self.icol2 - self.nbord)
        return i, j, (self.site_number(i, j) if inside else None)


def _free_reads(lines):
    """Free-format reads: each starts on a new line and takes values (blanks or commas between
    them) from as many lines as it needs; what is left on its last line is dropped."""
    it = iter(lines)

    def read(count):
        values = []
        while True:
            values += [v for v in re.split(r"[\s,]+", next(it).strip()) if v]
            n = count(values) if callable(count) else count
            if len(values) >= n:
                return values[:n]

    return read


def read_deck_grid(path):
    """The turned frame and the site grid of a deck, from its head records."""
    with open(path, encoding="latin-1") as f:
        lines = f.read().split("\n")
    read = _free_reads(lines[1:])
    _isw, sigmax = read(2)
    read(lambda v: 2 + int(v[1]) if len(v) >= 2 else 2)
    _scale, imode, _sigma, _isplit = read(4)
    dm = int(imode) == 1
    orientation = [f32(float(v)) for v in read(4)]
    frame = Frame(*orientation, degrees_minutes=dm)
    c = [f32(float(v)) for v in read(5)]
    if dm:
        c = [condec(v) for v in c]
    delta = c[4] * KRAD
    xu, yu = frame.to_turned(c[0], c[1])
    xr, yr = frame.to_turned(c[2], c[3])
    if yu <= 0 < yr:
        xu, yu, xr, yr = xr, yr, xu, yu
    dkm = delta * EARTH_RADIUS
    sigmax = f32(float(sigmax))
    nbord = int(f32(2.0) * sigmax / dkm + f32(0.01))
    yul = yu + f32(nbord) * delta
    dlon = -delta if xu < xr else delta
    xul = xu + f32(nbord) * dlon
    window = [int(v) for v in read(4)]
    return GridFrame(frame, xul, yul, delta, dlon, nbord, window)

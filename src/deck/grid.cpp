/*
 * Reads the scale, new equator, corners, window and site-line records and works out from them
 * where the sites lie in the rotated frame. The order matters: imode from the scale record tells
 * how later coordinates are written, the equator gives the rotation for the corners and line ends,
 * and the border found with the corners widens the window. Angles are kept in radians once
 * converted, and the results gather in Grid. Input that cannot be used ends either in deck.fail or
 * in a report message followed by stop with a code.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "deck.h"
#include "intrinsics.h"
#include "stop.h"

namespace hazbox {

namespace {

// A count of grid rows or columns from a real. Counts beyond the integers (a huge sigmax or
// a tiny step) are held at the largest one, less one so that the row after it still
// counts: any such grid fails the size checks, which say so.
std::int32_t grid_count(float x) {
  constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max() - 1;
  // As a float the limit 2147483646 becomes 2147483648, so what passes this test and the next is
  // less than that in size and fits the cast. NaN would pass both comparisons and needs its own
  // test.
  if (std::isnan(x) || x >= static_cast<float>(kMost)) return kMost;
  if (x <= -static_cast<float>(kMost)) return -kMost;
  return static_cast<std::int32_t>(x);
}

// The limit of grid_count for values worked out in 64 bits. It leaves room for the irow2 + 1 and
// icol2 + 1 of fill_sincos.
std::int32_t held(std::int64_t v) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max() - 1;
  return static_cast<std::int32_t>(std::clamp(v, -kMost, kMost));
}

// Both texts are 16 characters long, the width of the A16 fields they are printed in.
const char* mode_text(std::int32_t imode) {
  return imode == 0 ? "decimal degrees " : "degrees, minutes";
}

// The ground-motion box levels that scale and sigma give must be finite and positive (their
// logarithms finite), or every count placed by them would be wrong.
void check_box_levels(Deck& deck, const Scale& s) {
  if (!(s.scale > 0.0f)) deck.fail("scale = " + shown(s.scale) + ": a positive scale expected");
  if (s.sigma < 0.0f) deck.fail("sigma = " + shown(s.sigma) + ": 0 or more expected");
  // These levels serve the test alone and are dropped afterwards; read_head builds those of the
  // run with BOX from the same scale and sigma.
  Boxlev b;
  Nbox n;
  BOX(s.scale, s.sigma, b, n);
  for (std::int32_t k = 1; k <= n.nball; ++k) {
    // Catches overflow as well as underflow: sigma = 50 sends exp(2 sigma) to infinity, and a
    // level that sinks to 0 has a logarithm of minus infinity. A NaN sigma, which passes the test
    // for negative values, is also found here.
    if (!std::isfinite(b.boxln(k)) || !std::isfinite(b.box(k))) {
      deck.fail("scale = " + shown(s.scale) + ", sigma = " + shown(s.sigma) + ": box level " +
                std::to_string(k) + " = " + shown(b.box(k)) +
                " is not a finite positive ground motion");
    }
  }
}

void read_scale(Deck& deck, ReportFile& rep, Scale& s) {
  FreeRead r = deck.free("scale record: scale, imode, sigma, isplit");
  s.scale = r.real("scale");
  s.imode = r.integer("imode");
  s.sigma = r.real("sigma");
  s.isplit = r.integer("isplit");
  if (s.imode != 0 && s.imode != 1) {
    deck.fail("imode = " + std::to_string(s.imode) +
              ": 0 (decimal degrees) or 1 (degrees.minutes) expected");
  }
  check_box_levels(deck, s);
  rep.write("(' scale factor for ground motion \"box\" levels=',F7.2)", s.scale);
  rep.write("(' coordinates input in ',A16)", mode_text(s.imode));
  rep.write("('    coordinates are printed in ',A16)", mode_text(s.imode));
  rep.write("(' variability in attenuation, sigma=',F6.2)", s.sigma);
}

// Four geographic values, in degrees.minutes when imode is 1, to radians.
void to_radians(std::int32_t imode, std::array<float, 4>& v) {
  // Must come before the factor, which is right for decimal degrees alone: 30.30 in
  // degrees.minutes is 30.5 degrees.
  if (imode == 1) COND(v[0], v[1], v[2], v[3]);
  for (float& x : v) x = x * kRad;
}

void read_equator(Deck& deck, ReportFile& rep, std::int32_t imode, Roteqr& roteqr) {
  FreeRead r = deck.free("orientation record: lon1, lat1, lon2, lat2");
  std::array<float, 4> v{};
  r.reals("point", v);
  // Printed before the conversion, so the report shows the points as they stand in the deck.
  rep.write(
      "(' grid oriented parallel to great circle thru (',F7.2,',',F6.2,'),(',F7.2,',',"
      "F6.2,')')",
      v[0], v[1], v[2], v[3]);
  to_radians(imode, v);
  // The second point becomes the new origin, the first lies at positive new longitude.
  if (!INIEQR(v[2], v[3], v[0], v[1], roteqr)) {
    deck.fail("the two points of the new equator are equal or antipodal: no great circle");
  }
}

// Corners record, the border and the size of the bordered grid.
void read_corners(Deck& deck, ReportFile& rep, std::int32_t imode, float sigmax,
                  const Roteqr& roteqr, Grid& g) {
  FreeRead r = deck.free("corners record: upper-left lon, lat, lower-right lon, lat, increment");
  std::array<float, 4> c{};
  r.reals("corner", c);
  float inc = r.real("increment");
  rep.write(
      "(' corners of gridded area-upper left=',F7.2,',',F7.2/23X,' lower right=',F7.2,',',"
      "F7.2)",
      c[0], c[1], c[2], c[3]);
  if (imode == 1) {
    COND(c[0], c[1], c[2], c[3]);
    CONDEC(inc);
  }
  rep.write(
      "(' longitude increment=',F7.4,' (decimal degrees)'/' latitude increment =',F7.4,"
      "' (decimal degrees)')",
      inc, inc);
  g.delta = inc * kRad;
  g.dlon = g.delta;
  // Length of one step along a great circle: 0.1 degrees is about 11.1 km.
  g.dkm = g.delta * kEarthRadius;
  // The increment can be positive and still so small that its radians become 0. dkm and delta are
  // divisors below, so that fails here too, as does NaN.
  if (!(inc > 0.0f) || !(g.dkm > 0.0f))
    deck.fail("increment = " + shown(inc) + ": a positive grid increment expected");
  for (float& x : c) x = x * kRad;
  float xu, yu, xr, yr;
  TOEQR(roteqr, c[0], c[1], xu, yu);
  TOEQR(roteqr, c[2], c[3], xr, yr);
  // A corner exactly on the new equator counts as below it: latitudes 0.1 and 0 pass, 0 and -0.1
  // do not.
  if ((yu <= 0.0f && yr <= 0.0f) || (yu > 0.0f && yr > 0.0f)) {
    rep.write(
        "(' probable input error--felt region upper left,',' lower right'/"
        "' must be on opposite sides of new equator')");
    stop(6666);
  }
  // The test above leaves exactly one corner above the equator. After the swap it is the first
  // one, so yul > ylr and the row count comes out positive.
  if (yu <= 0.0f) {  // then 0 < yr: the corners were given the other way round
    std::swap(xu, xr);
    std::swap(yu, yr);
  }
  g.yul = yu;
  g.ylr = yr;
  g.xlr = xr;
  if (xu < 0.0f) {
    rep.write(
        "(' apparent error in xforming lat and long limits','to eqr--'/'  flam1=',F9.3,"
        "'  fl2=',F9.3)",
        xu, xr);
    stop(4444);
  }
  g.xul = xu;

  // The border reaches two sigmax outwards in whole steps, the fraction dropped. The 0.01 keeps an
  // exact quotient from falling one short in rounding: sigmax = 10 with steps of 5 km gives 4.01,
  // so 4.
  g.nbord = grid_count(2.0f * sigmax / g.dkm + 0.01f);
  // In effect the step may not be larger than about sigmax: 10 km with steps of 11.1 km gives a
  // border of 1 and stops. With sigmax = 0 there is no border and none is asked for.
  if (sigmax != 0.0f && g.nbord < 2) {
    rep.write(
        "(' increments between sites =',E12.5,' too large for','sigmax=',E12.5,' nbord=',"
        "I5)",
        g.dkm, sigmax, g.nbord);
    stop(3333);
  }
  const float border = static_cast<float>(g.nbord);
  g.yul = g.yul + border * g.delta;
  // Columns are stepped by subtracting dlon, so it is negative when longitude rises from left to
  // right. The sign must be set before the next line, which moves column 1 outwards: with xul =
  // 0.1, xlr = 0.3, a step of 0.01 and a border of 2, xul becomes 0.08.
  if (g.xul < g.xlr) g.dlon = -g.delta;
  g.xul = g.xul + border * g.dlon;
  // yul already includes the border on its own side, so adding border once more accounts for the
  // opposite side. Corners 4 steps apart with a border of 2 give 6 + 1.01 + 2 = 9.01, so 9 rows: 5
  // inside and 2 on each side.
  g.nrows = grid_count((g.yul - g.ylr) / g.delta + 1.01f + border);
  g.ncols = grid_count((g.xul - g.xlr) / g.dlon + 1.01f + border);
  rep.write(
      "(' gridded region contains',I4,' rows, ',I4,' cols',' including border ',I4,"
      "' rows and cols')",
      g.nrows, g.ncols, g.nbord);
}

// The site count with the line sites, in 64 bits.
bool too_many_sites(const Grid& g, std::int32_t max_sites) {
  return std::int64_t{g.irows} * g.icols + g.npts > max_sites;
}

void write_too_many_sites(ReportFile& rep, const Grid& g, std::int32_t max_sites) {
  rep.write("(' irows=',I4,' icols=',I4,' pts on line=',I4,' exceeds maxdim of ',I4)", g.irows,
            g.icols, g.npts, max_sites);
  stop(9999);
}

void read_window(Deck& deck, ReportFile& rep, std::int32_t max_sites, Grid& g) {
  g.window_line1 = deck.line() + 1;
  FreeRead r = deck.free("window record: irow1, irow2, icol1, icol2");
  g.irow1 = r.integer("irow1");
  g.irow2in = r.integer("irow2");
  g.icol1 = r.integer("icol1");
  g.icol2in = r.integer("icol2");
  g.window_line2 = deck.line();
  rep.write("(' for this run begin at row ',I3,' end row ',I3,', begin col ',I3,' end col ',I3)",
            g.irow1, g.irow2in, g.icol1, g.icol2in);
  if (g.irow1 < 0 || g.irow2in < 0 || g.icol1 < 0 || g.icol2in < 0) {
    deck.fail(
        "a negative row or column in the window: rows and columns count from 1, "
        "or irow1 = icol1 = 0 for line sites only");
  }
  // In 64 bits: a window of 2147483647 rows, or a wide border, passes the integers.
  const std::int64_t irow2 = std::int64_t{g.irow2in} + 2 * std::int64_t{g.nbord};
  const std::int64_t icol2 = std::int64_t{g.icol2in} + 2 * std::int64_t{g.nbord};
  // Row 1 is already the outermost border row, so both borders are added at the end of the window:
  // rows 1 to 10 with nbord = 2 become 1 to 14, which is 14 rows.
  std::int64_t irows = irow2 - g.irow1 + 1;
  std::int64_t icols = icol2 - g.icol1 + 1;
  // The window arithmetic gives 1 or more even for 0, 0, 0, 0, so the counts are cleared for a run
  // with line sites only.
  if (!g.has_grid()) {
    irows = 0;
    icols = 0;
  }
  g.irow2 = held(irow2);
  g.icol2 = held(icol2);
  g.irows = held(irows);
  g.icols = held(icols);
  if (irow2 < g.irow1) {
    rep.write("(' irow1 =',I4,'  too large--error stop')", g.irow1);
    stop(8888);
  }
  if (icol2 < g.icol1) {
    rep.write("(' icol1 =',I4,'   too large--error stop')", g.icol1);
    stop(9999);
  }
  // The two single tests must come first: with the largest window and border, each count is about
  // 6.4e9 and their product would pass even 64 bits.
  if (irows > max_sites || icols > max_sites || irows * icols > max_sites) {
    write_too_many_sites(rep, g, max_sites);
  }
  rep.write(
      "(' new coordinates (km) gridded area'/'       upper left=',2F9.2,'; lower right=',"
      "2F9.2)",
      g.xul * kEarthRadius, g.yul * kEarthRadius, g.xlr * kEarthRadius, g.ylr * kEarthRadius);
}

// Places nper sites evenly along one line from (x1, y1) to (x2, y2) = ends, in new
// coordinates; false when the 500th line site was reached before the line was done.
bool place_line_sites(std::int32_t nper, const std::array<float, 4>& ends, const Roteqr& roteqr,
                      Sincos& sc, ReportFile& rep, Grid& g) {
  const auto [x1, y1, x2, y2] = ends;
  float t = 0.0f;
  // Both ends are sites when nper is 2 or more: 5 sites lie at t = 0, 0.25, 0.5, 0.75 and 1. A
  // single site goes to the first end, and the division by 0 is avoided.
  const float dt = nper > 1 ? 1.0f / static_cast<float>(nper - 1) : 0.0f;
  for (std::int32_t k = 1; k <= nper; ++k) {
    // npts runs on over all the lines, so the limit is for their sum and is tested before the next
    // place is used.
    if (g.npts + 1 > kLineSites) {
      rep.write("(' more than 500 single points requested as sites',1X,'do 500')");
      return false;
    }
    g.npts = g.npts + 1;
    const float x = x1 + (x2 - x1) * t;
    const float y = y1 + (y2 - y1) * t;
    // BACKW is given row and column numbers, so entry 1 of the tables is borrowed for each point.
    // The site lines must therefore be read before fill_sincos, as read_head does, or the values
    // of the grid would be overwritten.
    sc.sinx(1) = std::sin(x);
    sc.cosx(1) = std::cos(x);
    sc.siny(1) = std::sin(y);
    sc.cosy(1) = std::cos(y);
    BACKW(roteqr, sc, 1, 1, g.plon(g.npts), g.plat(g.npts));
    g.xpt(g.npts) = kEarthRadius * x;
    g.ypt(g.npts) = kEarthRadius * y;
    t = t + dt;
  }
  return true;
}

std::array<float, 4> read_line_ends(Deck& deck, std::int32_t line) {
  FreeRead r =
      deck.free("end points of site line " + std::to_string(line) + ": lon1, lat1, lon2, lat2");
  std::array<float, 4> v{};
  r.reals("end point", v);
  return v;
}

void read_site_lines(Deck& deck, ReportFile& rep, std::int32_t imode, const Roteqr& roteqr,
                     Sincos& sc, Grid& g) {
  g.lines_line1 = deck.line() + 1;
  const std::int32_t nlines = deck.free("site-line count: nlines").integer("nlines");
  rep.write("(' sites are also located on ',I3,' line(s)')", nlines);
  if (nlines < 0) deck.fail("nlines = " + std::to_string(nlines) + ": 0 or more lines expected");
  // No nper record is read in this case, and npts keeps its starting value of 0.
  if (nlines == 0) return;
  const std::int32_t at = deck.line();
  const std::string asks = " that nlines = " + std::to_string(nlines) + " (read from deck line " +
                           std::to_string(at) + ") asks for";
  std::int32_t nper = 0;
  {
    // nper is read only because nlines is not 0: its errors always name the count.
    const Deck::Counted c(deck, "nper, the sites per line" + asks, 0);
    nper = deck.free("sites per line: nper").integer("nper");
  }
  rep.write("(I4,' sites per line')", nper);
  if (nper < 1)
    deck.fail("nper = " + std::to_string(nper) + ": at least one site per line expected");
  g.npts = 0;
  bool room = true;
  const std::int32_t first = deck.line() + 1;
  for (std::int32_t line = 1; line <= nlines; ++line) {
    const Deck::Counted c(deck,
                          "the end points of site line " + std::to_string(line) + " of the " +
                              std::to_string(nlines) + asks,
                          first + line - 1);
    std::array<float, 4> v = read_line_ends(deck, line);
    // Lines after the 500th site are read, so that the deck stays in step, but not used.
    if (!room) continue;
    // Echoed as read, ahead of the conversion to radians.
    rep.write("(' line ',I2,' end points at ',F7.3,',',F7.3,' and ',F7.3,',',F7.3)", line, v[0],
              v[1], v[2], v[3]);
    to_radians(imode, v);
    std::array<float, 4> ends{};
    TOEQR(roteqr, v[0], v[1], ends[0], ends[1]);
    TOEQR(roteqr, v[2], v[3], ends[2], ends[3]);
    // With 200 sites per line, the third line places sites 401 to 500 and returns false; from then
    // on the lines are just read past.
    room = place_line_sites(nper, ends, roteqr, sc, rep, g);
  }
}

}  // namespace

void read_grid(Deck& deck, ReportFile& rep, RunModel& m, std::int32_t max_sites) {
  const float sigmax = m.head.sigmax;
  Scale& scale = m.scale;
  Roteqr& roteqr = m.roteqr;
  Sincos& sincos = m.sincos;
  Grid& grid = m.grid;
  read_scale(deck, rep, scale);
  read_equator(deck, rep, scale.imode, roteqr);
  grid.orientation_line = deck.line();
  read_corners(deck, rep, scale.imode, sigmax, roteqr, grid);
  grid.corners_line = deck.line();
  read_window(deck, rep, max_sites, grid);
  read_site_lines(deck, rep, scale.imode, roteqr, sincos, grid);
  grid.lines_line2 = deck.line();
  // read_window tested the grid sites alone, as the line sites were not known then; this test
  // takes both together.
  if (too_many_sites(grid, max_sites)) write_too_many_sites(rep, grid, max_sites);
  // The product fits 32 bits, because the test above has held it to max_sites.
  grid.nsite = grid.irows * grid.icols;
}

}  // namespace hazbox

// The report page of a one-window run: what the exporter kept, put in the page's terms.
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>
#include <string_view>

#include "collect.h"
#include "paths.h"
#include "sha256.h"

namespace hazbox::exporting {

namespace {

// Radians in one degree: dividing an angle by it gives degrees, so 1.5708 becomes about 90.
constexpr float kRad = 0.0174533f;
// In km, so dividing an arc by it gives radians: 111.3 km is about 0.01745, or one degree.
constexpr float kEarthRadius = 6378.0f;

// New-frame longitude x and latitude y (radians) back to geographic degrees, appended.
void add_geographic(const Roteqr& roteqr, float x, float y, std::vector<float>& out) {
  // The angles become a unit vector, rotinv turns it back to the geographic frame, and the new
  // longitude and latitude are read off the result.
  Vec3 v{"v"};
  v(1) = std::cos(x) * std::cos(y);
  v(2) = std::sin(x) * std::cos(y);
  v(3) = std::sin(y);
  Vec3 w{"w"};
  VECMPY(roteqr.rotinv, v, w);
  // Rounding in the product can leave w(3) just beyond 1 in size, for which asin returns NaN, so
  // it is clamped first.
  const float z = std::fmax(-1.0f, std::fmin(1.0f, w(3)));
  out.push_back(std::atan2(w(2), w(1)) / kRad);
  out.push_back(std::asin(z) / kRad);
}

void add_km(const Roteqr& roteqr, float x, float y, std::vector<float>& out) {
  add_geographic(roteqr, x / kEarthRadius, y / kEarthRadius, out);
}

// A point of the bordered grid at row i and column j, which may be half-way between two.
void add_grid_point(const Grid& g, const Roteqr& roteqr, float i, float j,
                    std::vector<float>& out) {
  // Rows and columns count from 1 at (xul, yul), and both x and y fall as they grow: j = 3 lies
  // two steps of dlon below xul.
  add_geographic(roteqr, g.xul - (j - 1.0f) * g.dlon, g.yul - (i - 1.0f) * g.delta, out);
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The inner window's edge, cell edges all round, clockwise from the top left.
void window_outline(const Grid& g, const Roteqr& roteqr, std::vector<float>& out) {
  if (!g.has_grid()) return;
  // A cell is centred on its whole-number row and column, so its edges lie half a step off. With
  // irow1 = 1, irow2 = 10 and nbord = 2 the inner rows are 3 to 8 and the edges 2.5 and 8.5.
  const float i0 = static_cast<float>(g.irow1 + g.nbord) - 0.5f;
  const float i1 = static_cast<float>(g.irow2 - g.nbord) + 0.5f;
  const float j0 = static_cast<float>(g.icol1 + g.nbord) - 0.5f;
  const float j1 = static_cast<float>(g.icol2 - g.nbord) + 0.5f;
  // Each side starts at its own corner and stops before the next, which the following loop adds,
  // so no corner is doubled and the ring is left open. An inner window of 6 rows and 4 columns
  // gives 4 + 6 + 4 + 6 = 20 points. A point per cell edge is needed because a straight grid line
  // may curve in geographic degrees.
  for (float j = j0; j < j1; j += 1.0f) add_grid_point(g, roteqr, i0, j, out);
  for (float i = i0; i < i1; i += 1.0f) add_grid_point(g, roteqr, i, j1, out);
  for (float j = j1; j > j0; j -= 1.0f) add_grid_point(g, roteqr, i1, j, out);
  for (float i = i1; i > i0; i -= 1.0f) add_grid_point(g, roteqr, i, j0, out);
}

}  // namespace

// Fills parallel arrays: each site adds one entry to isite, lon, lat, row and col and eight
// numbers to cell. The window is drawn before the sites are looked at, so an empty list still
// gives the outline.
void page_sites(const Grid& g, const Roteqr& roteqr, const std::vector<PageSite>& sites,
                ReportPage& p) {
  window_outline(g, roteqr, p.window);
  const float nan = std::nanf("");
  for (const PageSite& s : sites) {
    p.isite.push_back(s.isite);
    p.lon.push_back(s.lon);
    p.lat.push_back(s.lat);
    // A site numbered above nsite has no grid cell. It still gets zeros and eight NaNs, or the
    // entries of later sites would shift against isite.
    if (s.isite > g.nsite) {
      p.row.push_back(0);
      p.col.push_back(0);
      p.cell.insert(p.cell.end(), 8, nan);
      continue;
    }
    // Sites are numbered from 1 along each row, border included. With icols = 10, site 23 gives 22
    // / 10 = 2 and 22 % 10 = 2, two rows and two columns past the first.
    const std::int32_t i = g.irow1 + (s.isite - 1) / g.icols;
    const std::int32_t j = g.icol1 + (s.isite - 1) % g.icols;
    // The page counts without the border: with nbord = 2, grid row 3 becomes row 1.
    p.row.push_back(i - g.nbord);
    p.col.push_back(j - g.nbord);
    const float fi = static_cast<float>(i), fj = static_cast<float>(j);
    // Corners run top left, top right, bottom right, bottom left, each a longitude and a latitude,
    // which makes the eight numbers per site.
    add_grid_point(g, roteqr, fi - 0.5f, fj - 0.5f, p.cell);
    add_grid_point(g, roteqr, fi - 0.5f, fj + 0.5f, p.cell);
    add_grid_point(g, roteqr, fi + 0.5f, fj + 0.5f, p.cell);
    add_grid_point(g, roteqr, fi + 0.5f, fj - 0.5f, p.cell);
  }
}

namespace {

// The sources of the largest shares at each site, when the disaggregation gave them all.
void shares(PartShares& parts, std::size_t n, ReportPage& p) {
  // All or nothing: the sizes must fit n sites of kPageParts slots, each with one share per map
  // column and two curves of all levels. p.maps and p.levels must therefore be filled before the
  // call. The large arrays are moved out of parts, so it can serve one page only.
  const std::size_t slots = n * kPageParts;
  if (parts.ids.empty() || parts.which.size() != slots ||
      parts.shares.size() != slots * p.maps.size() ||
      parts.curves.size() != slots * 2 * p.levels.size()) {
    return;
  }
  p.share_ids = parts.ids;
  p.share_names = parts.names;
  p.share_which = std::move(parts.which);
  p.shares = std::move(parts.shares);
  p.source_curves = std::move(parts.curves);
}

}  // namespace

void page_summary(const RunModel& r, const std::string& deck, ReportPage& p) {
  const Grid& g = r.grid;
  p.title = trimmed(r.head.title);
  p.deck = deck;
  p.version = HAZBOX_VERSION;
  p.prob = r.extprb.prob;
  p.sigma = r.scale.sigma;
  p.scale = r.scale.scale;
  for (std::int32_t j = 1; j <= r.exptim.nexp; ++j) p.iexp.push_back(r.exptim.iexp(j));
  // The border lies on both sides, so it comes off twice: irows = 14 with nbord = 2 gives 10 rows.
  // Without a grid, rows and cols keep the values the page came with.
  if (g.has_grid()) {
    p.rows = g.irows - 2 * g.nbord;
    p.cols = g.icols - 2 * g.nbord;
  }
  p.nbord = g.nbord;
  p.step = g.delta / kRad;
  p.step_km = g.dkm;
  p.grid_sites = p.rows * p.cols;
  p.line_sites = g.npts;
}

// Builds the page in dependency order: the map names and levels come first because the block
// filter and the size checks in shares count with them.
ReportPage run_page(const RunPage& r) {
  ReportPage p;
  const RunModel& s = r.model;
  page_summary(s, r.files.deck, p);
  p.deck_sha256 = sha256_hex(file_text(r.files.deck));
  p.sources = r.sources;
  p.maps = exposure_names(r.c.iexp, "gm_");
  for (const std::int32_t k : r.c.levels) p.levels.push_back(s.boxlev.box(k));
  // A run without a report block shows no sites: map.csv has none either.
  if (r.last.number == 0 || r.last.sites.empty()) {
    page_sites(s.grid, s.roteqr, {}, p);
    return p;
  }
  std::vector<PageSite> sites;
  // sites, sdmin and curves grow in the same loop, so they keep one common site order.
  for (const SiteResult& site : r.last.sites) {
    sites.push_back({site.isite, site.lon, site.lat});
    p.sdmin.push_back(site.sdist);
    add_curve(r.c, site.curve, s.nbox.nbscl, p.curves);
  }
  page_sites(s.grid, s.roteqr, sites, p);
  // A block holds one value per site and map column: 5 sites and 3 exposure times, each without
  // and with sigma, need 30. An earlier block of another size cannot be matched to the sites and
  // is dropped.
  const std::size_t values = sites.size() * p.maps.size();
  for (const PageBlock& b : r.earlier) {
    if (b.values.size() == values) p.blocks.push_back(b);
  }
  // Added after the earlier blocks, so the last entry is the one whose sites the page lists.
  p.blocks.push_back(page_block(r.c, r.last));
  shares(r.parts, sites.size(), p);
  return p;
}

PageSource page_source(const Source& src, const Roteqr& roteqr) {
  const SourceHeader& h = src.header;
  PageSource p;
  // ifault is tested first, so icode matters only for a source that is not a fault.
  p.kind = src.ifault == 1 ? "fault" : h.icode == 98 ? "smoothed area" : "area";
  p.name = trimmed(h.aname);
  p.levels = src.recur.nlev;
  p.rate = src.recur.tot1;
  p.line = h.line;
  if (src.ifault == 1) {
    const Faults& f = src.faults;
    for (std::int32_t k = 1; k <= f.nflt; ++k) {
      std::vector<float> trace;
      for (std::int32_t j = 1; j <= f.npt(k); ++j) add_km(roteqr, f.fx(j, k), f.fy(j, k), trace);
      p.parts.push_back(std::move(trace));
    }
    return p;
  }
  const Quads& q = src.quads;
  // Quadrilateral i lies between the point pairs i and i + 1, so nquad of them use nquad + 1
  // pairs. Where across(i) holds, the pairs are not joined.
  for (std::int32_t i = 1; i <= src.area.nquad; ++i) {
    if (src.area.across(i)) continue;
    std::vector<float> quad;
    // Going 1, 2 on pair i and then 2, 1 on pair i + 1 walks round the edge without crossing it.
    // The ring is left open here.
    add_km(roteqr, q.xq(1, i), q.yq(1, i), quad);
    add_km(roteqr, q.xq(2, i), q.yq(2, i), quad);
    add_km(roteqr, q.xq(2, i + 1), q.yq(2, i + 1), quad);
    add_km(roteqr, q.xq(1, i + 1), q.yq(1, i + 1), quad);
    p.parts.push_back(std::move(quad));
  }
  return p;
}

// Cuts the report into blocks, from a line that starts with a form feed to the next that starts
// with "   ratio", and returns the last `sites` of them. Lines outside a block are ignored.
std::vector<std::string> site_blocks(std::istream& report, std::size_t sites) {
  std::deque<std::string> blocks;  // the last `sites` of them: a report of many blocks is large
  std::string block, line;
  bool in_block = false;
  while (std::getline(report, line)) {
    if (line.starts_with('\f')) {
      in_block = true;
      // Copies from the second character on, dropping the form feed. A form feed inside an
      // unfinished block discards what was gathered and starts again.
      block.assign(line, 1);
      block += '\n';
    } else if (in_block) {
      block += line;
      block += '\n';
      if (line.starts_with("   ratio")) {
        blocks.push_back(std::move(block));
        // With sites = 3 and ten blocks in the report, blocks 8 to 10 remain.
        if (blocks.size() > sites) blocks.pop_front();
        block.clear();
        in_block = false;
      }
    }
  }
  // Too few complete blocks give an empty result, not a partial one that could be matched to the
  // wrong sites.
  if (blocks.size() < sites) return {};
  return std::vector<std::string>(std::make_move_iterator(blocks.begin()),
                                  std::make_move_iterator(blocks.end()));
}

}  // namespace hazbox::exporting

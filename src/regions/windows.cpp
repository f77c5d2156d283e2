#include <cstdint>

#include "regions.h"

namespace hazbox::regions {

namespace {

std::int32_t ceil_div(std::int32_t a, std::int32_t b) { return (a + b - 1) / b; }

// `n` bands as even as may be over 1..`total` from `first` on: the larger ones first.
std::vector<std::pair<std::int32_t, std::int32_t>> bands(std::int32_t first, std::int32_t total,
                                                         std::int32_t n) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  std::int32_t at = first;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t size = total / n + (k < total % n ? 1 : 0);
    out.emplace_back(at, at + size - 1);
    at += size;
  }
  return out;
}

struct Tiling {
  std::int32_t row_bands = 0, col_bands = 0;
};

// A window of r x c inner sites, with its border and the line sites, fits one run.
bool fits(std::int32_t r, std::int32_t c, std::int32_t nbord, std::int32_t npts) {
  return std::int64_t{r + 2 * nbord} * (c + 2 * nbord) + npts <= kSites;
}

std::string size_text(std::int32_t r, std::int32_t c, std::int32_t nbord, std::int32_t npts) {
  return std::to_string(r) + " x " + std::to_string(c) + " inner sites need " +
         std::to_string(r + 2 * nbord) + " x " + std::to_string(c + 2 * nbord) +
         " sites with the border of " + std::to_string(nbord) +
         (npts > 0 ? " (and the " + std::to_string(npts) + " line sites in the first window)"
                   : std::string()) +
         "; one run holds " + std::to_string(kSites);
}

// Fewest windows of at most `sites` inner sites that fit a run, their count a multiple of
// `slots` when that is 1 or more; of those, the fewest sites computed in all (borders
// counted), which favours square windows.
Tiling by_sites(std::int32_t rows, std::int32_t cols, std::int32_t nbord, std::int32_t npts,
                std::int32_t sites, std::int32_t slots) {
  Tiling best;
  std::int64_t best_count = 0, best_work = 0;
  for (std::int32_t nr = 1; nr <= rows; ++nr) {
    const std::int32_t r = ceil_div(rows, nr);
    for (std::int32_t nc = 1; nc <= cols; ++nc) {
      const std::int32_t c = ceil_div(cols, nc);
      if (std::int64_t{r} * c > sites || !fits(r, c, nbord, npts)) continue;
      const std::int64_t count = std::int64_t{nr} * nc;
      if (slots > 0 && count % slots != 0) continue;
      const std::int64_t work = std::int64_t{rows + 2 * nbord * nr} * (cols + 2 * nbord * nc);
      if (best.row_bands == 0 || count < best_count || (count == best_count && work < best_work)) {
        best = {nr, nc};
        best_count = count;
        best_work = work;
      }
      break;  // more column bands only make more windows
    }
  }
  // Windows of one site each fit whenever any window does.
  if (best.row_bands == 0 && (sites < 1 || !fits(1, 1, nbord, npts))) {
    throw RegionError("no window fits one run: even " + size_text(1, 1, nbord, npts) +
                      (sites < 1 ? " (--sites must be 1 or more)" : ""));
  }
  if (best.row_bands == 0) {
    throw RegionError("no multiple of " + std::to_string(slots) + " windows covers " +
                      std::to_string(rows) + " x " + std::to_string(cols) +
                      " inner sites, each window fitting one run");
  }
  return best;
}

}  // namespace

std::vector<Window> plan_windows(const Grid& g, const Shape& shape) {
  const Window whole{g.irow1, g.irow2in, g.icol1, g.icol2in, true};
  if (!g.has_grid()) return {whole};  // line sites only: one run as the deck stands
  if (g.irow2 + 1 > kSinCos || g.icol2 + 1 > kSinCos) {
    throw RegionError("the window needs " + std::to_string(g.irow2 + 1) + " rows and " +
                      std::to_string(g.icol2 + 1) +
                      " columns in the sine/cosine tables, which hold " + std::to_string(kSinCos) +
                      ": a run of any part of it stops");
  }
  const std::int32_t rows = whole.rows(), cols = whole.cols();
  if (rows < 1 || cols < 1) {
    throw RegionError("the window holds no inner site: rows " + std::to_string(whole.row1) +
                      " to " + std::to_string(whole.row2) + ", columns " +
                      std::to_string(whole.col1) + " to " + std::to_string(whole.col2));
  }
  Tiling t;
  if (shape.rows > 0 || shape.cols > 0) {
    const std::int32_t r = shape.rows > 0 ? std::min(shape.rows, rows) : rows;
    const std::int32_t c = shape.cols > 0 ? std::min(shape.cols, cols) : cols;
    if (!fits(r, c, g.nbord, g.npts))
      throw RegionError("windows of " + size_text(r, c, g.nbord, g.npts));
    t = {ceil_div(rows, r), ceil_div(cols, c)};
  } else {
    t = by_sites(rows, cols, g.nbord, g.npts, shape.sites, shape.slots);
  }
  std::vector<Window> out;
  for (const auto& [r1, r2] : bands(whole.row1, rows, t.row_bands)) {
    for (const auto& [c1, c2] : bands(whole.col1, cols, t.col_bands)) {
      out.push_back(Window{r1, r2, c1, c2, out.empty()});
    }
  }
  return out;
}

}  // namespace hazbox::regions

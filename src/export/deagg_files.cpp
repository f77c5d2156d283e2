#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "deagg.h"
#include "quoting.h"

namespace hazbox::exporting {

namespace {

float nan() { return std::nanf(""); }

std::string num(float v) { return std::isnan(v) ? std::string() : number(v); }

// The curve of one yearly event in bin k alone: a part's exceedances are its events times
// these (the spreading is linear in the bins).
struct UnitCurves {
  std::vector<SiteCurve> bin;
  explicit UnitCurves(const RunModel& f) : bin(kBins) {
    SpreadShares shares;
    Ebox e{"unit"};
    for (std::int32_t k = 1; k <= kBins; ++k) {
      e.fill(0.0f);
      e(k) = 1.0f;
      site_curve(e, f.scale.sigma, f, shares, bin[static_cast<std::size_t>(k - 1)]);
    }
  }
};

// A part's shares of the site's rates at its extreme-value levels, and the epsilon band of its
// bin at each level (sigma side): the number of sigmas above the bin's ground motions that the
// level lies.
DeaggShares shares_of(const DeaggPart& p, const SiteCurve& total, const RunModel& f,
                      const UnitCurves& unit, SiteCurve& part) {
  part = unit.bin[static_cast<std::size_t>(p.bin - 1)];
  for (std::int32_t k = 1; k <= kBins; ++k) part.excq(k) = part.excq(k) * p.events;
  for (std::int32_t k = 1; k <= kLevels; ++k) part.excv(k) = part.excv(k) * p.events;
  DeaggShares s;
  const float sigma = f.scale.sigma;
  for (std::int32_t j = 1; j <= f.exptim.nexp; ++j) {
    const float gq = total.gmq(j), gv = total.gmv(j);
    const std::optional<float> q = part_share(part, total, f, false, gq);
    const std::optional<float> v = part_share(part, total, f, true, gv);
    s.share.push_back(q ? *q : nan());
    s.share_sigma.push_back(v ? *v : nan());
    const bool open = gv <= 0.0f || sigma == 0.0f;
    const float lg = open ? 0.0f : std::log(gv);
    s.eps_lo.push_back(open ? nan() : (lg - f.boxlev.boxln(p.bin)) / sigma);
    s.eps_hi.push_back(open || p.bin == 1 ? nan() : (lg - f.boxlev.boxln(p.bin - 1)) / sigma);
  }
  return s;
}

// The share-weighted mean and the mode of magnitude and distance band (its middle) over the
// parts of known magnitude and closed band; the mode is the magnitude and band of the largest
// share summed over the sources.
struct Summary {
  double wsum = 0, mag = 0, dist = 0;
  std::map<std::pair<float, std::int32_t>, std::pair<float, float>> cells;  // -> share, middle
  void add(const DeaggPart& p, float share) {
    if (std::isnan(share) || std::isnan(p.mag) || std::isnan(p.dist_hi)) return;
    const float middle = (p.dist_lo + p.dist_hi) / 2.0f;
    wsum += share;
    mag += static_cast<double>(share) * p.mag;
    dist += static_cast<double>(share) * middle;
    auto& cell = cells[{p.mag, p.bin}];
    cell.first += share;
    cell.second = middle;
  }
  // mean_mag, mean_dist, mode_mag, mode_dist; NaN where no part has a share.
  std::vector<float> values() const {
    if (wsum <= 0.0) return {nan(), nan(), nan(), nan()};
    auto best = cells.begin();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
      if (it->second.first > best->second.first) best = it;
    }
    return {static_cast<float>(mag / wsum), static_cast<float>(dist / wsum), best->first.first,
            best->second.second};
  }
};

void headers(std::ostream& out, std::ostream& summary, const Collected& c) {
  Fields meta = c.meta;
  meta.emplace(meta.end() - 1, "approximate", quoted(kDeaggApproximate));
  out << metadata(meta) << '\n'
      << "site,lon,lat,source,name,level,mag,mag_lo,mag_hi,bin,dist_lo,dist_hi,events";
  const std::vector<std::string> times = exposure_labels(c.iexp);
  for (const std::string& t : times) out << ",eps_lo_" << t << ",eps_hi_" << t;
  for (const char* side : {"", "_sigma"}) {
    for (const std::string& t : times) out << ",rate_" << t << side << ",share_" << t << side;
  }
  out << '\n';
  summary << metadata(meta) << '\n' << "site,lon,lat";
  for (const char* side : {"", "_sigma"}) {
    for (const std::string& t : times) {
      for (const char* v : {"mean_mag_", "mean_dist_", "mode_mag_", "mode_dist_"})
        summary << ',' << v << t << side;
    }
  }
  summary << '\n';
}

// The page's cells of one site: the parts summed by magnitude and band, shares at each map
// column (times without variability, then with it).
void page_cells(const std::vector<DeaggPart>& parts, const std::vector<DeaggShares>& shares,
                std::size_t nexp, PageDeagg& page) {
  std::map<std::pair<float, std::int32_t>, std::size_t> at;  // -> cell
  const std::size_t width = 3 + 2 * nexp;
  for (std::size_t n = 0; n < parts.size(); ++n) {
    const DeaggPart& p = parts[n];
    if (std::isnan(p.mag)) continue;
    auto [it, added] = at.try_emplace({p.mag, p.bin}, at.size());
    if (added) {
      page.cells.insert(page.cells.end(), {p.mag, p.dist_lo, p.dist_hi});
      page.cells.insert(page.cells.end(), 2 * nexp, 0.0f);
    }
    float* cell = page.cells.data() + it->second * width + 3;
    for (std::size_t j = 0; j < nexp; ++j) {
      const float q = shares[n].share[j], v = shares[n].share_sigma[j];
      if (!std::isnan(q)) cell[j] += q;
      if (!std::isnan(v)) cell[nexp + j] += v;
    }
  }
}

}  // namespace

void write_deagg(std::ostream& out, std::ostream& summary, const Collected& c, const Deagg& d,
                 const std::vector<SiteResult>& totals, const RunModel& f,
                 std::vector<PageDeagg>* page) {
  headers(out, summary, c);
  const UnitCurves unit(f);
  SiteCurve part;
  const auto nexp = static_cast<std::size_t>(f.exptim.nexp);
  for (std::size_t i = 0; i < d.sites().size(); ++i) {
    const std::int32_t isite = d.sites()[i];
    const SiteResult* site = nullptr;
    for (const SiteResult& s : totals) site = s.isite == isite ? &s : site;
    if (site == nullptr) continue;
    const std::string where =
        std::to_string(isite) + ',' + number(site->lon) + ',' + number(site->lat);
    std::vector<Summary> sums(2 * nexp);
    std::vector<DeaggShares> shares;
    for (const DeaggPart& p : d.parts(i)) {
      shares.push_back(shares_of(p, site->curve, f, unit, part));
      const DeaggShares& s = shares.back();
      out << where << ',' << p.source << ','
          << csv_field(d.names()[static_cast<std::size_t>(p.source)]) << ',';
      if (p.level > 0) out << p.level;
      out << ',' << num(p.mag) << ',' << num(p.mag_lo) << ',' << num(p.mag_hi) << ',' << p.bin
          << ',' << num(p.dist_lo) << ',' << num(p.dist_hi) << ',' << number(p.events);
      for (std::size_t j = 0; j < nexp; ++j)
        out << ',' << num(s.eps_lo[j]) << ',' << num(s.eps_hi[j]);
      for (const bool sigma : {false, true}) {
        for (std::size_t j = 0; j < nexp; ++j) {
          const float sh = sigma ? s.share_sigma[j] : s.share[j];
          // The site's rate at its extreme-value level is -ln(prob) / T by the level's
          // definition; the part's rate is its share of that.
          const float rate = f.extprb.aprob / f.exptim.texp(static_cast<std::int32_t>(j) + 1);
          out << ',' << num(sh * rate) << ',' << num(sh);
          sums[(sigma ? nexp : 0) + j].add(p, sh);
        }
      }
      out << '\n';
    }
    summary << where;
    PageDeagg cells;
    cells.isite = isite;
    for (const Summary& s : sums) {
      for (const float v : s.values()) {
        summary << ',' << num(v);
        cells.summary.push_back(v);
      }
    }
    summary << '\n';
    if (page != nullptr) {
      page_cells(d.parts(i), shares, nexp, cells);
      page->push_back(std::move(cells));
    }
  }
}

}  // namespace hazbox::exporting

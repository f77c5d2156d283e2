/*
 * Splits the hazard of each site among its sources and writes one CSV row per site and source.
 * write_sources builds the curve of a source, and part_share compares it with the site's total at
 * the total's own ground motion. The same shares and curves go to PageParts, which holds one site
 * at a time until site_done hands them to keep_largest for the report page. The columns run
 * without variability first, then with it, and by exposure time within each; the header, the rows
 * and the page arrays all depend on that order.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

#include "collect.h"

namespace hazbox::exporting {

namespace {

// The yearly events at or above box(k): without variability k = 1 .. nbox, with it 1 .. nball.
float exc(const SiteCurve& c, bool sigma, std::int32_t k) { return sigma ? c.excv(k) : c.excq(k); }

// The report page's part of the disaggregation: every part's shares and curves at one site,
// of which the kPageParts of the largest shares are kept.
class PageParts {
 public:
  // A null page turns every method into a no-op, so the caller need not test for it. The names are
  // added in source order, which lets the indices in page->which point into them. c is kept by
  // reference and must outlive this object.
  PageParts(const Collected& c, const Contributions& parts, PartShares* page)
      : page_(page), c_(c), parts_(parts.size()) {
    if (page == nullptr) return;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      page->ids.push_back(parts.source(i));
      page->names.push_back(parts.name(i));
    }
  }

  // A missing share is stored as NaN, not skipped, because keep_largest finds a share by its
  // position.
  void share(std::optional<float> sh) {
    if (page_ != nullptr) shares_.push_back(sh ? *sh : std::nanf(""));
  }

  // The part's exceedances at the curve levels, as curves.csv gives a site's.
  void curves(const SiteCurve& part, std::int32_t nbscl) {
    if (page_ != nullptr) add_curve(c_, part, nbscl, curves_);
  }

  // To be called once per site, after all its sources. Without the clearing, the next site's
  // values would land behind these and the first site would be ranked again.
  void site_done() {
    if (page_ == nullptr) return;
    // Twice the exposure times: one column without variability and one with it for each.
    keep_largest(shares_, curves_, parts_, 2 * c_.iexp.size(), *page_);
    shares_.clear();
    curves_.clear();
  }

 private:
  PartShares* page_;
  const Collected& c_;
  std::size_t parts_;
  std::vector<float> shares_, curves_;  // of the site in hand: (part, column), (part, level)
};

// Each label gives three columns, such as gm_50yr, rate_50yr and share_50yr, and the set is
// repeated with _sigma.
void header(std::ostream& out, const Collected& c) {
  out << metadata(c.meta) << '\n' << "site,lon,lat,source,name";
  for (const char* side : {"", "_sigma"}) {
    for (const std::string& t : exposure_labels(c.iexp)) {
      const std::string yr = t + side;
      out << ",gm_" << yr << ",rate_" << yr << ",share_" << yr;
    }
  }
  out << '\n';
}

}  // namespace

// Finds the boxes around x, takes the ratio of part to total at both and interpolates linearly.
// With boxes 0.1 and 0.2, x = 0.15 and ratios 0.4 and 0.6, t is 0.5 and the share 0.5. There is no
// share when x is not positive or the total is zero at the lower box.
std::optional<float> part_share(const SiteCurve& part, const SiteCurve& total, const RunModel& m,
                                bool sigma, float x) {
  const Boxlev& b = m.boxlev;
  // The two curves have different lengths. The search stops at top - 1, so that k + 1 is still on
  // the curve.
  const std::int32_t top = sigma ? m.nbox.nball : m.nbox.nbox;
  std::int32_t k = 1;
  while (k < top - 1 && b.box(k + 1) <= x) ++k;
  if (x <= 0.0f || exc(total, sigma, k) <= 0.0f) return std::nullopt;
  const float lo = exc(part, sigma, k) / exc(total, sigma, k);
  // With no total at the upper box the ratio there would divide by zero, so the lower one stands
  // alone.
  if (exc(total, sigma, k + 1) <= 0.0f) return lo;
  const float hi = exc(part, sigma, k + 1) / exc(total, sigma, k + 1);
  // Two equal boxes would also divide by zero, so t is 0 for them. The clamp that follows keeps x
  // outside the two boxes at the nearer ratio.
  float t = b.box(k + 1) > b.box(k) ? (x - b.box(k)) / (b.box(k + 1) - b.box(k)) : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return lo + t * (hi - lo);
}

// Ranks the sources of one site by their largest share in any column and appends the first
// kPageParts to the page.
void keep_largest(const std::vector<float>& shares, const std::vector<float>& curves,
                  std::size_t parts, std::size_t cols, PartShares& page) {
  const std::size_t ncurve = parts == 0 ? 0 : curves.size() / parts;
  std::vector<std::pair<float, std::size_t>> order;  // largest share first, then deck order
  for (std::size_t i = 0; i < parts; ++i) {
    // Lies below a share of 0, so a source with only NaN shares sorts behind one that has a zero
    // share.
    float top = -1.0f;
    for (std::size_t m = 0; m < cols; ++m) {
      const float v = shares[i * cols + m];
      if (!std::isnan(v)) top = std::fmax(top, v);
    }
    // The negated share puts the largest first in an ascending sort, and the index settles ties:
    // shares 0.2, 0.5, 0.5 come out as sources 1, 2, 0.
    order.emplace_back(-top, i);
  }
  std::sort(order.begin(), order.end());
  // Every site gets the same number of slots, so the page can find them by position. Slots without
  // a source hold -1, NaN shares and zero curves.
  for (std::size_t slot = 0; slot < kPageParts; ++slot) {
    const bool used = slot < order.size();
    const std::size_t i = used ? order[slot].second : 0;
    page.which.push_back(used ? static_cast<std::int32_t>(i) : -1);
    for (std::size_t m = 0; m < cols; ++m) {
      page.shares.push_back(used ? shares[i * cols + m] : std::nanf(""));
    }
    for (std::size_t k = 0; k < ncurve; ++k) {
      page.curves.push_back(used ? curves[i * ncurve + k] : 0.0f);
    }
  }
}

void write_sources(std::ostream& out, const Collected& c, Contributions& parts,
                   const std::vector<SiteResult>& totals, const RunModel& m, PartShares* page) {
  header(out, c);
  SpreadShares shares;
  SiteCurve part;
  Ebox ebox{"ebox"};
  const auto nexp = static_cast<std::int32_t>(c.iexp.size());
  PageParts kept(c, parts, page);
  for (const SiteResult& site : totals) {
    const SiteCurve& total = site.curve;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts.site_bins(i, site.isite, ebox);
      site_curve(ebox, m.scale.sigma, m, shares, part);
      out << site.isite << ',' << number(site.lon) << ',' << number(site.lat) << ','
          << parts.source(i) << ',' << csv_field(parts.name(i));
      for (const bool sigma : {false, true}) {
        for (std::int32_t j = 1; j <= nexp; ++j) {
          // The level is the site's total one, so all sources of a site are compared at the same
          // ground motion.
          const float gm = sigma ? total.gmv(j) : total.gmq(j);
          const std::optional<float> sh = part_share(part, total, m, sigma, gm);
          out << ',' << number(gm);
          if (sh) {
            // The site's rate at its extreme-value level is -ln(prob) / T by the level's
            // definition; the part's rate is its share of that.
            const float rate = m.extprb.aprob / m.exptim.texp(j);
            // A site rate of 0.002 and a share of 0.25 give 0.0005 for the source.
            out << ',' << number(*sh * rate) << ',' << number(*sh);
          } else {
            // Two empty fields stand for rate and share, so later columns keep their places.
            out << ",,";
          }
          kept.share(sh);
        }
      }
      kept.curves(part, m.nbox.nbscl);
      out << '\n';
    }
    kept.site_done();
  }
}

}  // namespace hazbox::exporting

#include <optional>
#include <ostream>

#include "collect.h"

namespace hazbox::exporting {

namespace {

// The yearly events at or above box(k): without variability k = 1 .. nbox, with it 1 .. nball.
float exc(const SiteCurve& c, bool sigma, std::int32_t k) { return sigma ? c.excv(k) : c.excq(k); }

// The part's share of the site's exceedances at ground motion x: its share at each of the two
// box levels around x, interpolated linearly in ground motion. At each box level the shares of
// all parts add up to 1, so they do at x. None when x is 0 (not reached) or the site has no
// exceedance there.
std::optional<float> share(const SiteCurve& part, const SiteCurve& total, const RunModel& m,
                           bool sigma, float x) {
  const Boxlev& b = m.boxlev;
  const std::int32_t top = sigma ? m.nbox.nball : m.nbox.nbox;
  std::int32_t k = 1;
  while (k < top - 1 && b.box(k + 1) <= x) ++k;
  if (x <= 0.0f || exc(total, sigma, k) <= 0.0f) return std::nullopt;
  const float lo = exc(part, sigma, k) / exc(total, sigma, k);
  if (exc(total, sigma, k + 1) <= 0.0f) return lo;
  const float hi = exc(part, sigma, k + 1) / exc(total, sigma, k + 1);
  float t = b.box(k + 1) > b.box(k) ? (x - b.box(k)) / (b.box(k + 1) - b.box(k)) : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return lo + t * (hi - lo);
}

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

void write_sources(std::ostream& out, const Collected& c, Contributions& parts,
                   const std::vector<SiteResult>& totals, const RunModel& m) {
  header(out, c);
  SpreadShares shares;
  SiteCurve part;
  Ebox ebox{"ebox"};
  const auto nexp = static_cast<std::int32_t>(c.iexp.size());
  for (const SiteResult& site : totals) {
    const SiteCurve& total = site.curve;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      parts.site_bins(i, site.isite, ebox);
      site_curve(ebox, m.scale.sigma, m, shares, part);
      out << site.isite << ',' << number(site.lon) << ',' << number(site.lat) << ','
          << parts.source(i) << ',' << csv_field(parts.name(i));
      for (const bool sigma : {false, true}) {
        for (std::int32_t j = 1; j <= nexp; ++j) {
          const float gm = sigma ? total.gmv(j) : total.gmq(j);
          const std::optional<float> sh = share(part, total, m, sigma, gm);
          out << ',' << number(gm);
          if (sh) {
            // The site's rate at its extreme-value level is -ln(prob) / T by the level's
            // definition; the part's rate is its share of that.
            const float rate = m.extprb.aprob / m.exptim.texp(j);
            out << ',' << number(*sh * rate) << ',' << number(*sh);
          } else {
            out << ",,";
          }
        }
      }
      out << '\n';
    }
  }
}

}  // namespace hazbox::exporting

/*
 * Splits the yearly events at the chosen sites into parts by source, magnitude level and distance
 * bin. check_sites() refuses site numbers the report lacks, carried() adds what came before the
 * first source, and source_done() then turns the level pass's bins into parts, source by source. A
 * site's parts pile up in parts_ in the order of those calls, zero ones left out, and their source
 * number indexes names_.
 */
#include "deagg.h"

#include <cmath>
#include <utility>

#include "extras.h"
#include "site_order.h"
#include "stop.h"

namespace hazbox::exporting {

const char* const kDeaggApproximate =
    "faults: a level spread over its magnitude width, its distance band taken at the level's "
    "magnitude; smoothed area sources: the smoothed bins split over the levels as at the site";

namespace {

constexpr std::size_t kBinCount = kBins;

float nan() { return std::nanf(""); }

// The bin k's distance band of level l: rdist(k, l) < d <= rdist(k - 1, l); bin 1 lies beyond
// rdist(1, l).
void band(const Dtable& dt, std::int32_t l, std::int32_t k, DeaggPart& p) {
  p.dist_lo = dt.rdist(k, l);
  p.dist_hi = k == 1 ? nan() : dt.rdist(k - 1, l);
}

// Site and bin both count from 1: site 3, bin 2 is element 2 * 55 + 1 = 111.
float bin_of(const std::vector<float>& bins, std::int32_t isite, std::int32_t k) {
  return bins[static_cast<std::size_t>(isite - 1) * kBinCount + static_cast<std::size_t>(k - 1)];
}

}  // namespace

Deagg::Deagg(std::vector<std::int32_t> sites) : pass_(std::move(sites)) {
  // Sized from the pass's own list, as `sites` has been moved from.
  parts_.resize(pass_.sites().size());
}

// write_deagg passes over a chosen site that has no result, so a number the report lacks has to be
// refused here.
void Deagg::check_sites(const Grid& grid, const Roteqr& roteqr, const Sincos& sincos) const {
  const SiteOrder order(grid, roteqr, sincos);
  for (const std::int32_t isite : sites()) {
    bool found = false;
    for (std::int32_t n = 0; n < order.size(); ++n) found = found || order.at(n).isite == isite;
    if (!found) {
      throw InputError("input error: --deagg: site " + std::to_string(isite) +
                       " is not a site this run reports (the report's sites are numbered as " +
                       "curves.csv numbers them)");
    }
  }
}

void Deagg::carried(const std::vector<float>& bins) {
  for (std::size_t i = 0; i < sites().size(); ++i) {
    for (std::int32_t k = 1; k <= kBins; ++k) {
      const float v = bin_of(bins, sites()[i], k);
      if (v == 0.0f) continue;
      DeaggPart p;
      p.bin = k;
      // NaN marks these as unknown: the files leave the fields empty and the summary means skip
      // the part. Source and level stay 0.
      p.mag = p.mag_lo = p.mag_hi = p.dist_lo = p.dist_hi = nan();
      p.events = v;
      parts_[i].push_back(p);
    }
  }
}

void Deagg::source_done(const Source& src, std::int32_t number, std::int32_t smoothed_to,
                        const std::vector<float>& change) {
  names_.resize(static_cast<std::size_t>(number) + 1);
  names_[static_cast<std::size_t>(number)] = without_trailing_blanks(src.header.aname);
  const std::int32_t nlev = pass_.nlev();
  float rates = 0.0f;
  for (std::int32_t l = 1; l <= nlev; ++l) rates = rates + src.recur.occ(l);
  for (std::size_t i = 0; i < sites().size(); ++i) {
    const std::int32_t isite = sites()[i];
    const bool smoothed = isite <= smoothed_to;
    for (std::int32_t k = 1; k <= kBins; ++k) {
      float sum = 0.0f;
      for (std::int32_t l = 1; l <= nlev; ++l) sum = sum + pass_.part(i, l)(k);
      // A smoothed source's bins at the site are an average over its neighbours: each level
      // takes its share of them as at the site, or of the source's rates where the site itself
      // has none in that bin.
      const float target = smoothed ? bin_of(change, isite, k) : sum;
      if (target == 0.0f) continue;
      for (std::int32_t l = 1; l <= nlev; ++l) {
        const float own = pass_.part(i, l)(k);
        float v = own;
        // With a smoothed target of 0.02 and own values 0.01 and 0.03, sum is 0.04 and the levels
        // get 0.005 and 0.015, which add up to the target again. Where sum is 0, source rates of 1
        // and 3 give the same split.
        if (smoothed) v = target * (sum != 0.0f ? own / sum : src.recur.occ(l) / rates);
        if (v == 0.0f) continue;
        DeaggPart p;
        p.source = number;
        p.level = l;
        p.bin = k;
        p.mag = src.recur.xmag(l);
        // Level l lies between edges l and l + 1, so the last level reads edge nlev + 1.
        p.mag_lo = src.mbins.medge(l);
        p.mag_hi = src.mbins.medge(l + 1);
        band(src.dtable, l, k, p);
        p.events = v;
        parts_[i].push_back(p);
      }
    }
  }
}

}  // namespace hazbox::exporting

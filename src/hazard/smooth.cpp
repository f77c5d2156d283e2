#include "smooth.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "deck_reader.h"
#include "intrinsics.h"
#include "stop.h"

namespace hazbox {

namespace {

constexpr std::int32_t kMaxQ = 400;  // squared grid distance beyond which a neighbour weighs 0

// The smoothed bins of the target site (ir, ic) into ebox; wgt(q + 1) is the weight at
// squared grid distance q. Each bin's sum and the sum of the weights run over the neighbours
// in the same order; all the bins of a neighbour are taken while it is at hand.
void smooth_target(const Grid& g, std::int32_t nrad, const Vec<float, kMaxQ + 1>& wgt,
                   std::int32_t ir, std::int32_t ic, const Bins& bins, Ebox& ebox) {
  const std::int32_t c1 = std::max(g.icol1, ic - nrad), c2 = std::min(g.icol2, ic + nrad);
  const std::int32_t r1 = std::max(g.irow1, ir - nrad), r2 = std::min(g.irow2, ir + nrad);
  float s[kBins] = {};
  float w = 0.0f;
  for (std::int32_t r = r1; r <= r2; ++r) {
    for (std::int32_t c = c1; c <= c2; ++c) {
      const std::int32_t q = (ic - c) * (ic - c) + (ir - r) * (ir - r);
      if (q > kMaxQ) continue;
      const float wq = wgt(q + 1);
      // The site's bins 1..kBins, read without the index check (a whole column of esite).
      const float* e = bins.esite.column(g.site_number(r, c), kBins).data();
      for (std::int32_t m = 0; m < kBins; ++m) s[m] = s[m] + wq * e[m];
      w = w + wq;
    }
  }
  for (std::int32_t m = 1; m <= kBins; ++m) ebox(m) = s[m - 1] / w;  // w >= 1, the target's own
}

}  // namespace

void SMOOTH(const SourceHeader& header, std::int32_t ifault, const Grid& g, Bins& bins) {
  if (ifault == 1 || header.icode != 98 || header.sigs == 0.0f || g.nsite == 0) return;
  Ebox ebox{"ebox"};  // the smoothed bins of one target
  Vec<float, kMaxQ + 1> wgt{"wgt"};
  const float ratio = g.dkm / header.sigs;
  const float c = ratio * ratio;
  wgt(1) = 1.0f;
  for (std::int32_t q = 1; q <= kMaxQ; ++q) {
    wgt(q + 1) = std::exp(static_cast<float>(-q) * c / 2.0f);
  }
  const float reach = 2.0f * header.sigs / g.dkm + 1.01f;
  if (!(std::fabs(reach) < 2147483647.0f)) {
    throw InputError("input error: deck line " + std::to_string(header.line) + ": " +
                     source_label(header) + ": the smoothing sigma sigs = " + shown(header.sigs) +
                     " km gives a smoothing half-width of " + shown(reach) +
                     " grid steps, more than any grid has");
  }
  std::int32_t nrad = to_int(reach, "smoothing half-width nrad");
  if (nrad < 5) nrad = 5;
  for (std::int32_t ic = g.icol1 + g.nbord; ic <= g.icol2 - g.nbord; ++ic) {
    for (std::int32_t ir = g.irow1 + g.nbord; ir <= g.irow2 - g.nbord; ++ir) {
      smooth_target(g, nrad, wgt, ir, ic, bins, ebox);
      const std::int32_t site = g.site_number(ir, ic);
      for (std::int32_t m = 1; m <= kBins; ++m) bins.eold(m, site) = bins.eold(m, site) + ebox(m);
    }
  }
  for (std::int32_t n = 1; n <= g.nsite; ++n) {
    for (std::int32_t m = 1; m <= kBins; ++m) bins.esite(m, n) = 0.0f;
  }
}

}  // namespace hazbox

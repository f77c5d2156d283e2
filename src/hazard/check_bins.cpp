#include "check_bins.h"

#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "simd.h"

namespace hazbox {

namespace {

// "site 7 (grid row 2, column 3)" or "site 64 (line site 1)".
std::string site_label(const Grid& g, std::int32_t isite) {
  std::string where;
  if (isite > g.nsite) {
    where = "line site " + std::to_string(isite - g.nsite);
  } else {
    // Sites run along a row first, from 1: with both origins 1 and icols 4, site 7 gives row 1 + 6
    // / 4 = 2.
    const std::int32_t row = g.irow1 + (isite - 1) / g.icols;
    const std::int32_t col = g.icol1 + (isite - 1) % g.icols;
    where = "grid row " + std::to_string(row) + ", column " + std::to_string(col);
  }
  return "site " + std::to_string(isite) + " (" + where + ")";
}

bool sound(float count) { return std::isfinite(count) && count >= 0.0f; }

constexpr float kInf = std::numeric_limits<float>::infinity();

// 0 <= x < infinity: false for a NaN and true for -0, as sound() is, without a branch.
unsigned sound_bit(float x) {
  return static_cast<unsigned>(x >= 0.0f) & static_cast<unsigned>(x < kInf);
}

// Whether all bins of a site are sound, the test of sound() on each bin without a branch per
// bin, four bins at a time in SSE2: it runs after every source, on one thread, between the
// sources' site loops.
bool sound_site(std::span<const float> esite, std::span<const float> eold) {
  std::size_t k = 0;
  unsigned all = 1;
#if HAZBOX_SSE2
  const __m128 zero = _mm_setzero_ps(), inf = _mm_set1_ps(kInf);
  __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
  for (; k + 4 <= esite.size(); k += 4) {
    const __m128 e = _mm_loadu_ps(&esite[k]), o = _mm_loadu_ps(&eold[k]);
    const __m128 sum = _mm_add_ps(e, o);
    for (const __m128 x : {e, o, sum}) {
      ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpge_ps(x, zero), _mm_cmplt_ps(x, inf)));
    }
  }
  all = static_cast<unsigned>(_mm_movemask_ps(ok) == 0xf);
#endif
  for (; k < esite.size(); ++k) {
    all &= sound_bit(esite[k]) & sound_bit(eold[k]) & sound_bit(esite[k] + eold[k]);
  }
  return all != 0;
}

}  // namespace

void check_bins(const Deck& deck, const SourceHeader& header, const Grid& grid, const Bins& bins) {
  for (std::int32_t isite = 1; isite <= grid.nsite + grid.npts; ++isite) {
    if (sound_site(bins.esite.column(isite, kBins), bins.eold.column(isite, kBins))) continue;
    for (std::int32_t k = 1; k <= kBins; ++k) {
      const float count = bins.esite(k, isite) + bins.eold(k, isite);
      if (sound(bins.esite(k, isite)) && sound(bins.eold(k, isite)) && sound(count)) continue;
      deck.fail(source_label(header) + ": the yearly count of bin " + std::to_string(k) + " at " +
                site_label(grid, isite) + " came out as " + shown(count) +
                ": the source's values give no finite count of 0 or more");
    }
  }
}

}  // namespace hazbox

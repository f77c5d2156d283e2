#include "curve.h"

#include "report.h"
#include "simd.h"

namespace hazbox {

namespace {

float capped(float r) { return r >= 100000.0f ? kNoPeriod : r; }

bool shares_fit(const SpreadShares& s, float sigma, const Boxlev& b, const Nbox& nb) {
  if (!s.built || s.sigma != sigma) return false;
  for (std::int32_t k = 1; k <= nb.nball; ++k) {
    if (s.boxln(k) != b.boxln(k)) return false;
  }
  return true;
}

// Box i + 1 (between levels i and i + 1) as a normal distribution of ln ground motion about
// its logarithmic middle c, cut at 4.4 sigma: the first level within the cut, then the share
// of each level from the normal tails (BBGAUS) until the cut or the top level.
void build_shares(float sigma, const Boxlev& b, const Nbox& nb, SpreadShares& s) {
  s.built = true;
  s.sigma = sigma;
  for (std::int32_t k = 1; k <= nb.nball; ++k) s.boxln(k) = b.boxln(k);
  const float zs = kSigmaCut * sigma;
  for (std::int32_t i = 1; i <= nb.nbscl; ++i) {
    const float c = (b.boxln(i) + b.boxln(i + 1)) / 2.0f;
    // The middles only climb, so a search from level 1 ends where one from the level of the
    // box before would.
    std::int32_t m = 1;
    s.first(i) = 0;
    while (c - b.boxln(m) > zs) {
      ++m;
      if (m > nb.nbscl) break;
    }
    if (m > nb.nbscl) continue;
    s.first(i) = m;
    float p1;
    BBGAUS((b.boxln(m) - c) / sigma, p1);
    s.below(i) = 1.0f - p1;
    for (;;) {
      ++m;
      const float z = (b.boxln(m) - c) / sigma;
      float p2;
      BBGAUS(z, p2);
      s.share(m, i) = p1 - p2;
      if (!(z < kSigmaCut && m < nb.nball)) break;
      p1 = p2;
    }
    s.last(i) = m;
  }
}

// v[k] = v[k] + share[k] * x for k = 0..n-1: on SSE four at a time, each lane the scalar
// product and sum (the levels are independent, so the order of the boxes is kept).
void add_products(float* v, const float* share, float x, std::int32_t n) {
  std::int32_t k = 0;
#if HAZBOX_SSE2
  const __m128 xs = _mm_set1_ps(x);
  for (; k + 4 <= n; k += 4) {
    const __m128 product = _mm_mul_ps(_mm_loadu_ps(share + k), xs);
    _mm_storeu_ps(v + k, _mm_add_ps(_mm_loadu_ps(v + k), product));
  }
#endif
  for (; k < n; ++k) v[k] = v[k] + share[k] * x;
}

// Spreads each box k = 2..55 (between levels k-1 and k) as a normal distribution of ln ground
// motion about the box's logarithmic middle, cut at 4.4 sigma, over the levels 1..104.
void spread(const Ebox& ebox, float sigma, const Boxlev& b, const Nbox& nb, SpreadShares& s,
            Vec<float, kLevels>& vbox) {
  vbox.fill(0.0f);
  if (sigma == 0.0f) {
    // No variability: every box stays where it is (the normal spread would divide by zero).
    for (std::int32_t k = 2; k <= nb.nbox; ++k) vbox(k) = ebox(k);
    return;
  }
  if (!shares_fit(s, sigma, b, nb)) build_shares(sigma, b, nb, s);
  for (std::int32_t i = 1; i <= nb.nbscl; ++i) {
    const float x = ebox(i + 1);
    if (x == 0.0f || s.first(i) == 0) continue;
    if (s.first(i) == 1) vbox(1) = vbox(1) + s.below(i) * x;
    const std::int32_t from = s.first(i) + 1, to = s.last(i);
    if (to < from) continue;
    // Levels from..to, both ends checked; the shares of a box stand one after the other.
    static_cast<void>(vbox(to));
    static_cast<void>(s.share(to, i));
    add_products(&vbox(from), &s.share(from, i), x, to - from + 1);
  }
}

// The return periods of the levels 5..104. Every level has them, also one with no occurrences
// on either side.
void return_periods(const Nbox& nb, SiteCurve& c) {
  const float per_totq = 1.0f / c.totq;
  for (std::int32_t k = 5; k <= nb.nball; ++k) {
    float r1 = kNoPeriod, r2 = kNoPeriod, r3 = kNoPeriod, r4 = kNoPeriod;
    if (k <= nb.nbscl && c.excq(k) != 0.0f) {
      r1 = c.totq / c.excq(k);
      r2 = r1 * per_totq;
    }
    if (c.excv(k) != 0.0f) {
      r3 = c.totv / c.excv(k);
      r4 = r3 / c.totv;
    }
    c.eventsq(k) = capped(r1);
    c.yearsq(k) = capped(r2);
    c.eventsv(k) = capped(r3);
    c.yearsv(k) = capped(r4);
  }
}

}  // namespace

void site_curve(const Ebox& bins, float sigma, const RunModel& model, SpreadShares& shares,
                SiteCurve& c) {
  const Extprb& extprb = model.extprb;
  const Exptim& exptim = model.exptim;
  const Boxlev& boxlev = model.boxlev;
  const Nbox& nbox = model.nbox;
  c.occq = bins;
  spread(bins, sigma, boxlev, nbox, shares, c.occv);
  c.occv(1) = c.occv(1) + bins(1);
  c.first_occq = 0.0f;
  c.first_occv = 0.0f;
  for (std::int32_t k = 1; k <= 5; ++k) {
    c.first_occq = c.first_occq + bins(k);
    c.first_occv = c.first_occv + c.occv(k);
  }
  c.excq(nbox.nbox) = 0.0f;
  for (std::int32_t k = nbox.nbox - 1; k >= 1; --k) c.excq(k) = c.excq(k + 1) + bins(k + 1);
  c.excv(nbox.nball) = 0.0f;
  for (std::int32_t k = nbox.nball - 1; k >= 1; --k) c.excv(k) = c.excv(k + 1) + c.occv(k + 1);

  c.eventsq.fill(kNoPeriod);
  c.yearsq.fill(kNoPeriod);
  c.eventsv.fill(kNoPeriod);
  c.yearsv.fill(kNoPeriod);
  c.gmq.fill(0.0f);
  c.gmv.fill(0.0f);
  c.noteq.fill(LevelNote::none);
  c.notev.fill(LevelNote::none);
  c.events = c.excv(5) != 0.0f && c.excq(5) != 0.0f;
  c.totq = 0.0f;
  c.totv = 0.0f;
  if (c.events) {
    c.totv = c.excv(5) + c.first_occv;
    c.totq = c.excq(5) + c.first_occq;
    return_periods(nbox, c);
    for (std::int32_t j = 1; j <= exptim.nexp; ++j) {
      const float t = exptim.texp(j);
      c.noteq(j) = LININT(c.occq.col(), nbox.nbscl, t, c.gmq(j), boxlev, extprb);
      c.notev(j) = LININT(c.occv.col(), nbox.nball, t, c.gmv(j), boxlev, extprb);
    }
  }
  const std::int32_t nexp = exptim.nexp;
  c.ratq = c.gmq(1) == 0.0f ? 0.0f : c.gmq(nexp) / c.gmq(1);
  c.ratv = c.gmv(1) == 0.0f ? 0.0f : c.gmv(nexp) / c.gmv(1);
}

}  // namespace hazbox

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "report.h"
#include "simd.h"

namespace hazbox {

namespace {

constexpr float kNone = 99999.9f;  // return period column: no exceedance, or 100000 and more

float capped(float r) { return r >= 100000.0f ? kNone : r; }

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
void spread(const Ebox& ebox, float sigma, const Boxlev& b, const Nbox& nb, OutWork& w) {
  w.vbox.fill(0.0f);
  if (sigma == 0.0f) {
    // No variability: every box stays where it is (the normal spread would divide by zero).
    for (std::int32_t k = 2; k <= nb.nbox; ++k) w.vbox(k) = ebox(k);
    return;
  }
  SpreadShares& s = w.shares;
  if (!shares_fit(s, sigma, b, nb)) build_shares(sigma, b, nb, s);
  for (std::int32_t i = 1; i <= nb.nbscl; ++i) {
    const float x = ebox(i + 1);
    if (x == 0.0f || s.first(i) == 0) continue;
    if (s.first(i) == 1) w.vbox(1) = w.vbox(1) + s.below(i) * x;
    const std::int32_t from = s.first(i) + 1, to = s.last(i);
    if (to < from) continue;
    // Levels from..to, both ends checked; the shares of a box stand one after the other.
    static_cast<void>(w.vbox(to));
    static_cast<void>(s.share(to, i));
    add_products(&w.vbox(from), &s.share(from, i), x, to - from + 1);
  }
}

// An occurrence or exceedance column, F9.5: most rows of a table have none (+0).
void place_rate(char* at, float x, std::string& form) {
  if (std::bit_cast<std::uint32_t>(x) == 0) {
    std::memcpy(at, "  0.00000", 9);
  } else {
    place_f(at, x, 9, 5, form);
  }
}

// A return period column, F8.1: most rows of a table have none.
void place_period(char* at, float x, std::string& form) {
  if (x == kNone) {
    std::memcpy(at, " 99999.9", 8);
  } else {
    place_f(at, x, 8, 1, form);
  }
}

// The two level columns of row k (F8.d and F12.d of box(k) at columns 2 and 44), kept from
// one site's table to the next, since every site has the same levels; each thread has its
// own.
struct LevelText {
  std::uint32_t bits = 0;  // of the level
  std::int32_t decimals = -1;
  char text[20] = {};  // the 8 columns, then the 12
};
thread_local Vec<LevelText, kLevels> level_texts{"level_texts"};

void place_levels(char* row, std::int32_t k, float level, float level2, std::int32_t decimals,
                  std::string& form) {
  LevelText& t = level_texts(k);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(level);
  const bool same = std::bit_cast<std::uint32_t>(level2) == bits;
  if (same && t.bits == bits && t.decimals == decimals) {
    std::memcpy(row + 1, t.text, 8);
    std::memcpy(row + 43, t.text + 8, 12);
    return;
  }
  place_f(row + 1, level, 8, decimals, form);
  place_f(row + 43, level2, 12, decimals, form);
  if (!same) return;
  std::memcpy(t.text, row + 1, 8);
  std::memcpy(t.text + 8, row + 43, 12);
  t.bits = bits;
  t.decimals = decimals;
}

// Writes the buffered table rows, of the levels from first on, one line each, as the layout
// (1X,F8.d,2F9.5,2F8.1,F12.d,2F9.5,2F8.1) with d = levels writes them, field by field.
void flush_rows(ReportFile& rep, std::int32_t levels, std::int32_t first, OutWork& w,
                std::int32_t nrows) {
  constexpr std::size_t kRow = 90;  // the blank, the fields and the line end
  w.line.resize(kRow * static_cast<std::size_t>(nrows));
  char* at = w.line.data();
  for (std::int32_t r = 1; r <= nrows; ++r) {
    at[0] = ' ';
    place_levels(at, first + r - 1, w.rows(1, r), w.rows(6, r), levels, w.form);
    place_rate(at + 9, w.rows(2, r), w.form);
    place_rate(at + 18, w.rows(3, r), w.form);
    place_period(at + 27, w.rows(4, r), w.form);
    place_period(at + 35, w.rows(5, r), w.form);
    place_rate(at + 55, w.rows(7, r), w.form);
    place_rate(at + 64, w.rows(8, r), w.form);
    place_period(at + 73, w.rows(9, r), w.form);
    place_period(at + 81, w.rows(10, r), w.form);
    at[89] = '\n';
    at += kRow;
  }
  rep.lines(w.line);
}

// The table rows k = 5..104, written 14 at a time. A group's last row ends the table only on
// the end mark (no exceedances left on either side); any other row ends it when both of its
// r(events) columns show 99999.9.
void table(const Ebox& ebox, std::int32_t ndig, const Boxlev& b, const Nbox& nb, ReportFile& rep,
           OutWork& w) {
  const std::int32_t levels = ndig > 3 ? 4 : 2;  // decimals of the level columns
  w.iend = 0;  // clear per site: a mark left by the last site would cut this table at row 14
  std::int32_t nrows = 0, first = 5;  // rows waiting, from level first
  const float per_totq = 1.0f / w.totq;
  for (std::int32_t k = 5; k <= nb.nball; ++k) {
    // Every row computes its return periods, also one with no occurrences on either side.
    float occq = 0.0f, excq = 0.0f, r1 = kNone, r2 = kNone;
    if (k <= nb.nbscl) {
      occq = ebox(k);
      excq = w.qexc(k);
      if (excq != 0.0f) {
        r1 = w.totq / excq;
        r2 = r1 * per_totq;
      }
    }
    float r3 = kNone, r4 = kNone;
    if (w.vexc(k) != 0.0f) {
      r3 = w.totv / w.vexc(k);
      r4 = r3 / w.totv;
    } else if (k > nb.nbscl || excq == 0.0f) {
      w.iend = 1;
    }
    r1 = capped(r1);
    r2 = capped(r2);
    r3 = capped(r3);
    r4 = capped(r4);

    ++nrows;
    const float row[10] = {b.box(k), occq, excq, r1, r2, b.box(k), w.vbox(k), w.vexc(k), r3, r4};
    for (std::int32_t v = 1; v <= 10; ++v) w.rows(v, nrows) = row[v - 1];
    if (nrows == 14) {
      flush_rows(rep, levels, first, w, nrows);
      nrows = 0;
      first = k + 1;
      if (w.iend != 0) break;
    } else if (r1 == kNone && r3 == kNone) {
      break;
    }
  }
  flush_rows(rep, levels, first, w, nrows);
}

}  // namespace

void OUT(const Ebox& bins, std::int32_t ndig, float lon, float lat, float sigma, float sdist,
         const Extprb& extprb, const Exptim& exptim, const Boxlev& boxlev, const Nbox& nbox,
         ReportFile& rep, OutWork& w) {
  Ebox ebox = bins;  // box 5 takes the first row's total for a while
  const std::int32_t iprint = exptim.iprint;
  if (iprint <= 2) {
    rep.write("(' site at long ',F8.3,', lat ',F8.3)", lon, lat);
    rep.write("(' shortest dist to fault=',F9.3,' km')", sdist);
    rep.write("(10X,'zero attenuation variability',18X,'variability in atten, sigma=',F5.2)",
              sigma);
    rep.write("(2('    g.m.   occ/yr    exc/yr  r(events) r(yrs) '))");
  }

  spread(ebox, sigma, boxlev, nbox, w);

  // The first row stands for everything up to box(5).
  w.vbox(1) = w.vbox(1) + ebox(1);
  const float ebox5 = ebox(5);
  const float vbox5 = w.vbox(5);
  float se = 0.0f, sv = 0.0f;
  for (std::int32_t k = 1; k <= 5; ++k) {
    se = se + ebox(k);
    sv = sv + w.vbox(k);
  }
  ebox(5) = se;
  w.vbox(5) = sv;

  w.qexc(nbox.nbox) = 0.0f;
  for (std::int32_t k = nbox.nbscl; k >= 5; --k) w.qexc(k) = w.qexc(k + 1) + ebox(k + 1);
  w.vexc(nbox.nball) = 0.0f;
  for (std::int32_t k = nbox.nball - 1; k >= 5; --k) w.vexc(k) = w.vexc(k + 1) + w.vbox(k + 1);

  if (w.vexc(5) == 0.0f || w.qexc(5) == 0.0f) {
    if (iprint >= 2) {
      rep.write("(' no acceleration events accumulated. statistics calc.     bypassed')");
    }
    for (std::int32_t j = 1; j <= exptim.nexp; ++j) {
      w.gmq(j) = 0.0f;
      w.gmv(j) = 0.0f;
    }
  } else {
    w.totv = w.vexc(5) + w.vbox(5);
    w.totq = w.qexc(5) + ebox(5);
    if (iprint != 3) table(ebox, ndig, boxlev, nbox, rep, w);
    if (iprint <= 2) {
      rep.write(
          "('   total yearly events ',F10.5,12X,'   total yearly events ',F10.5//"
          "10X,'zero attenuation variability',18X,'variability in atten, sigma=',F4.2)",
          w.totq, w.totv, sigma);
    }
    ebox(5) = ebox5;
    w.vbox(5) = vbox5;
    for (std::int32_t j = 1; j <= exptim.nexp; ++j) {
      LININT(ebox.col(), nbox.nbscl, exptim.texp(j), w.gmq(j), boxlev, extprb, exptim, rep);
      LININT(w.vbox.col(), nbox.nball, exptim.texp(j), w.gmv(j), boxlev, extprb, exptim, rep);
      if (iprint <= 2) {
        rep.write("(F10.3,' ext prob =',F7.3,' for ',I5,' years',19X,F7.3,' for ',I4,' years')",
                  extprb.prob, w.gmq(j), exptim.iexp(j), w.gmv(j), exptim.iexp(j));
      }
    }
  }
  w.vbox(5) = vbox5;  // the no-events path too

  const std::int32_t nexp = exptim.nexp;
  w.ratq = w.gmq(1) == 0.0f ? 0.0f : w.gmq(nexp) / w.gmq(1);
  w.ratv = w.gmv(1) == 0.0f ? 0.0f : w.gmv(nexp) / w.gmv(1);
  if (iprint <= 2) {
    rep.write("('   ratio',I5,' yr',F6.3,' extreme value to',I5,' yr val   =',F7.2,7X,F7.2)",
              exptim.iexp(nexp), extprb.prob, exptim.iexp(1), w.ratq, w.ratv);
  }
}

}  // namespace hazbox

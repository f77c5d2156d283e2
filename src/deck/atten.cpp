/*
 * Reads the attenuation table of the deck into Atten, builds the ground-motion box levels and
 * fills the sine and cosine tables of the window. read_atten takes the sizes first, because jent
 * and mdis bound the loops over the magnitudes and rows that follow. Each row is echoed as read
 * and then turned into logarithms in place. BOX and fill_sincos read nothing from the deck: the
 * first needs just scale and sigma, the second a Grid whose corners and window are already set.
 */
#include <cmath>

#include "deck.h"
#include "stop.h"

namespace hazbox {

namespace {

void read_sizes(Deck& deck, ReportFile& rep, Atten& a) {
  FreeRead r = deck.free("attenuation table size: jent, mdis");
  a.jent = r.integer("jent");
  a.jent_line = deck.line();
  a.mdis = r.integer("mdis");
  // The sizes are held against the fixed arrays here, before a loop uses them as an index limit.
  if (a.jent > kMagnitudes) {
    rep.write("(' jent=',I3,' too large--max 10 allowed')", a.jent);
    stop(1111);
  }
  if (a.mdis > kDistances) {
    rep.write("(' mdis=',I4,'  too large--max 20 distances allowed')", a.mdis);
    stop(0);
  }
  if (a.jent < 1 || a.mdis < 1) {
    deck.fail("jent = " + std::to_string(a.jent) + ", mdis = " + std::to_string(a.mdis) +
              ": at least one magnitude and one distance expected");
  }
}

void read_magnitudes(Deck& deck, ReportFile& rep, Atten& a) {
  FreeRead r = deck.free("attenuation function name and magnitudes");
  a.atname = r.text("the attenuation function name", 10);
  const std::int32_t first = deck.line();
  for (std::int32_t j = 1; j <= a.jent; ++j) {
    const Deck::Counted c(deck,
                          "magnitude " + std::to_string(j) + " of the " + std::to_string(a.jent) +
                              " that jent = " + std::to_string(a.jent) + " at deck line " +
                              std::to_string(a.jent_line) + " asks for",
                          first);
    a.amag(j) = r.real("magnitude " + std::to_string(j));
    a.amag_line(j) = deck.line();
  }
  rep.write("(' attenuation function ',A10/30X,'magnitude')", a.atname);
  rep.write("('   dist(km) ',F7.2,9F10.2)", a.amag.first(a.jent));
}

void read_row(Deck& deck, ReportFile& rep, std::int32_t l, Atten& a) {
  FreeRead r = deck.free("attenuation table row " + std::to_string(l) + ": distance and " +
                         std::to_string(a.jent) + " ground motions");
  a.dist(l) = r.real("distance");
  a.dist_line(l) = deck.line();
  // A repeated distance is a step in the table; only a fall breaks the searches over it.
  if (l > 1 && !(a.dist(l) >= a.dist(l - 1))) {
    // A NaN distance ends here too, since no comparison with it holds. Distances 10, 10, 25 pass;
    // 10, 25, 20 fail at row 3.
    deck.fail_counted("distance " + shown(a.dist(l)) + " of row " + std::to_string(l) +
                      " is below the " + shown(a.dist(l - 1)) + " of row " + std::to_string(l - 1) +
                      ": the distances must not decrease");
  }
  // One place more than the magnitudes, because the distance goes in front of the ground motions
  // for the echo.
  Vec<float, kMagnitudes + 1> row{"row"};
  row(1) = a.dist(l);
  for (std::int32_t j = 1; j <= a.jent; ++j) {
    a.acc(l, j) = r.real("ground motion " + std::to_string(j));
    row(j + 1) = a.acc(l, j);
  }
  // The echo form follows the first entry as it stands now: as read for row 1, already a
  // logarithm for the later rows.
  if (a.acc(1, 1) >= 10.0f) {
    // With a first entry of 12, row 1 prints in this form but row 2 in the other, as ln 12 = 2.48
    // is below 10.
    rep.write("(1X,11F10.2)", row.first(a.jent + 1));
  } else {
    // Up to eight ground motions on the first line; the colon ends the write there when no
    // ninth follows.
    rep.write("(1X,F10.2,8F10.5:/1X,F10.2,F10.5)", row.first(a.jent + 1));
  }
  for (std::int32_t j = 1; j <= a.jent; ++j) {
    // Turned round so that NaN fails along with 0 and negative values, whose logarithm is not
    // finite.
    if (!(a.acc(l, j) > 0.0f)) {
      deck.fail("ground motion " + std::to_string(j) + " = " + shown(a.acc(l, j)) +
                ": a positive value expected (the table is kept as logarithms)");
    }
    a.acc(l, j) = std::log(a.acc(l, j));
  }
}

}  // namespace

void read_atten(Deck& deck, ReportFile& rep, Atten& atten) {
  read_sizes(deck, rep, atten);
  read_magnitudes(deck, rep, atten);
  const std::int32_t first = deck.line() + 1;
  for (std::int32_t l = 1; l <= atten.mdis; ++l) {
    const Deck::Counted c(deck,
                          "row " + std::to_string(l) + " of the " + std::to_string(atten.mdis) +
                              " that mdis = " + std::to_string(atten.mdis) + " at deck line " +
                              std::to_string(atten.jent_line) +
                              " asks for, each a distance and the " + std::to_string(atten.jent) +
                              " ground motions of jent",
                          first + l - 1);
    read_row(deck, rep, l, atten);
  }
}

// Builds the levels in three stretches around level 5 and the level equal to scale. From level 5
// up, box(k) = 0.02 (k - 4) scale, so scale itself is reached at k = 54.
void BOX(float scale, float sigma, Boxlev& b, Nbox& n) {
  n.nbscl = kScaleLevel;
  n.nbox = kBins;
  n.nball = kLevels;
  const float step = 0.02f * scale;
  b.box(5) = step;
  for (std::int32_t k = 6; k <= kBins; ++k) b.box(k) = b.box(k - 1) + step;
  const float f = std::exp(-sigma / 2.0f);
  // Runs downwards, as each level is taken from the one above. With sigma = 0.6 the factor is
  // 0.741, so level 4 is 0.0148 scale.
  for (std::int32_t k = 4; k >= 1; --k) b.box(k) = b.box(k + 1) * f;
  const float t = std::log(b.box(n.nbscl));
  // b2 and b4 lie 2 sigma and kSigmaCut sigma above scale in logarithm. With scale 1 and sigma
  // 0.5, b2 is e = 2.718.
  const float b2 = std::exp(2.0f * sigma + t);
  const float b4 = std::exp(kSigmaCut * sigma + t);
  // The levels above scale come in two halves of h even steps each, the first up to b2, the second
  // from there to b4.
  const std::int32_t h = (n.nball - n.nbscl) / 2;
  const std::int32_t m = n.nbscl + h;
  float d = (b2 - b.box(n.nbscl)) / static_cast<float>(h);
  for (std::int32_t k = n.nbscl + 1; k <= m; ++k) b.box(k) = b.box(k - 1) + d;
  d = (b4 - b.box(m)) / static_cast<float>(h);
  for (std::int32_t k = m + 1; k <= n.nball; ++k) b.box(k) = b.box(k - 1) + d;
  // Must come last, once no level changes any more.
  for (std::int32_t k = 1; k <= n.nball; ++k) b.boxln(k) = std::log(b.box(k));
}

void fill_sincos(ReportFile& rep, const Grid& g, Sincos& sc) {
  if (!g.has_grid()) return;
  // The loops below fill one row and column past the window, so that extra one has to fit as well.
  if (g.irow2 + 1 > kSinCos || g.icol2 + 1 > kSinCos) {
    rep.write(
        "(I5,' rows,',I5,' cols needed in sincos arrays,',' dimension=',I4/"
        "' need to increase dimension')",
        g.irow2 + 1, g.icol2 + 1, kSinCos);
    stop(2222);
  }
  // Row 1 lies at yul and rows go down by delta, so a window from row 3 starts two steps lower.
  float y = g.yul - static_cast<float>(g.irow1 - 1) * g.delta;
  for (std::int32_t i = g.irow1; i <= g.irow2 + 1; ++i) {
    sc.cosy(i) = std::cos(y);
    sc.siny(i) = std::sin(y);
    y = y - g.delta;
  }
  // dlon carries its own sign, so the same subtraction serves columns of rising or falling
  // longitude.
  float x = g.xul - static_cast<float>(g.icol1 - 1) * g.dlon;
  for (std::int32_t j = g.icol1; j <= g.icol2 + 1; ++j) {
    sc.cosx(j) = std::cos(x);
    sc.sinx(j) = std::sin(x);
    x = x - g.dlon;
  }
}

}  // namespace hazbox

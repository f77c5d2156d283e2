/*
 * Checks rupture lengths of the form 10^(al + bl * magnitude), spread over five weighted values
 * when there is scatter. PBREAK is first tested alone against reference bits. Then rupture_lengths
 * is run for a row of sources that share one Breaks, because a source with al 0 takes over the
 * parameters left there by the one before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness.h"

namespace hazbox {
namespace {

using namespace testing_sources;

Recur levels(std::initializer_list<float> mags) {
  Recur rc;
  // The count is raised before it is used as the index, since the arrays start at 1. Rates stay
  // unset.
  for (float m : mags) rc.xmag(++rc.nlev) = m;
  return rc;
}

TEST(PBREAK, FiveLengthsLongestFirstWithTheirWeights) {
  // Bits from tests/sources/oracle/sources_oracle.f90; the middle one is 10^1.249 = 17.74 km.
  const Recur rc = levels({5.5f, 6.0f});
  Breaks b;
  // The five lengths at M 6.0 run from about 117 km down to 2.7 km, evenly placed about 17.74 km
  // in the logarithm. Their weights add up to 1.
  PBREAK(rc.xmag, -1.085f, 0.389f, 0.52f, b.rl, b.wbrk, rc.nlev, b.nbrk);
  EXPECT_EQ(5, b.nbrk);
  const std::uint32_t want[] = {0x42E9E661, 0x422C21A1, 0x418DEF68, 0x40EA1285, 0x402C421D};
  for (std::int32_t n = 1; n <= 5; ++n) EXPECT_EQ(want[n - 1], bits(b.rl(n, 2))) << n;
  EXPECT_NEAR(17.74f, b.rl(3, 2), 0.005f);
  const float p[] = {0.1151f, 0.2295f, 0.3108f, 0.2295f, 0.1151f};
  for (std::int32_t n = 1; n <= 5; ++n) EXPECT_EQ(p[n - 1], b.wbrk(n)) << n;
  EXPECT_LT(b.rl(3, 1), b.rl(3, 2));  // level 1 has its own lengths
}

TEST(RuptureLengths, ParametersAreSetKeptOrDefaulted) {
  // Successive fault sources sharing one Breaks, each at M 6.0 and 6.5.
  struct Step {
    const char* what;
    float al, bl, sigl;  // header fields
    const char* line;    // parameter line, "" for none
    std::int32_t nbrk;
  };
  // The order of the steps matters: each al 0 step expects the count left by the step above it,
  // and its own bl and sigl are ignored.
  const Step steps[] = {
      {"first, al 0: defaults", 0.0f, 0.0f, 0.0f,
       " fault rupture length parameters al= -1.085 bl=  0.389  sigl=  0.52\n", 5},
      {"al 0 after PBREAK: kept", 0.0f, 9.0f, 9.0f, "", 5},
      {"own parameters, sigl 0: one length", -1.0f, 0.4f, 0.0f,
       " fault rupture length parameters al= -1.000 bl=  0.400  sigl=  0.00\n", 1},
      {"al 0 after one length: kept", 0.0f, 0.0f, 0.5f, "", 1},
      {"sigl negative: one length", -1.0f, 0.4f, -0.1f,
       " fault rupture length parameters al= -1.000 bl=  0.400  sigl= -0.10\n", 1},
      {"own parameters with scatter", -1.2f, 0.5f, 0.3f,
       " fault rupture length parameters al= -1.200 bl=  0.500  sigl=  0.30\n", 5},
  };
  Breaks b;
  const Recur rc = levels({6.0f, 6.5f});
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Harness h("");
    SourceHeader header;
    // For a fault, the header field sigs carries al.
    header.sigs = s.al;
    header.bl = s.bl;
    header.sigl = s.sigl;
    // Clearing the lengths proves that they are worked out anew for each source, even when the
    // parameters are kept.
    b.rl.fill(0.0f);
    rupture_lengths(h.rep, header, rc, b);
    EXPECT_EQ(s.line, h.report());
    EXPECT_EQ(s.nbrk, b.nbrk);
    EXPECT_EQ(1, b.iparm);
    if (s.nbrk == 1) {
      EXPECT_EQ(1.0f, b.wbrk(1));
      EXPECT_EQ(0x421F3E30u, bits(b.rl(1, 2)));  // 10^(-1 + 0.4 * 6.5) = 39.81 km
      EXPECT_EQ(0.0f, b.rl(2, 2));
    } else if (s.line[0] == '\0' || s.al == 0.0f) {
      EXPECT_EQ(0x418DEF68u, bits(b.rl(3, 1)));  // the defaults at M 6.0
    } else {
      // At M 6.5 the middle length is 10^2.05, about 112 km.
      EXPECT_FLOAT_EQ(std::pow(10.0f, -1.2f + 0.5f * 6.5f), b.rl(3, 2));
    }
  }
}

}  // namespace
}  // namespace hazbox

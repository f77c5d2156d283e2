/*
 * Checks the tables that build_tables derives for a source from the attenuation table, the box
 * levels and the recurrence levels: the distance at which each level falls to each box level, and
 * the magnitude edges and shares within a level. A fixture supplies a small consistent input,
 * which a test alters before building. Some tests build twice, because the distance table stays in
 * the Source and is reused while the levels agree. One test calls fill_rdist directly to reach a
 * state set by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

namespace hazbox {
namespace {

using namespace testing_sources;

// Magnitudes 7, 6, 5 (largest first) at 5, 10, 20, 40 km; five box levels 0.05 .. 0.8.
struct Tables {
  Tables() : h("") {
    at.jent = 3;
    at.mdis = 4;
    const float amag[] = {7.0f, 6.0f, 5.0f};
    const float dist[] = {5.0f, 10.0f, 20.0f, 40.0f};
    // Rows are magnitudes and columns are distances, the reverse of acc(j, k), which is why the
    // indices are swapped when the logarithms are stored.
    const float g[3][4] = {
        {0.6f, 0.45f, 0.3f, 0.15f}, {0.4f, 0.3f, 0.18f, 0.08f}, {0.25f, 0.15f, 0.08f, 0.03f}};
    // These line numbers only have to turn up again in the input error messages.
    at.jent_line = 9;
    for (std::int32_t k = 1; k <= 3; ++k) {
      at.amag(k) = amag[k - 1];
      at.amag_line(k) = 10;
    }
    for (std::int32_t j = 1; j <= 4; ++j) {
      at.dist(j) = dist[j - 1];
      for (std::int32_t k = 1; k <= 3; ++k) at.acc(j, k) = std::log(g[k - 1][j - 1]);
    }
    const float box[] = {0.05f, 0.1f, 0.2f, 0.4f, 0.8f};
    nb.nbox = 5;
    for (std::int32_t n = 1; n <= 5; ++n) bl.boxln(n) = std::log(box[n - 1]);
    levels({5.5f, 6.0f, 6.5f}, {0.1f, 0.05f, 0.025f});
  }
  // The number of levels follows mags alone. occs may be longer, and its surplus values lie beyond
  // nlev.
  void levels(const std::vector<float>& mags, const std::vector<float>& occs) {
    Recur& rc = src.recur;
    rc.nlev = 0;
    for (float m : mags) rc.xmag(++rc.nlev) = m;
    std::int32_t i = 0;
    for (float o : occs) rc.occ(++i) = o;
  }
  void build() { build_tables(h.rep, at, bl, nb, src); }
  Harness h;
  Atten at;
  Boxlev bl;
  Nbox nb;
  Source src;
};

TEST(BuildTables, DistanceAndLevelTablesAgainstTheOracle) {
  // Bits from tests/sources/oracle/sources_oracle.f90.
  Tables t;
  // For example, M 5.5 lies halfway between columns 6 and 5, which gives 0.316 at 5 km and 0.212
  // at 10 km. Box level 0.4 is above both, so the line in the logarithm is carried back to 2.06
  // km, the fourth value of the first row.
  t.build();
  const Dtable& d = t.src.dtable;
  const std::uint32_t rdist[3][5] = {
      {0x421E2D66, 0x41C08FD2, 0x41308A07, 0x4003A5AC, 0},
      // Level 6.0 stays above 0.05 at every distance: the last one, 40 km.
      {0x42200000, 0x4209FC86, 0x418F7FE5, 0x40A00000, 0},
      {0x42200000, 0x42200000, 0x41BFECA4, 0x41086078, 0},
  };
  // Box level 0.8 is below every level already at 5 km, and the line through 5 and 10 km
  // crosses it at a negative distance: cut to 0.
  for (std::int32_t l = 1; l <= 3; ++l) {
    for (std::int32_t n = 1; n <= 5; ++n) {
      EXPECT_EQ(rdist[l - 1][n - 1], bits(d.rdist(n, l))) << "n=" << n << " l=" << l;
    }
    EXPECT_EQ(4, d.jmax(l)) << l;
  }
  // Levels increase: the largest one's reach of box level 1.
  EXPECT_EQ(40.0f, d.dmax);
  EXPECT_EQ(0.5f, d.dm);
  const Mbins& m = t.src.mbins;
  // The edges are 5.25, 5.75, 6.25 and 6.75, half a width either side of the level centres.
  const std::uint32_t medge[] = {0x40A80000, 0x40B80000, 0x40C80000, 0x40D80000};
  const std::uint32_t gedge1[] = {0xBFA267D3, 0xBFDCA691, 0xC014ABF8, 0xC050B9F8};
  const std::uint32_t gedge4[] = {0xBF1CB89B, 0xBF665E25, 0xBFAA7477, 0xC0037932};
  // Here i is an edge number for medge but a distance number for gedge, whose second index is the
  // edge. Both happen to run to 4. So gedge(1, 1) is M 5.25 at 5 km: ln 0.25 + 0.25 * ln(0.4 /
  // 0.25) = -1.269.
  for (std::int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(medge[i - 1], bits(m.medge(i))) << i;
    EXPECT_EQ(gedge1[i - 1], bits(m.gedge(i, 1))) << i;
    EXPECT_EQ(gedge4[i - 1], bits(m.gedge(i, 4))) << i;
  }
  // beta dm = ln 2: fcum(51) = (1 - 2^-0.5) / (1 - 1/2).
  EXPECT_EQ(0x3FB17218u, bits(t.src.recur.beta));
  EXPECT_EQ(0.0f, m.fcum(1));
  EXPECT_EQ(0x3C625880u, bits(m.fcum(2)));
  EXPECT_EQ(0x3F15F630u, bits(m.fcum(51)));
  EXPECT_NEAR(0.5858f, m.fcum(51), 1e-4f);
  // The last share is pinned as single precision leaves it, a little above 1.
  EXPECT_EQ(0x3F800010u, bits(m.fcum(101)));
}

TEST(BuildTables, FallingLevelsTakeDmaxFromLevelOne) {
  Tables t;
  t.levels({6.5f, 6.0f, 5.5f}, {0.025f, 0.05f, 0.1f});
  t.build();
  EXPECT_EQ(0x42200000u, bits(t.src.dtable.rdist(1, 1)));
  EXPECT_EQ(t.src.dtable.rdist(1, 1), t.src.dtable.dmax);
  EXPECT_EQ(-0.5f, t.src.dtable.dm);
}

// A finished table is reused when the first magnitude and the width match and there are no more
// levels than it was built for. With fewer levels prevn stays 3, so the full table remains on
// record.
TEST(BuildTables, TheDistanceTableIsKeptWhileTheLevelsAgree) {
  struct Case {
    const char* what;
    std::vector<float> mags;
    bool kept;
  };
  const Case cases[] = {
      {"same levels", {5.5f, 6.0f, 6.5f}, true},
      {"same first magnitude and width, fewer levels", {5.5f, 6.0f}, true},
      {"more levels", {5.5f, 6.0f, 6.5f, 7.0f}, false},
      {"another first magnitude", {5.0f, 5.5f, 6.0f}, false},
      {"another width", {5.5f, 6.25f, 7.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tables t;
    t.build();
    EXPECT_EQ(3, t.src.dtable.prevn);
    t.src.dtable.rdist(2, 1) = 123.0f;  // marks the table of the first build
    t.levels(c.mags, {0.1f, 0.05f, 0.025f, 0.0125f});
    t.build();
    // A rebuild overwrites the marker, so finding 123 again proves that the table was left alone.
    EXPECT_EQ(c.kept, t.src.dtable.rdist(2, 1) == 123.0f);
    EXPECT_EQ(c.kept ? 3 : t.src.recur.nlev, t.src.dtable.prevn);
  }
}

TEST(BuildTables, OneLevelHasWidthSixTenths) {
  Tables t;
  t.levels({6.0f, 6.0f + 0.6f}, {0.1f});
  // The second magnitude only supplies the width and must not count as a level, so the count set
  // by levels() is put back to 1.
  t.src.recur.nlev = 1;
  t.build();
  // Adding 0.6 to 6 and taking 6 away again rounds in single precision, so the expected width
  // repeats the same steps instead of using 0.6.
  EXPECT_EQ(0.6f + 6.0f - 6.0f, t.src.dtable.dm);
  EXPECT_EQ(2.0f / t.src.dtable.dm, t.src.recur.beta);
  EXPECT_EQ(5.7f, t.src.mbins.medge(1));
  EXPECT_NEAR(6.3f, t.src.mbins.medge(2), 1e-6f);
  EXPECT_EQ(t.src.dtable.rdist(1, 1), t.src.dtable.dmax);
}

TEST(BuildTables, EqualRatesSpreadUniformlyOverTheWidth) {
  // beta 0 would make every share 0 * infinity.
  Tables t;
  t.levels({5.5f, 6.0f}, {0.1f, 0.1f});
  t.build();
  EXPECT_EQ(0.0f, t.src.recur.beta);
  // The shares grow in equal steps of 0.01, so fcum(51) is 0.5.
  for (std::int32_t i = 1; i <= 101; ++i) {
    EXPECT_EQ(static_cast<float>(i - 1) / 100.0f, t.src.mbins.fcum(i)) << i;
  }
}

TEST(BuildTables, ALevelThatReachesNoBoxLevelHasJmaxZero) {
  // Flat and below box level 1 from the first distance on: the search stops at distance 2
  // with no slope, so every rdist is 0.
  Tables t;
  // Cutting the table to two by two leaves in use only the entries overwritten below.
  t.at.jent = 2;
  t.at.mdis = 2;
  for (std::int32_t j = 1; j <= 2; ++j) {
    for (std::int32_t k = 1; k <= 2; ++k) t.at.acc(j, k) = std::log(0.01f);
  }
  t.levels({5.5f, 6.0f}, {0.1f, 0.05f});
  t.build();
  for (std::int32_t l = 1; l <= 2; ++l) {
    for (std::int32_t n = 1; n <= 5; ++n) EXPECT_EQ(0.0f, t.src.dtable.rdist(n, l));
    EXPECT_EQ(0, t.src.dtable.jmax(l));
  }
  EXPECT_EQ(0.0f, t.src.dtable.dmax);
}

TEST(FillRdist, NoSlopePastTheSecondDistanceStops5555) {
  Tables t;
  Dtable& d = t.src.dtable;
  // Level 1 is at box level 1 at distance 2, below it at 3, yet no slope between them.
  const float b = t.bl.boxln(1);
  // Levels and slopes are set by hand because they contradict each other: the level drops by 1
  // from distance 2 to 3 while the slope there is 0. The search for box level 1 halts at distance
  // 3 and has nothing to divide by, unlike at distance 2, where a missing slope gives 0.
  const float glev[] = {b + 1.0f, b, b - 1.0f, b - 2.0f};
  for (std::int32_t j = 1; j <= 4; ++j) d.glev(j, 1) = glev[j - 1];
  d.dglev(2, 1) = -1.0f;
  d.dglev(3, 1) = 0.0f;
  d.dglev(4, 1) = -1.0f;
  EXPECT_EQ(5555, stop_code([&] { fill_rdist(t.h.rep, t.at, t.bl, t.nb, 1, d); }));
  EXPECT_EQ(" apparent error indist-table i,l,j=   3   1   1\n", t.h.report());
}

TEST(BuildTables, AnAttenuationTableThatCannotBeInterpolatedIsAnInputError) {
  {
    Tables t;
    t.at.jent = 1;
    EXPECT_EQ(
        "input error: deck line 9: source (no name): the attenuation table needs two magnitudes or "
        "more",
        input_error([&] { t.build(); }));
  }
  {
    Tables t;
    t.src.header.aname = "EQ  ";
    // Columns 2 and 3 are now both M 6, and M 5.5 would be worked out from that pair with a
    // magnitude difference of 0 as divisor.
    t.at.amag(3) = 6.0f;
    EXPECT_EQ(
        "input error: deck line 10: source EQ: attenuation magnitudes 2 and 3 are equal (6), so "
        "magnitude 5.5 cannot be interpolated",
        input_error([&] { t.build(); }));
  }
}

}  // namespace
}  // namespace hazbox

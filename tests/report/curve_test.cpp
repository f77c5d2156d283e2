#include "curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "report.h"

namespace hazbox {
namespace {

// sigma 0, prob 0.9, 50 and 100 years, events in box 8 (0.06 to 0.08) only. The curve carries
// what the report would say of each level as data, whatever the print switch, and the
// exceedances below level 5 that no table shows but the source shares read.
TEST(SiteCurve, NumbersAndNotesOfASite) {
  struct Case {
    const char* what;
    float events;  // a year, in box 8
    bool any;
    LevelNote note;
    float gm50, gm100;
  };
  // 0.01: nothing above box(8), so linear from 50 x 0.01 at 0.06 to 0 at 0.08 passes 0.1053605
  // at 0.0757856, for 100 years at 0.0778928. 0.0001: 100 x 0.0001 never reaches 0.105.
  const Case cases[] = {
      {"linear", 0.01f, true, LevelNote::linear, 0.0757856f, 0.0778928f},
      {"too few events", 0.0001f, true, LevelNote::no_solution, 0.0f, 0.0f},
      {"no events", 0.0f, false, LevelNote::none, 0.0f, 0.0f},
  };
  const auto model = std::make_unique<RunModel>();
  BOX(1.0f, 0.0f, model->boxlev, model->nbox);
  model->extprb = {0.9f, -std::log(0.9f), std::log(-std::log(0.9f))};
  Exptim& exptim = model->exptim;
  exptim.nexp = 2;
  exptim.iexp(1) = 50;
  exptim.iexp(2) = 100;
  exptim.texp(1) = 50.0f;
  exptim.texp(2) = 100.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ebox ebox{"ebox"};
    ebox(8) = c.events;
    SpreadShares shares;
    SiteCurve curve;
    site_curve(ebox, 0.0f, *model, shares, curve);
    EXPECT_EQ(c.any, curve.events);
    for (std::int32_t j = 1; j <= 2; ++j) {
      EXPECT_EQ(c.note, curve.noteq(j)) << "j=" << j;
      EXPECT_EQ(c.note, curve.notev(j)) << "j=" << j;
    }
    EXPECT_NEAR(c.gm50, curve.gmq(1), 1e-6f);
    EXPECT_NEAR(c.gm100, curve.gmv(2), 1e-6f);
    for (std::int32_t k = 1; k <= 7; ++k) {
      EXPECT_EQ(c.events, curve.excq(k)) << "k=" << k;
      EXPECT_EQ(c.events, curve.excv(k)) << "k=" << k;
    }
    EXPECT_EQ(0.0f, curve.excq(8));
    EXPECT_EQ(c.events, curve.first_occq + curve.excq(5));
    // Return periods of every level, also past the row where the table stops.
    EXPECT_EQ(c.any ? 1.0f : kNoPeriod, curve.eventsq(7));
    EXPECT_NEAR(c.any ? 1.0f / c.events : kNoPeriod, curve.yearsv(7), 1e-2f);
    EXPECT_EQ(kNoPeriod, curve.eventsq(8));
    EXPECT_EQ(kNoPeriod, curve.yearsv(60));
  }
}

}  // namespace
}  // namespace hazbox

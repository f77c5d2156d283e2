#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "report.h"
#include "testkit.h"

namespace hazbox {
namespace {

using testkit::SameLines;

// A report pass over line sites (no grid): prob 0.9, exposure times 50 and 100 years,
// scale 1, levels from BOX.
struct Pass : RunModel {
  std::unique_ptr<Bins> bins = std::make_unique<Bins>();
  std::vector<Record> aux;  // aux file 02 records of the last run

  Pass(float sigma, std::int32_t sites) {
    head.title = "hazard test region";
    head.title.resize(80, ' ');
    extprb = {0.9f, -std::log(0.9f), std::log(-std::log(0.9f))};
    exptim.nexp = 2;
    exptim.iexp(1) = 50;
    exptim.iexp(2) = 100;
    exptim.texp(1) = 50.0f;
    exptim.texp(2) = 100.0f;
    scale = {1.0f, 0, sigma, 0};
    grid.npts = sites;
    for (std::int32_t n = 1; n <= sites; ++n) {
      grid.plon(n) = -87.5f;
      grid.plat(n) = 37.25f;
      bins->sdmin(n) = 123.456f;
    }
    BOX(scale.scale, sigma, boxlev, nbox);
  }

  std::string run(std::int32_t iprint) {
    // A folder of this test's own: ctest runs the tests of this file side by side.
    const std::string path =
        testkit::fresh_dir(std::string("aux02-") +
                           testing::UnitTest::GetInstance()->current_test_info()->name()) +
        "/aux02";
    std::ostringstream out;
    ReportFile rep;
    rep.attach(out);
    {
      RecordWriter aux02(path);
      report_sites(*this, iprint, *bins, rep, aux02);
      aux02.close();
    }
    aux.clear();
    RecordReader in(path);
    Record r;
    while (in.read(r)) aux.push_back(r);
    return out.str();
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The table rows of the n-th site (from 1) in a report of iprint 0 to 2.
std::vector<std::string> table_rows(const std::string& report, std::int32_t n) {
  std::vector<std::string> rows;
  std::int32_t site = 0;
  bool in_table = false;
  for (const std::string& line : lines_of(report)) {
    if (line.rfind("    g.m.", 0) == 0) {
      in_table = ++site == n;
    } else if (line.rfind("   total yearly events", 0) == 0) {
      in_table = false;
    } else if (in_table) {
      rows.push_back(line);
    }
  }
  return rows;
}

const std::string kTitle = "\fhazard test region" + std::string(62, ' ') + "\n";
const std::string kHeader =
    " site at long  -87.500, lat   37.250\n"
    " shortest dist to fault=  123.456 km\n"
    "          zero attenuation variability                  variability in atten, sigma= 0.00\n"
    "    g.m.   occ/yr    exc/yr  r(events) r(yrs)     g.m.   occ/yr    exc/yr  r(events) r(yrs) "
    "\n";
const std::string kNoEvents =
    " no acceleration events accumulated. statistics calc.     bypassed\n";
const std::string kZeroRatio =
    "   ratio  100 yr 0.900 extreme value to   50 yr val   =   0.00          0.00\n";

// sigma 0 and 0.01 events a year in box 8 (0.06 to 0.08). Rows 5 to 7 have no occurrences on
// either side and show their return periods: 0.01 / 0.01 = 1 event, 1 / 0.01 = 100 years.
// Row 8 ends the exceedances of both sides and the table.
const std::string kTable =
    "     0.02  0.00000  0.01000     1.0   100.0        0.02  0.00000  0.01000     1.0   100.0\n"
    "     0.04  0.00000  0.01000     1.0   100.0        0.04  0.00000  0.01000     1.0   100.0\n"
    "     0.06  0.00000  0.01000     1.0   100.0        0.06  0.00000  0.01000     1.0   100.0\n"
    "     0.08  0.01000  0.00000 99999.9 99999.9        0.08  0.01000  0.00000 99999.9 99999.9\n";
// Nothing above box(8): linear from 50 x 0.01 = 0.5 at 0.06 to 0 at 0.08 passes 0.1053605 at
// 0.0757856; for 100 years from 1.0 at 0.06, at 0.0778928. Ratio 0.0778928 / 0.0757856 = 1.03.
const std::string kTail =
    "   total yearly events    0.01000               total yearly events    0.01000\n"
    "\n"
    "          zero attenuation variability                  variability in atten, sigma=0.00\n"
    " log interpolation fails--use linear\n"
    " log interpolation fails--use linear\n"
    "     0.900 ext prob =  0.076 for    50 years                     0.076 for   50 years\n"
    " log interpolation fails--use linear\n"
    " log interpolation fails--use linear\n"
    "     0.900 ext prob =  0.078 for   100 years                     0.078 for  100 years\n"
    "   ratio  100 yr 0.900 extreme value to   50 yr val   =   1.03          1.03\n";

TEST(ReportSites, WhatEachPrintSwitchWrites) {
  struct Case {
    std::int32_t iprint;
    bool events;
    std::string report;
    std::size_t records;
  };
  const std::string full = kTitle + kHeader + kTable + kTail;
  const Case cases[] = {
      {0, true, full, 0},
      {1, true, full, 0},
      {2, true, full, 1},
      {3, true, "", 1},
      {4, true, kTable, 1},
      {-1, true, "", 0},
      {0, false, kTitle + kHeader + kZeroRatio, 0},
      {2, false, kTitle + kHeader + kNoEvents + kZeroRatio, 1},
      {3, false, kNoEvents, 1},
      {4, false, kNoEvents, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "iprint=" << c.iprint << " events=" << c.events);
    Pass pass(0.0f, 1);
    if (c.events) {
      pass.bins->esite(8, 1) = 0.004f;  // the report shows esite + eold
      pass.bins->eold(8, 1) = 0.006f;
    }
    EXPECT_TRUE(SameLines("report", c.report, pass.run(c.iprint)));
    ASSERT_EQ(c.records, pass.aux.size());
    if (c.records == 1) {
      const Record& r = pass.aux[0];
      ASSERT_EQ(6u, r.values());  // lon, lat, gmq(1..2), gmv(1..2)
      EXPECT_EQ(-87.5f, r.real(0));
      EXPECT_EQ(37.25f, r.real(1));
      for (std::size_t v = 2; v < 6; ++v) {
        EXPECT_NEAR(c.events ? (v % 2 == 0 ? 0.0757856f : 0.0778928f) : 0.0f, r.real(v), 1e-6f)
            << "value " << v;
      }
    }
  }
}

TEST(OUT, WithoutVariabilityTheSpreadSideIsTheAccumulatedOne) {
  Pass pass(0.0f, 1);
  Ebox ebox{"ebox"};
  // Without variability the bins 2 to 5 and 55 have no width and stay empty; bin 54 and up
  // would enter only the spread side's extreme values.
  ebox(1) = 0.0001f;
  for (std::int32_t k = 6; k <= 53; ++k) ebox(k) = 0.0001f * static_cast<float>(k);
  const Ebox before = ebox;
  std::ostringstream out;
  ReportFile rep;
  rep.attach(out);
  OutWork w;
  OUT(ebox, 0, 0.0f, 0.0f, 0.0f, 0.0f, 4, pass, rep, w);
  for (std::int32_t k = 1; k <= 55; ++k) {
    EXPECT_EQ(before(k), ebox(k)) << "ebox restored, k=" << k;
    EXPECT_EQ(ebox(k), w.curve.occv(k)) << "k=" << k;
  }
  for (std::int32_t k = 56; k <= 104; ++k) EXPECT_EQ(0.0f, w.curve.occv(k)) << "k=" << k;
  EXPECT_EQ(w.curve.totq, w.curve.totv);
  for (std::int32_t j = 1; j <= 2; ++j) {
    EXPECT_GT(w.curve.gmq(j), 0.0f);
    EXPECT_EQ(w.curve.gmq(j), w.curve.gmv(j));
  }
  EXPECT_EQ(std::string::npos, out.str().find("nan"));
}

// sigma 0.5 and 0.004 events a year in box 30 only (0.50 to 0.52). The spread starts at
// level 7, the first at or above e^-2.2 times the box's middle 0.5099 (0.0565), so rows 5 to 7
// have no occurrences on either side; they still show 1 event and 1 / 0.004 = 250 years.
TEST(OUT, AllEventsInOneBox) {
  Pass pass(0.5f, 1);
  pass.bins->esite(30, 1) = 0.004f;
  const std::string report = pass.run(2);
  const std::vector<std::string> rows = table_rows(report, 1);
  ASSERT_GT(rows.size(), 30u);
  for (std::int32_t k = 5; k < 30; ++k) {
    SCOPED_TRACE(testing::Message() << "row k=" << k);
    EXPECT_EQ("  0.00000  0.00400     1.0   250.0", rows[k - 5].substr(9, 34));
  }
  EXPECT_EQ("     0.52  0.00400  0.00000 99999.9 99999.9", rows[30 - 5].substr(0, 43));
  for (std::int32_t k = 5; k <= 7; ++k) {
    EXPECT_EQ("  0.00000  0.00400     1.0   250.0", rows[k - 5].substr(55)) << "k=" << k;
  }
  // The spread side keeps exceedances up to the 4.4 sigma cut; the table ends inside its
  // sixth group at row 85, box(85) = e + 6 (e^2.2 - e) / 25 = 4.23, where totv / vexc passes
  // 100000 events as well.
  EXPECT_EQ(81u, rows.size());
  EXPECT_EQ("     4.23  0.00000  0.00000 99999.9 99999.9        4.23", rows.back().substr(0, 55));
  // Extreme values, zero variability: 50 x 0.004 = 0.2 at 0.50 down to 0 at 0.52 passes
  // 0.1053605 at 0.509464; for 100 years 0.4 passes it at 0.514732.
  EXPECT_NE(std::string::npos, report.find("     0.900 ext prob =  0.509 for    50 years "));
  EXPECT_NE(std::string::npos, report.find("     0.900 ext prob =  0.515 for   100 years "));
  EXPECT_NE(std::string::npos, report.find("   total yearly events    0.00400 "));
}

// Levels 60 and 61 made equal, as single precision makes neighbouring levels above scale for a
// sigma near 1e-6: the box between them gets no events while events lie above it. Such a row
// shows its return periods and does not end the table.
TEST(OUT, AnEmptyBoxAboveScaleDoesNotEndTheTable) {
  Pass pass(0.5f, 1);
  pass.boxlev.box(61) = pass.boxlev.box(60);
  pass.boxlev.boxln(61) = pass.boxlev.boxln(60);
  pass.bins->esite(40, 1) = 0.004f;
  const std::vector<std::string> rows = table_rows(pass.run(2), 1);
  ASSERT_GT(rows.size(), 61u - 5u + 1u);
  const std::string& row61 = rows[61 - 5];
  EXPECT_EQ("  0.00000 99999.9 99999.9", row61.substr(18, 25)) << row61;
  EXPECT_EQ("  0.00000", row61.substr(55, 9)) << row61;  // no events in the box
  EXPECT_NE("  0.00000", row61.substr(64, 9)) << row61;  // but above it
  EXPECT_EQ(std::string::npos, row61.find("99999.9", 73)) << row61;
}

// The end mark of one site must not cut the next site's table at its 14th row.
TEST(OUT, EachSiteStartsItsTableAfresh) {
  Pass pass(0.0f, 2);
  pass.bins->esite(8, 1) = 0.01f;  // ends on its end mark at row 8
  for (std::int32_t k = 6; k <= 30; ++k) pass.bins->esite(k, 2) = 0.001f;
  const std::string report = pass.run(2);
  EXPECT_EQ(4u, table_rows(report, 1).size());
  const std::vector<std::string> rows = table_rows(report, 2);
  ASSERT_EQ(26u, rows.size());  // rows 5 to 30
  // Row 5 has no occurrences on either side: 0.025 / 0.025 = 1 event, 1 / 0.025 = 40 years.
  EXPECT_EQ(
      "     0.02  0.00000  0.02500     1.0    40.0        0.02  0.00000  0.02500     1.0    40.0",
      rows.front());
  EXPECT_EQ("     0.52  0.00100  0.00000 99999.9 99999.9", rows.back().substr(0, 43));
}

TEST(OUT, FourDecimalLevelsAboveNdigThree) {
  Pass pass(0.0f, 1);
  Ebox ebox{"ebox"};
  ebox(8) = 0.01f;
  std::ostringstream out;
  ReportFile rep;
  rep.attach(out);
  OutWork w;
  OUT(ebox, 4, 0.0f, 0.0f, 0.0f, 0.0f, 4, pass, rep, w);
  EXPECT_EQ(
      "   0.0200  0.00000  0.01000     1.0   100.0      0.0200  0.00000  0.01000     1.0   100.0",
      lines_of(out.str()).at(0));
}

// Inner window of a bordered grid: rows 2 to 4 and columns 2 and 3 of rows 1 to 5 and columns
// 1 to 4 (border 1), then the line site. Column j lies at new longitude 20 - j degrees, row i
// at new latitude 40 - i, and the new frame is the geographic one.
TEST(ReportSites, InnerWindowRowByRowThenLineSites) {
  Pass pass(0.5f, 1);
  Grid& g = pass.grid;
  g.nbord = 1;
  g.irow1 = 1;
  g.irow2 = 5;
  g.icol1 = 1;
  g.icol2 = 4;
  g.irows = 5;
  g.icols = 4;
  g.nsite = 20;
  for (std::int32_t i = 1; i <= 3; ++i) pass.roteqr.rotinv(i, i) = 1.0f;
  for (std::int32_t j = 1; j <= 5; ++j) {
    pass.sincos.cosx(j) = std::cos(static_cast<float>(20 - j) * kRad);
    pass.sincos.sinx(j) = std::sin(static_cast<float>(20 - j) * kRad);
  }
  for (std::int32_t i = 1; i <= 6; ++i) {
    pass.sincos.cosy(i) = std::cos(static_cast<float>(40 - i) * kRad);
    pass.sincos.siny(i) = std::sin(static_cast<float>(40 - i) * kRad);
  }
  for (std::int32_t s = 1; s <= 21; ++s) pass.bins->sdmin(s) = static_cast<float>(s);  // marks
  std::string got;
  for (const std::string& line : lines_of(pass.run(2))) {
    if (line.rfind(" site at", 0) == 0 || line.rfind(" shortest", 0) == 0) got += line + "\n";
  }
  const std::string want =
      " site at long   18.000, lat   38.000\n shortest dist to fault=    6.000 km\n"
      " site at long   17.000, lat   38.000\n shortest dist to fault=    7.000 km\n"
      " site at long   18.000, lat   37.000\n shortest dist to fault=   10.000 km\n"
      " site at long   17.000, lat   37.000\n shortest dist to fault=   11.000 km\n"
      " site at long   18.000, lat   36.000\n shortest dist to fault=   14.000 km\n"
      " site at long   17.000, lat   36.000\n shortest dist to fault=   15.000 km\n"
      " site at long  -87.500, lat   37.250\n shortest dist to fault=   21.000 km\n";
  EXPECT_TRUE(SameLines("sites", want, got));
  EXPECT_EQ(7u, pass.aux.size());
}

}  // namespace
}  // namespace hazbox

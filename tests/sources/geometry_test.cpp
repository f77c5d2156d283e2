/*
 * Feeds short decks, held in strings, to the readers of area and fault geometry and checks what
 * they store, what they echo to the report and how they stop. A Harness supplies both the deck and
 * the report. The readers fill a fresh Source, directly or through read_source, which goes on to
 * the recurrence lines and so needs them in the deck. Refusals come in two kinds: numbered stops,
 * caught by stop_code after a message in the report, and input errors, caught by input_error with
 * the deck line in their text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "harness.h"
#include "intrinsics.h"

namespace hazbox {
namespace {

using namespace testing_sources;

// One section line at latitude lat (degrees) from longitude 0 to 1.
std::string section(float lat) {
  return "0.0 " + std::to_string(lat) + " 1.0 " + std::to_string(lat) + "\n";
}

// Lines are 0.01 degree apart in latitude, line i at 0.01 i, so a second call that starts where
// the first ended continues the same even ladder across a part boundary.
std::string sections(int from, int count) {
  std::string s;
  for (int i = from; i < from + count; ++i) s += section(0.01f * static_cast<float>(i));
  return s;
}

// The report lines, split.
std::vector<std::string> lines_of(const std::string& text) {
  // Only text closed by a newline counts: "a\nb" gives just "a", and an empty report gives an
  // empty vector, so callers check the size before they index.
  std::vector<std::string> v;
  std::size_t b = 0;
  for (std::size_t e; (e = text.find('\n', b)) != std::string::npos; b = e + 1) {
    v.push_back(text.substr(b, e - b));
  }
  return v;
}

// Read after the geometry, so only decks for read_source carry it. The magnitudes 6.0 and 6.5 are
// 0.5 apart, which gives the first one the range 5.75 to 6.25 in the report.
const char kRecurrence[] = "   5.0   1.0\n   6.0   6.5\n";

// --- area geometry ---

TEST(AreaGeometry, TwoPartsNeverFormTheQuadrilateralAcrossTheirBoundary) {
  Harness h("3 1 2\n" + sections(1, 3) + "4 2 2\n" + sections(4, 4) + kRecurrence);
  Source src;
  src.header.aname = "TWO ";
  // With one year, the 5.0 events are the yearly rate: 5.0 / 619.6 sq km = 0.00807, hence the
  // leading 0.8 checked below.
  src.header.yrnoc = 1.0f;
  // What an earlier source left in column 3 must stay.
  src.quads.qarea(3) = -7.0f;
  src.edges.ea(1, 3) = -7.0f;
  const Roteqr frame = identity_frame();
  read_source(h.deck, h.rep, scale_record(), frame, src);

  EXPECT_EQ(7, src.area.nlin);
  // Columns run up to nlin - 1 = 6, the skipped column 3 included; code that loops to nquad has to
  // step over the columns named in ipart.
  EXPECT_EQ(6, src.area.nquad);
  EXPECT_EQ(1, src.area.npart);
  EXPECT_EQ(3, src.area.ipart(1));
  EXPECT_EQ(-7.0f, src.quads.qarea(3));
  EXPECT_EQ(-7.0f, src.edges.ea(1, 3));
  float sum = 0.0f;
  for (int i : {1, 2, 4, 5, 6}) {
    // 1 degree by 0.01 degree: 111.32 km by 1.1132 km.
    EXPECT_NEAR(123.92f, src.quads.qarea(i), 0.05f) << i;
    sum += src.quads.qarea(i);
  }
  // Adding the -7 left in column 3 would give about 612.6 instead of 619.6.
  EXPECT_FLOAT_EQ(sum, src.area.area);

  const std::vector<std::string> got = lines_of(h.report());
  ASSERT_GE(got.size(), 7u);
  EXPECT_EQ("      0.000     0.010     1.000     0.010", got[0]);
  EXPECT_EQ("      0.000     0.070     1.000     0.070", got[6]);
  // The rate's digits are checked where the corners are exact (area_prep_test).
  EXPECT_EQ(0u, got.back().rfind(" TWO  area=     620. sq km, rate/sq km= 0.8", 0)) << got.back();
  EXPECT_EQ(" for mags  5.75- 6.25", got.back().substr(got.back().size() - 21));
}

// A control record holds jseg, ifr, itot. Here ifr runs 2, 7, 1, 3 with itot 3, so neither the
// order nor the number of parts read ends the source, only the match in the fourth record.
TEST(AreaGeometry, PartNumbersOnlyEndTheSourceWhenIfrEqualsItot) {
  // Parts 2, 1 (and an empty one) before the final part 3: four parts in all.
  Harness h("1 2 3\n" + sections(1, 1) + "0 7 3\n2 1 3\n" + sections(2, 2) + "2 3 3\n" +
            sections(4, 2));
  Source src;
  read_area_geometry(h.deck, h.rep, src.header, src.quads, src.area);
  EXPECT_EQ(5, src.area.nlin);
  EXPECT_EQ(3, src.area.npart);
  // ipart(n) is the count of lines read up to the end of part n: 1, still 1 after the empty part,
  // then 1 + 2 = 3. The final part gets no entry, as no boundary follows it.
  EXPECT_EQ(1, src.area.ipart(1));
  EXPECT_EQ(1, src.area.ipart(2));
  EXPECT_EQ(3, src.area.ipart(3));
  // Still in degrees: this reader is given no frame, and the change to km comes later in
  // read_source.
  EXPECT_EQ(0.05f, src.quads.yq(2, 5));
}

TEST(AreaGeometry, FiftySectionLinesAtMost) {
  struct Case {
    const char* what;
    std::string deck;
    // The expected stop code; -1 stands for a read that ends normally.
    std::int32_t code;
    std::size_t echoed;
  };
  // The limit is on the running total and is tested before a part's lines are read, so none of the
  // refused part is echoed. In the last case 3 + 2147483647 does not fit 32 bits; a wrapped
  // negative sum would pass as below 50.
  const Case cases[] = {
      {"50 in one part", "50 1 1\n" + sections(1, 50), -1, 50},
      {"51 in one part", "51 1 1\n" + sections(1, 51), 4444, 0},
      {"50 then 1 more", "50 1 2\n" + sections(1, 50) + "1 2 2\n" + sections(51, 1), 4444, 50},
      {"a count that would overflow", "3 1 2\n" + sections(1, 3) + "2147483647 2 2\n", 4444, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(c.deck);
    Source src;
    EXPECT_EQ(c.code, stop_code([&] {
                read_area_geometry(h.deck, h.rep, src.header, src.quads, src.area);
              }));
    std::vector<std::string> got = lines_of(h.report());
    if (c.code == 4444) {
      ASSERT_FALSE(got.empty());
      EXPECT_EQ("  too many quadrilaterals in source--max 50", got.back());
      // Drop the stop message so that only echoed section lines are counted.
      got.pop_back();
    } else {
      EXPECT_EQ(50, src.area.nlin);
    }
    EXPECT_EQ(c.echoed, got.size());
  }
}

TEST(AreaGeometry, MoreThanTenPartsStops3333) {
  // The deck ends after the control record, so the stop must come before any section line is read.
  Harness h("2 1 11\n");
  Source src;
  EXPECT_EQ(3333,
            stop_code([&] { read_area_geometry(h.deck, h.rep, src.header, src.quads, src.area); }));
  EXPECT_EQ("  itot =  11  to large--max 10  jseg=   2 ifr=   1\n", h.report());
}

TEST(AreaGeometry, ControlRecordsThatCannotBeReadAreInputErrors) {
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "0 1 2\n";
  struct Case {
    std::string deck, message;
  };
  const Case cases[] = {
      {"-1 1 1\n",
       "input error: deck line 1: source AREA: jseg = -1, a part has 0 or more "
       "section lines"},
      {"2 0 0\n", "input error: deck line 1: source AREA: itot = 0, expected 1 to 10 parts"},
      {eleven,
       "input error: deck line 11: source AREA: 11 parts read without one whose ifr "
       "equals itot (2)"},
      {"1 1 1\n0.0 0.0 1.0\n",
       "input error: end of deck after line 2: expected latitude 2 "
       "(section line 1: longitude, latitude of two points)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    Harness h(c.deck);
    Source src;
    src.header.aname = "AREA";
    EXPECT_EQ(c.message, input_error([&] {
                read_area_geometry(h.deck, h.rep, src.header, src.quads, src.area);
              }));
  }
}

// --- fault geometry ---

TEST(FaultGeometry, NinePointsSplitAnywhereEchoOnLinesOfFourFourOne) {
  // Points 30.0, 30.1, ..., 30.8 degrees along the equator (away from new longitude 0, where
  // the frame's arc cosine is coarse); the read runs over four lines and drops what follows
  // its last value.
  Harness h(
      "9 1 1\n"
      "30.0 0.0 30.1\n"
      "0.0 30.2 0.0 30.3 0.0 30.4\n"
      " 0.0 30.5 0.0,30.6 0.0 30.7 0.0\n"
      "30.8 0.0 99.0 99.0\n");
  Source src;
  src.header.ddum = 2.5f;
  const Roteqr frame = identity_frame();
  read_fault_geometry(h.deck, h.rep, src.header, 0, frame, src.faults);
  EXPECT_EQ(
      " Distance between dummy faults=  2.5\n"
      " fault  1 of  1\n"
      "      30.00    0.00,     30.10    0.00,     30.20    0.00,     30.30    0.00,\n"
      "     30.40    0.00,     30.50    0.00,     30.60    0.00,     30.70    0.00,\n"
      "     30.80    0.00,\n",
      h.report());
  EXPECT_EQ(5, h.deck.line());

  const Faults& f = src.faults;
  EXPECT_EQ(1, f.nflt);
  EXPECT_EQ(9, f.npt(1));
  const float step = 0.1f * kRad * kEarthRadius;  // 11.13 km
  // Nine points make eight segments; segment j runs from point j to point j + 1.
  for (std::int32_t j = 1; j <= 8; ++j) {
    EXPECT_NEAR(step, f.slen(j, 1), 5e-3f) << j;
    EXPECT_FLOAT_EQ(f.slen(j, 1) * f.slen(j, 1), f.slsq(j, 1)) << j;
    EXPECT_EQ(1.0f, f.fcos(j, 1)) << j;
    EXPECT_EQ(0.0f, f.fsin(j, 1)) << j;
  }
  EXPECT_NEAR(8.0f * step, f.flen(1), 1e-2f);
  EXPECT_EQ(f.flen(1), f.tlen);
}

TEST(FaultGeometry, FaultsAddUpToTheSourceLength) {
  // The first fault has ifr 3 and itot 2. No match, so reading goes on; the fault is stored as
  // number 1, in reading order, while the report echoes its ifr.
  Harness h("2 3 2\n30.0 0.0 30.0 0.3\n3 2 2\n30.5 0.0 30.5 0.1 30.6 0.1\n");
  Source src;
  const Roteqr frame = identity_frame();
  read_fault_geometry(h.deck, h.rep, src.header, 0, frame, src.faults);
  const Faults& f = src.faults;
  EXPECT_EQ(2, f.nflt);
  EXPECT_EQ(2, f.npt(1));
  EXPECT_EQ(3, f.npt(2));
  EXPECT_NEAR(33.39f, f.flen(1), 0.01f);  // 0.3 degree north
  EXPECT_NEAR(22.26f, f.flen(2), 0.01f);  // 0.1 north, then 0.1 east
  EXPECT_EQ(0.0f, f.fcos(1, 1));
  EXPECT_EQ(1.0f, f.fsin(1, 1));
  EXPECT_EQ(f.flen(1) + f.flen(2), f.tlen);
  EXPECT_NE(std::string::npos, h.report().find(" fault  3 of  2\n"));
}

TEST(FaultGeometry, TooManyPointsOrFaultsStop4444AfterTheFaultLine) {
  struct Case {
    const char* control;
    const char* report;
  };
  // Each case breaks one limit alone, and neither deck has points, so both limits are tested
  // before the points are read.
  const Case cases[] = {
      {"25 1 1\n", " fault  1 of  1\n  jseg=  25 (max 24) itot=   1 (max 26)-stop\n"},
      {"2 1 27\n", " fault  1 of 27\n  jseg=   2 (max 24) itot=  27 (max 26)-stop\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    Harness h(c.control);
    Source src;
    const Roteqr frame = identity_frame();
    EXPECT_EQ(4444, stop_code([&] {
                read_fault_geometry(h.deck, h.rep, src.header, 0, frame, src.faults);
              }));
    EXPECT_EQ(std::string(" Distance between dummy faults=  0.0\n") + c.report, h.report());
  }
}

TEST(FaultGeometry, FaultsThatCannotBeUsedAreInputErrors) {
  std::string endless;
  for (int i = 0; i < 26; ++i) endless += "1 1 2\n0.0 0.0\n";
  struct Case {
    std::string deck, message;
  };
  const Case cases[] = {
      {"0 1 1\n", "input error: deck line 1: source F1: jseg = 0, a fault has 1 to 24 points"},
      {"2 0 0\n", "input error: deck line 1: source F1: itot = 0, expected 1 to 26 faults"},
      {"3 1 1\n0.0 0.0 0.2 0.1 0.2 0.1\n",
       "input error: deck line 2: source F1: fault 1 has two equal consecutive points (2 and 3)"},
      {endless,
       "input error: deck line 52: source F1: 26 faults read without one whose ifr "
       "equals itot (2)"},
      {"1 1 2\n0.0 0.0\n1 2 2\n0.5 0.5\n",
       "input error: deck line 4: source F1: its faults have no length (single points)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Harness h(c.deck);
    Source src;
    src.header.aname = "F1  ";
    const Roteqr frame = identity_frame();
    EXPECT_EQ(c.message, input_error([&] {
                read_fault_geometry(h.deck, h.rep, src.header, 0, frame, src.faults);
              }));
  }
}

// --- both kinds ---

TEST(SourceGeometry, DegreesMinutesAreConvertedBeforeTheFrame) {
  // 0.30 degrees.minutes is half a degree: 55.66 km on the equator (33.40 km if read as 0.3).
  const float half_degree = 0.5f * kRad * kEarthRadius;
  const float at30 = 30.0f * kRad * kEarthRadius;
  const Roteqr frame = identity_frame();
  {
    // 30.30 is 30 degrees 30 minutes, or 30.5 degrees, and 0.36 is 36 / 60 = 0.6 degree, 1.2 times
    // the half degree.
    Harness h("2 1 1\n30.30 0.30 31.00 0.30\n30.30 0.36 31.00 0.36\n" + std::string(kRecurrence));
    Source src;
    src.header.yrnoc = 1.0f;
    read_source(h.deck, h.rep, scale_record(1), frame, src);
    EXPECT_NEAR(at30 + half_degree, src.quads.xq(1, 1), 5e-3f);
    EXPECT_NEAR(half_degree, src.quads.yq(1, 1), 5e-3f);
    EXPECT_NEAR(1.2f * half_degree, src.quads.yq(2, 2), 5e-3f);  // 0.36 is 0.6 degree
    // The echo shows the numbers as they stand in the deck, before conversion.
    EXPECT_NE(std::string::npos, h.report().find("     30.300     0.300    31.000     0.300\n"));
  }
  {
    // The same four numbers now serve as the two points of one fault; 31.00 has no minutes and
    // lies two half degrees past 30.
    Harness h("2 1 1\n30.30 0.30 31.00 0.30\n" + std::string(kRecurrence));
    Source src;
    src.ifault = 1;
    src.header.yrnoc = 1.0f;
    read_source(h.deck, h.rep, scale_record(1), frame, src);
    EXPECT_NEAR(at30 + half_degree, src.faults.fx(1, 1), 5e-3f);
    EXPECT_NEAR(half_degree, src.faults.fy(1, 1), 5e-3f);
    EXPECT_NEAR(at30 + 2.0f * half_degree, src.faults.fx(2, 1), 5e-3f);
  }
}

TEST(SourceGeometry, SmoothingLineOnlyForKind98AreaSources) {
  const Roteqr frame = identity_frame();
  for (int ifault : {0, 1}) {
    // An area source needs the second section line, since a single one encloses no area and is
    // refused; for a fault the first line already holds both points.
    Harness h("2 1 1\n0.0 0.0 1.0 0.0\n" + std::string(ifault ? "" : "0.0 1.0 1.0 1.0\n") +
              kRecurrence);
    Source src;
    src.ifault = ifault;
    src.header.icode = 98;
    src.header.yrnoc = 1.0f;
    src.header.sigs = 12.5f;
    read_source(h.deck, h.rep, scale_record(), frame, src);
    const std::string line = " smooth for earthquake location uncertainty sigma= 12.5\n";
    // The line must open the report for the area source and be absent from that place for the
    // fault.
    EXPECT_EQ(ifault == 0, h.report().rfind(line, 0) == 0) << h.report();
  }
}

}  // namespace
}  // namespace hazbox

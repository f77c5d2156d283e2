// The comparison of two runs' values: the tolerance, the zero cases, what cannot be compared.
#include "compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "page_data.h"
#include "testkit.h"

namespace hazbox::compare {
namespace {

// The first member of a Value is its empty flag, the second the number.
Value num(float v) { return {false, v}; }
// A default Value stands for an empty field, which is not the same as a value of 0.
const Value kNone{};

TEST(Compare, ToleranceEdges) {
  struct Case {
    const char* what;
    Value a, b;
    double rtol, atol;
    bool agree;
  };
  // Dyadic values, so that each edge is met exactly.
  const Case cases[] = {
      {"equal", num(0.25f), num(0.25f), 0, 0, true},
      {"one bit apart, no tolerance", num(1.0f), num(1.0000001f), 0, 0, false},
      {"at the relative edge", num(1.0f), num(2.0f), 1.0, 0, true},
      {"past the relative edge", num(1.0f), num(2.0f), 0.5, 0, false},
      {"relative to A, not to B", num(2.0f), num(1.0f), 0.5, 0, true},
      {"at the absolute edge", num(1.0f), num(1.5f), 0, 0.5, true},
      {"past the absolute edge", num(1.0f), num(1.5f), 0, 0.25, false},
      {"both together", num(1.0f), num(2.0f), 0.5, 0.5, true},
      {"a negative A", num(-1.0f), num(-1.5f), 0.5, 0, true},
      // The zero cases: no events in A, in B, in both.
      {"no events in both", num(0), num(0), 0, 0, true},
      {"no events in A", num(0), num(0.125f), 1e6, 0, false},
      {"no events in A, within atol", num(0), num(0.125f), 0, 0.125, true},
      {"no events in B", num(0.125f), num(0), 0.5, 0, false},
      {"no events in B, all of A", num(0.125f), num(0), 1.0, 0, true},
      // An empty field (a rate never reached) agrees only with another.
      {"both empty", kNone, kNone, 0, 0, true},
      {"empty in A", kNone, num(0), 1, 1, false},
      {"empty in B", num(0), kNone, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.agree, agrees(c.a, c.b, {c.rtol, c.atol}));
  }
}

// Two runs of three sites and one map column: 1 the same, 2 no events in A, 3 no events in B,
// 4 no events in either.
Export run(const char* dir, std::vector<float> gm, std::vector<float> exc) {
  // Both vectors need the same length, because exc is indexed up to the size of gm. Title, deck
  // and hash keep their defaults.
  Export e;
  e.dir = dir;
  e.prob = "0.9";
  e.sigma = "0.6";
  e.scale = "1";
  e.exposure = {"50"};
  e.map_columns = {"gm_50yr"};
  e.curve_columns = {"exc_0.1000", "exc_sigma_0.1000"};
  // Sites are numbered from 1 and lie one degree apart from 13 E, so index 1 is site 2 at
  // longitude 14. Both curve columns get the same value.
  for (std::size_t i = 0; i < gm.size(); ++i) {
    const std::string lon = std::to_string(13 + i);
    e.sites.push_back(
        {static_cast<std::int32_t>(i + 1), lon, "41.5", {num(gm[i])}, {num(exc[i]), num(exc[i])}});
  }
  return e;
}

// A final newline adds no empty last line, so the result's size is the number of lines written.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(Compare, ZeroCasesGiveNoRatioAndNoNaN) {
  const Export a = run("a", {0.5f, 0, 0.25f, 0}, {0.01f, 0, 0.002f, 0});
  const Export b = run("b", {0.5f, 0.125f, 0, 0}, {0.01f, 0.001f, 0, 0});
  ASSERT_TRUE(incompatibilities(a, b).empty());
  std::ostringstream csv;
  write_compare_csv(csv, a, b, {});
  const std::vector<std::string> got = lines(csv.str());
  // The metadata line and the header, then three columns for each of four sites. Rows go site by
  // site, so the map row of site index s is got[2 + 3 * s].
  ASSERT_EQ(2u + 4 * 3, got.size());
  EXPECT_EQ("site,lon,lat,column,a,b,b_minus_a,b_over_a,agrees", got[1]);
  // With A = 0 the ratio field is left empty, even when B is 0 too; with only B = 0 the ratio is a
  // plain 0.
  const char* const want[] = {
      "1,13,41.5,gm_50yr,0.5,0.5,0,1,1",
      "2,14,41.5,gm_50yr,0,0.125,0.125,,0",
      "3,15,41.5,gm_50yr,0.25,0,-0.25,0,0",
      "4,16,41.5,gm_50yr,0,0,0,,1",
  };
  for (int s = 0; s < 4; ++s) EXPECT_EQ(want[s], got[2 + 3 * s]);
  // The third column of the second site: two leading lines, three rows of site 1, then offset 2.
  EXPECT_EQ("2,14,41.5,exc_sigma_0.1000,0,0.001,0.001,,0", got[2 + 3 + 2]);
  EXPECT_EQ(std::string::npos, csv.str().find("nan"));

  const Comparison c = compare_runs(a, b, {});
  EXPECT_FALSE(c.all_agree);
  ASSERT_EQ(3u, c.columns.size());
  const ColumnSummary& gm = c.columns[0];
  // Sites 2 and 3 differ; site 4, zero in both runs, counts as agreeing.
  EXPECT_EQ(2u, gm.beyond);
  EXPECT_EQ(0.25, gm.max_abs);
  // abs_site and rel_site are indexes from 0, not site numbers.
  EXPECT_EQ(2u, gm.abs_site);  // site 3
  EXPECT_EQ(1.0, gm.max_rel);  // site 3 again: site 2 has no relative difference
  EXPECT_EQ(2u, gm.rel_site);
  // The mean is over all four sites, those that agree included: (0.015625 + 0.0625) / 4.
  EXPECT_DOUBLE_EQ(std::sqrt((0.125 * 0.125 + 0.25 * 0.25) / 4), std::sqrt(gm.sum_sq / gm.count));
}

TEST(Compare, ARunAgreesWithItself) {
  const Export a = run("a", {0.5f, 0, 0.25f}, {0.01f, 0, 0.002f});
  // Both tolerances are given as 0, so nothing but exact equality passes, also at the site without
  // events.
  const Comparison c = compare_runs(a, a, {0, 0});
  EXPECT_TRUE(c.all_agree);
  for (const ColumnSummary& s : c.columns) {
    EXPECT_EQ(0u, s.beyond) << s.name;
    EXPECT_EQ(0.0, s.max_abs) << s.name;
  }
}

// Each case changes one copy of run A and expects the full list of messages in order; an empty
// list means that the two runs can be compared.
TEST(Compare, RunsThatCannotBeComparedNameBothValues) {
  const Export a = run("a", {0.5f, 0.25f, 0.125f}, {0.01f, 0.01f, 0.01f});
  struct Case {
    const char* what;
    void (*change)(Export&);
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"sigma", [](Export& e) { e.sigma = "0.5"; }, {"sigma: A 0.6, B 0.5"}},
      {"scale and its box levels",
       [](Export& e) {
         // Scale and column names change together, and each difference gets its own message. The
         // levels in the second one are those in the column names.
         e.scale = "2";
         e.curve_columns = {"exc_0.2000", "exc_sigma_0.2000"};
       },
       {"scale: A 1, B 2", "box levels: A 1 from 0.1000 to 0.1000, B 1 from 0.2000 to 0.2000"}},
      {"probability", [](Export& e) { e.prob = "0.95"; }, {"prob: A 0.9, B 0.95"}},
      {"exposure times",
       [](Export& e) {
         e.exposure = {"100"};
         e.map_columns = {"gm_100yr"};
       },
       {"exposure times: A 50, B 100"}},
      {"a site moved",
       [](Export& e) { e.sites[1].lat = "41.50011"; },
       {"site 2: A at 14 41.5, B at 14 41.50011 (more than 1e-4 degrees apart)"}},
      {"a site moved within 1e-4 degrees", [](Export& e) { e.sites[1].lat = "41.50009"; }, {}},
      {"a site in A only",
       [](Export& e) { e.sites.pop_back(); },
       {"sites: A 3, B 2", "site 3 at 15 41.5: in A only"}},
      {"another window",
       [](Export& e) { e.sites[2].site = 7; },
       {"site 3 at 15 41.5: in A only", "site 7 at 15 41.5: in B only"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so that changes do not add up.
    Export b = a;
    c.change(b);
    EXPECT_EQ(c.want, incompatibilities(a, b));
  }
}

// The title holds doubled quotes, a comma inside the quotes and a backslash written as \x5C, so a
// reader that splits at every comma would cut it. There is no newline at the end, because folder()
// appends to this line.
const char kMeta[] =
    "# hazbox 1.0.0, title=\"Say \"\"hi\"\", a\\x5Cb\", prob=0.9, sigma=0.6, scale=1, "
    "deck=\"d.deck\", atname=\"T\", units=\"g\", rp_10yr=94.912186, rp_50yr=474.56094, "
    "longitude=east-positive";
// Site 4 stands in both blocks with different values, which shows which block was read.
const char kCurves[] =
    "block,source,name,site,lon,lat,exc_0.1000,exc_sigma_0.1000\n"
    "1,1,ARE1,4,13.5,41.5,0.5,0.75\n"
    "2,2,ARE2,4,13.5,41.5,0.25,0.125\n";

// A folder of map.csv and curves.csv; `map` is the header and rows after the metadata line.
std::string folder(const std::string& name, const std::string& map, const char* curves) {
  const std::string dir = testkit::fresh_dir(name);
  testkit::spit(dir + "/map.csv", std::string(kMeta) + ", block=2\n" + map);
  // A null `curves` leaves curves.csv out altogether, for the case of a missing file.
  if (curves) testkit::spit(dir + "/curves.csv", std::string(kMeta) + "\n" + curves);
  return dir;
}

TEST(Compare, ReadsAFolderAsTheExportWritesIt) {
  const std::string dir =
      folder("compare-read", "site,lon,lat,gm_10yr,gm_50yr\n4,13.5,41.5,0.2,\n", kCurves);
  const Export e = read_export(dir);
  EXPECT_EQ("Say \"hi\", a\\b", e.title);
  EXPECT_EQ("d.deck", e.deck);
  EXPECT_EQ((std::vector<std::string>{"10", "50"}), e.exposure);
  EXPECT_EQ("", e.sha256);  // no report.html
  ASSERT_EQ(1u, e.sites.size());
  EXPECT_FALSE(e.sites[0].map[0].empty);
  // The row ends in a comma, so its gm_50yr field is present but empty.
  EXPECT_TRUE(e.sites[0].map[1].empty);
  ASSERT_EQ(2u, e.sites[0].curve.size());
  EXPECT_EQ(0.25f, e.sites[0].curve[0].v);  // of the last block, which the map shows
  std::ostringstream csv;
  write_compare_csv(csv, e, e, {});
  // The title was decoded on reading and must be written with the same escapes again, now under
  // the key a_title.
  EXPECT_NE(std::string::npos, csv.str().find(", a_title=\"Say \"\"hi\"\", a\\x5Cb\""));
}

TEST(Compare, AFolderThatIsNoExportIsNamed) {
  struct Case {
    const char* what;
    std::string map;
    const char* curves;
    std::string want;  // after the folder's name
  };
  const Case cases[] = {
      {"no curves", "site,lon,lat,gm_50yr\n4,13.5,41.5,0.2\n", nullptr,
       "/curves.csv: no such file"},
      {"a short row", "site,lon,lat,gm_50yr\n4,13.5,41.5\n", kCurves,
       "/map.csv: line 3 has 3 fields, the header 4"},
      {"not a number", "site,lon,lat,gm_50yr\n4,13.5,41.5,0.2x\n", kCurves,
       "/map.csv: \"0.2x\" is not a number"},
      {"a site twice", "site,lon,lat,gm_50yr\n4,13.5,41.5,0.2\n4,13.5,41.5,0.2\n", kCurves,
       "/map.csv: site 4 twice"},
      {"a site without a curve", "site,lon,lat,gm_50yr\n5,13.5,41.5,0.2\n", kCurves,
       "/curves.csv: no curve of site 5 in its last block"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = folder("compare-bad-" + std::to_string(++n), c.map, c.curves);
    try {
      read_export(dir);
      // Reached only if read_export returns normally; an exception of another type leaves the test
      // body and fails it too.
      ADD_FAILURE() << "no error";
    } catch (const CompareError& e) {
      EXPECT_EQ(dir + c.want, e.what());
    }
  }
}

// The text between the tags comes back unchanged if it can be embedded, otherwise an empty string.
// After "<!--<script>" an HTML parser no longer takes the next "</script>" as the end of the
// element, so such data would swallow the page behind it. The third case is JSON that breaks off,
// the last a page without the data element.
TEST(Compare, APageIsCarriedOnlyWhenItsDataIsSafe) {
  const std::string open = "<script id=\"hazbox-data\" type=\"application/json\">";
  EXPECT_EQ("{\"a\":1}", page_data(open + "{\"a\":1}</script>"));
  EXPECT_EQ("", page_data(open + "{\"a\":\"<!--<script>\"}</script>"));
  EXPECT_EQ("", page_data(open + "{\"a\":</script>"));
  EXPECT_EQ("", page_data("<html></html>"));
}

}  // namespace
}  // namespace hazbox::compare

// The maps at any return period or ground motion, source_curves.csv and sources.geojson: the
// levels are the report's where the two meet, the rates those of curves.csv at its levels, and
// the sources of a site add up to its curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "extras.h"
#include "testkit.h"

namespace hazbox {
namespace {

using namespace exporting;
using Row = std::map<std::string, std::string>;

struct Csv {
  std::string meta;
  std::vector<std::string> names;
  std::vector<Row> rows;
};

// An export CSV by column name (no field of these files is quoted).
Csv read_csv(const std::string& text) {
  Csv t;
  std::istringstream in(text);
  std::string line;
  std::getline(in, t.meta);
  std::getline(in, line);
  std::stringstream h(line);
  for (std::string f; std::getline(h, f, ',');) t.names.push_back(f);
  while (std::getline(in, line)) {
    std::stringstream s(line);
    Row r;
    std::string f;
    for (const std::string& n : t.names) {
      if (!std::getline(s, f, ',')) f.clear();
      r[n] = f;
    }
    t.rows.push_back(r);
  }
  return t;
}

// The value of key=value on a metadata line.
std::string meta_value(const std::string& meta, const std::string& key) {
  const std::size_t at = meta.find(", " + key + "=");
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size() + 3;
  return meta.substr(from, meta.find(',', from) - from);
}

testkit::Outcome run_with(const std::string& tag, const std::string& deck,
                          const std::string& options, const std::string& aux03 = "") {
  const std::string dir = testkit::fresh_dir("maps-" + tag);
  testkit::spit(dir + "/input.deck", deck);
  if (!aux03.empty()) testkit::spit(dir + "/aux03", aux03);
  return testkit::run_args(dir, "--export out " + options + " input.deck report.txt aux02 aux03");
}

std::string deck(const char* name) {
  return testkit::slurp(testkit::tests_path(std::string("decks/") + name + ".deck"));
}

// A curve whose exceedances are a table: 1, 1/2, 1/4 ... from level 1, none from level 9 on
// without variability; with it the same to level 20.
SiteCurve table_curve() {
  SiteCurve c;
  for (std::int32_t k = 1; k <= kBins; ++k) c.excq(k) = k < 9 ? std::ldexp(1.0f, 1 - k) : 0.0f;
  for (std::int32_t k = 1; k <= kLevels; ++k) c.excv(k) = k < 20 ? std::ldexp(1.0f, 1 - k) : 0.0f;
  return c;
}

TEST(MapColumns, RateAtAGroundMotionFollowsTheReportsInterpolation) {
  Boxlev b;
  Nbox nb;
  BOX(1.0f, 0.6f, b, nb);
  const SiteCurve c = table_curve();
  const auto mid = [&](std::int32_t k) { return (b.box(k) + b.box(k + 1)) / 2.0f; };
  struct Case {
    const char* what;
    bool sigma;
    float g;
    float want;
  };
  const Case cases[] = {
      {"at box level 6", false, b.box(6), 1.0f / 32},
      {"at box level 1", true, b.box(1), 1.0f},
      {"half-way between 6 and 7: the geometric mean", false, mid(6), 1.0f / 32 / std::sqrt(2.0f)},
      {"half-way to a level with none: half, linearly", false, mid(8), 1.0f / 256},
      {"past the last level with events", false, b.box(30), 0.0f},
      {"half-way between 18 and 19 with sigma", true, mid(18),
       std::ldexp(1.0f, -17) / std::sqrt(2.0f)},
      {"above the top level", true, 2.0f * b.box(nb.nball), 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_NEAR(k.want, rate_at(c, k.sigma, k.g, b, nb), k.want * 2e-6f);
  }
  EXPECT_TRUE(std::isnan(rate_at(c, false, b.box(1) / 2.0f, b, nb))) << "below box level 1";
}

// 7 years at prob 0.9 is one of the times that 7 / (-ln prob) x (-ln prob) does not give back.
TEST(MapColumns, AReturnPeriodOfAnExposureTimeIsThatTimeExactly) {
  Exptim e;
  e.nexp = 2;
  e.texp(1) = 50.0f;
  e.texp(2) = 7.0f;
  const float aprob = -std::log(0.9f);
  const Extprb x{0.9f, aprob, std::log(aprob)};
  const float r7 = 7.0f / aprob;
  ASSERT_NE(7.0f, r7 * aprob);
  EXPECT_EQ(7.0f, exposure_of(r7, e, x));
  EXPECT_EQ(50.0f, exposure_of(50.0f / aprob, e, x));
  EXPECT_EQ(2475.0f * aprob, exposure_of(2475.0f, e, x));
}

// On the golden decks, with the return periods the metadata line gives its exposure times:
// gm_rpR equals gm_Tyr in every map, byte for byte; 2475 years lies between the two (474.6 and
// 4508.3 years);
// rate_gG at a box level G is curves.csv's exceedance there, and rp_gG its inverse.
TEST(MapColumns, GoldenDecksReturnPeriodsAndLevelsMeetTheReportAndTheCurves) {
  for (const char* name : {"area_two", "fault_mixed", "area_lines"}) {
    SCOPED_TRACE(name);
    const std::string golden = testkit::tests_path(std::string("export/runs/") + name);
    const Csv old = read_csv(testkit::slurp(golden + "/map.csv"));
    const std::string rp50 = meta_value(old.meta, "rp_50yr"),
                      rp475 = meta_value(old.meta, "rp_475yr");
    ASSERT_FALSE(rp50.empty());
    Boxlev b;
    Nbox nb;
    BOX(std::stof(meta_value(old.meta, "scale")), std::stof(meta_value(old.meta, "sigma")), b, nb);
    const std::vector<std::int32_t> ks{6, 12, 60};
    const std::vector<std::string> curve_names = level_names(b, curve_levels(b, nb));
    std::string levels;
    for (const std::int32_t k : ks) levels += (levels.empty() ? "" : ",") + number(b.box(k));
    const testkit::Outcome o = run_with(
        name, deck(name),
        "--all-blocks --return-periods " + rp50 + "," + rp475 + ",2475 --levels " + levels);
    ASSERT_EQ(0, o.exit_status) << o.err;
    const Csv curves = read_csv(testkit::slurp(o.dir + "/out/curves.csv"));
    std::map<std::string, Row> last_block;
    for (const Row& r : curves.rows) last_block[r.at("site")] = r;  // blocks come in order
    const Csv map = read_csv(testkit::slurp(o.dir + "/out/map.csv"));
    ASSERT_EQ(old.rows.size(), map.rows.size());
    for (const Row& r : map.rows) {
      SCOPED_TRACE("site " + r.at("site"));
      for (const char* side : {"", "_sigma"}) {
        EXPECT_EQ(r.at(std::string("gm_50yr") + side), r.at("gm_rp" + rp50 + side));
        EXPECT_EQ(r.at(std::string("gm_475yr") + side), r.at("gm_rp" + rp475 + side));
        const float gm2475 = std::stof(r.at(std::string("gm_rp2475") + side));
        EXPECT_LE(std::stof(r.at("gm_rp" + rp50 + side)), gm2475);
        EXPECT_GE(std::stof(r.at("gm_rp" + rp475 + side)), gm2475);
        for (std::size_t i = 0; i < ks.size(); ++i) {
          const std::string g = number(b.box(ks[i]));
          const std::string rate = r.at("rate_g" + g + side);
          // k is a curve level unless it repeats the level below (sigma 0).
          const std::size_t at = static_cast<std::size_t>(ks[i] - 5);
          const std::string exc = std::string(*side ? "exc_sigma_" : "exc_") + curve_names[at];
          EXPECT_EQ(last_block.at(r.at("site")).at(exc), rate) << exc;
          const std::string rp = r.at("rp_g" + g + side);
          if (std::stof(rate) == 0.0f) {
            EXPECT_EQ("", rp);
          } else {
            EXPECT_NEAR(1.0, std::stod(rp) * std::stod(rate), 1e-6);
          }
        }
      }
    }
    // Every block's map has the columns, and the golden columns are left as they were.
    const Csv block1 = read_csv(testkit::slurp(o.dir + "/out/map_block1.csv"));
    EXPECT_EQ(map.names, block1.names);
    for (std::size_t i = 0; i < old.rows.size(); ++i) {
      for (const std::string& n : old.names) EXPECT_EQ(old.rows[i].at(n), map.rows[i].at(n)) << n;
    }
  }
}

// The sources of every site add up to its curve in source_curves.csv: a continued run (aux file
// 03's counts as source 0, previous runs), a smoothed source, faults.
TEST(SourceCurves, TheSourcesOfASiteAddUpToItsCurve) {
  std::string aux03;
  const std::string length("\xdc\0\0\0", 4);
  for (int site = 0; site < 6; ++site) {
    float bins[55] = {};
    bins[6] = 0.5f;
    bins[12] = 0.01f * static_cast<float>(site);
    aux03 += length + std::string(reinterpret_cast<const char*>(bins), sizeof bins) + length;
  }
  std::string continued = deck("area_two");
  continued.replace(continued.find("\n0 0.\n"), 6, "\n1 0.\n");
  struct Case {
    const char* name;
    std::string deck, aux03;
    std::size_t parts;
  };
  const Case cases[] = {{"continued area_two", continued, aux03, 4},
                        {"area_smooth", deck("area_smooth"), "", 1},
                        {"fault_mixed", deck("fault_mixed"), "", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testkit::Outcome o = run_with(std::string("sum-") + c.name, c.deck, "", c.aux03);
    ASSERT_EQ(0, o.exit_status) << o.err;
    const Csv curves = read_csv(testkit::slurp(o.dir + "/out/curves.csv"));
    std::map<std::string, Row> last_block;
    for (const Row& r : curves.rows) last_block[r.at("site")] = r;
    const Csv parts = read_csv(testkit::slurp(o.dir + "/out/source_curves.csv"));
    EXPECT_EQ(last_block.size() * c.parts, parts.rows.size());
    EXPECT_EQ(c.aux03.empty() ? "1" : "0", parts.rows.front().at("source"));
    if (!c.aux03.empty()) {
      EXPECT_EQ("previous runs", parts.rows.front().at("name"));
    }
    std::map<std::string, std::map<std::string, double>> sums;
    for (const Row& r : parts.rows) {
      for (const std::string& n : parts.names) {
        if (n.rfind("exc_", 0) == 0) sums[r.at("site")][n] += std::stod(r.at(n));
      }
    }
    ASSERT_EQ(last_block.size(), sums.size());
    std::size_t nonzero = 0;
    for (const auto& [site, columns] : sums) {
      for (const auto& [n, sum] : columns) {
        const double want = std::stod(last_block.at(site).at(n));
        EXPECT_NEAR(want, sum, 1e-5 * want + 1e-12) << "site " << site << " " << n;
        nonzero += want > 0.0;
      }
    }
    EXPECT_GT(nonzero, 50u);
  }
}

// sources.geojson parses as GeoJSON: a feature per source with its kind, closed rings.
TEST(SourceShapes, EverySourceIsAFeatureOfItsKind) {
  struct Case {
    const char* name;
    const char* kinds;
  };
  for (const Case& c : {Case{"fault_mixed", "area fault fault fault fault"},
                        Case{"area_smooth", "smoothed area"}}) {
    SCOPED_TRACE(c.name);
    const testkit::Outcome o = run_with(std::string("shapes-") + c.name, deck(c.name), "");
    ASSERT_EQ(0, o.exit_status) << o.err;
    const std::string file = o.dir + "/out/sources.geojson";
    const std::string cmd =
        "/usr/bin/python3 -c 'import json,sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "for f in d[\"features\"]:\n"
        "  g = f[\"geometry\"]\n"
        "  if g[\"type\"] == \"MultiPolygon\":\n"
        "    assert all(p[0][0] == p[0][-1] and len(p[0]) == 5 for p in g[\"coordinates\"])\n"
        "print(\" \".join(f[\"properties\"][\"kind\"] for f in d[\"features\"]))' '" +
        file + "' > '" + file + ".kinds'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    EXPECT_EQ(std::string(c.kinds) + "\n", testkit::slurp(file + ".kinds"));
  }
}

}  // namespace
}  // namespace hazbox

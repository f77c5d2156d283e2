// Whole runs with --deagg: the parts of a chosen site add up to its bins and to each source's
// shares; a one-level deck and a small source at a known distance put them where they belong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

namespace fs = std::filesystem;

using Row = std::map<std::string, std::string>;

// The rows of an export CSV (after its metadata line), by column name. No field of the files
// read here holds a comma.
std::vector<Row> read_csv(const std::string& text) {
  std::istringstream in(text);
  std::string line, meta;
  std::getline(in, meta);
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream h(line);
  for (std::string f; std::getline(h, f, ',');) names.push_back(f);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    Row r;
    std::stringstream s(line);
    std::string f;
    for (std::size_t i = 0; i < names.size() && std::getline(s, f, ','); ++i) r[names[i]] = f;
    rows.push_back(r);
  }
  return rows;
}

double value(const Row& r, const std::string& column) {
  const auto it = r.find(column);
  return it == r.end() || it->second.empty() ? 0.0 : std::stod(it->second);
}

// Bin k (1..55) of site isite in aux file 03: records of 55 reals between 4-byte lengths.
float aux03_bin(const std::string& aux03, int isite, int k) {
  float v;
  std::memcpy(&v, aux03.data() + (isite - 1) * (55 * 4 + 8) + 4 + (k - 1) * 4, 4);
  return v;
}

struct DeaggRun {
  testkit::Outcome o;
  std::vector<Row> parts, sources, summary;
};

// tests/decks/NAME.deck, or `text` when given, with --deagg at every reported site (or `sites`).
DeaggRun run_deagg(const std::string& name, const std::string& text = "", std::string sites = "") {
  const std::string dir = testkit::fresh_dir("deagg-" + name);
  testkit::spit(
      dir + "/input.deck",
      text.empty() ? testkit::slurp(testkit::tests_path("decks/" + name + ".deck")) : text);
  const std::string aux03 = testkit::tests_path("decks/" + name + ".aux03");
  if (text.empty() && fs::exists(aux03)) {
    fs::copy_file(aux03, dir + "/aux03");
    fs::copy_file(aux03, dir + "/a3");
  }
  if (sites.empty()) {
    // A first run for the site numbers the export gives.
    const testkit::Outcome first = testkit::run_args(dir, "--export first input.deck r a2 a3");
    for (const Row& r : read_csv(testkit::slurp(dir + "/first/map.csv"))) {
      sites += (sites.empty() ? "" : ",") + r.at("site");
    }
  }
  DeaggRun run;
  run.o = testkit::run_args(dir,
                            "--export out --deagg " + sites + " input.deck report.txt aux02 aux03");
  run.parts = read_csv(testkit::slurp(dir + "/out/deagg.csv"));
  run.sources = read_csv(testkit::slurp(dir + "/out/sources.csv"));
  run.summary = read_csv(testkit::slurp(dir + "/out/deagg_summary.csv"));
  return run;
}

std::vector<std::string> share_columns(const Row& r) {
  std::vector<std::string> cols;
  for (const auto& [name, v] : r) {
    if (name.rfind("share_", 0) == 0) cols.push_back(name);
  }
  return cols;
}

// The report and work files are the golden ones. Per site: the parts' events of each bin are the
// site's final bins (aux file 03), and the parts of each source have, at each extreme-value level
// and on both sides, the share that sources.csv gives that source. Areas, faults, a smoothed
// source, aux file 03 carried in, line sites only.
TEST(Deagg, PartsAddUpToTheBinsAndToEachSourcesShare) {
  // continued reports no site: its three line sites are named.
  const std::pair<const char*, const char*> cases[] = {{"area_two", ""},       {"area_smooth", ""},
                                                       {"fault_cases", ""},    {"fault_mixed", ""},
                                                       {"continued", "1,2,3"}, {"area_lines", ""}};
  for (const auto& [deck, sites] : cases) {
    SCOPED_TRACE(deck);
    const DeaggRun run = run_deagg(deck, "", sites);
    ASSERT_EQ(0, run.o.exit_status) << run.o.err;
    ASSERT_FALSE(run.parts.empty());
    // The extra pass leaves the report and the work files as they are.
    const std::string golden = testkit::tests_path(std::string("golden/") + deck);
    EXPECT_TRUE(
        testkit::SameLines("report.txt", testkit::slurp(golden + "/report.txt"), run.o.report));
    EXPECT_EQ(testkit::slurp(golden + "/aux02"), run.o.aux02);
    EXPECT_EQ(testkit::slurp(golden + "/aux03"), run.o.aux03);
    std::map<std::pair<int, int>, double> bins;  // (site, bin)
    std::map<std::pair<std::string, std::string>, std::map<std::string, double>> shares;
    for (const Row& r : run.parts) {
      bins[{std::stoi(r.at("site")), std::stoi(r.at("bin"))}] += value(r, "events");
      for (const std::string& c : share_columns(r))
        shares[{r.at("site"), r.at("source")}][c] += value(r, c);
    }
    for (const auto& [at, sum] : bins) {
      const float want = aux03_bin(run.o.aux03, at.first, at.second);
      EXPECT_NEAR(want, sum, 1e-5 * std::fabs(want) + 1e-12)
          << "site " << at.first << " bin " << at.second;
    }
    std::size_t checked = 0;
    for (const Row& s : run.sources) {
      const auto it = shares.find({s.at("site"), s.at("source")});
      for (const std::string& c : share_columns(s)) {
        const double want = value(s, c);
        const double got = it == shares.end() ? 0.0 : it->second.at(c);
        EXPECT_NEAR(want, got, 1e-4)
            << "site " << s.at("site") << " source " << s.at("source") << ' ' << c;
        ++checked;
      }
    }
    EXPECT_GT(checked, 0u);
  }
}

// The head of tests/decks/area_two.deck: a 2 x 3 grid, one exposure time of 50 years.
std::string deck_with(const std::string& sources) {
  std::string head = testkit::slurp(testkit::tests_path("decks/area_two.deck"));
  head = head.substr(0, head.find(" 1     100.0 0       0.0ARE1"));
  return head + sources + "99       0.0\n";
}

// A deck of one level puts every part in that level, its magnitude the mean and the mode.
TEST(Deagg, OneLevelPutsEverythingInIt) {
  const DeaggRun run = run_deagg("one_level", deck_with(" 1     100.0 0       0.0ONE1\n"
                                                        "2 1 1\n"
                                                        "13.2 41.9 13.8 41.9\n"
                                                        "13.2 41.5 13.8 41.5\n"
                                                        "  20.0\n"
                                                        "   6.0\n"));
  ASSERT_EQ(0, run.o.exit_status) << run.o.err;
  ASSERT_FALSE(run.parts.empty());
  for (const Row& r : run.parts) {
    EXPECT_EQ("1", r.at("level"));
    EXPECT_FLOAT_EQ(6.0f, static_cast<float>(value(r, "mag")));
    EXPECT_FLOAT_EQ(5.7f, static_cast<float>(value(r, "mag_lo")));
    EXPECT_FLOAT_EQ(6.3f, static_cast<float>(value(r, "mag_hi")));
  }
  ASSERT_FALSE(run.summary.empty());
  for (const Row& s : run.summary) {
    for (const char* c :
         {"mean_mag_50yr", "mode_mag_50yr", "mean_mag_50yr_sigma", "mode_mag_50yr_sigma"}) {
      EXPECT_NEAR(6.0, value(s, c), 1e-5) << c;
    }
  }
}

double km_between(double lon1, double lat1, double lon2, double lat2) {
  const double rad = 3.14159265358979 / 180.0;
  const double a = std::sin((lat2 - lat1) * rad / 2), b = std::sin((lon2 - lon1) * rad / 2);
  const double h = a * a + std::cos(lat1 * rad) * std::cos(lat2 * rad) * b * b;
  return 2 * 6378.0 * std::asin(std::sqrt(h));
}

// A source of about 1.7 by 2.2 km at a known distance from each site: every part with a share
// lies in a distance band that holds that distance (within the source's half diagonal), and
// the mean distance is that distance.
TEST(Deagg, SmallSourceFallsInTheBandOfItsDistance) {
  const DeaggRun run = run_deagg("small_source", deck_with(" 1     100.0 0       0.0DOT1\n"
                                                           "2 1 1\n"
                                                           "13.49 41.91 13.51 41.91\n"
                                                           "13.49 41.89 13.51 41.89\n"
                                                           "  20.0   5.0\n"
                                                           "   5.5   6.5\n"));
  ASSERT_EQ(0, run.o.exit_status) << run.o.err;
  std::size_t with_share = 0;
  for (const Row& r : run.parts) {
    const double d = km_between(value(r, "lon"), value(r, "lat"), 13.5, 41.9);
    if (value(r, "share_50yr_sigma") <= 0.0 && value(r, "share_50yr") <= 0.0) continue;
    ++with_share;
    EXPECT_LE(value(r, "dist_lo"), d + 1.5) << "site " << r.at("site") << " bin " << r.at("bin");
    EXPECT_GE(value(r, "dist_hi"), d - 1.5) << "site " << r.at("site") << " bin " << r.at("bin");
  }
  EXPECT_GT(with_share, 0u);
  for (const Row& s : run.summary) {
    const double d = km_between(value(s, "lon"), value(s, "lat"), 13.5, 41.9);
    if (std::isnan(value(s, "mean_dist_50yr_sigma")) || s.at("mean_dist_50yr_sigma").empty())
      continue;
    EXPECT_NEAR(d, value(s, "mean_dist_50yr_sigma"), 0.25 * d + 1.5) << "site " << s.at("site");
  }
}

// The levels are worked out on the threads of the site loop, each on its own: the files are the
// same on any number of threads.
TEST(Deagg, TheSameOnAnyNumberOfThreads) {
  for (const char* deck : {"area_two", "fault_mixed"}) {
    SCOPED_TRACE(deck);
    const std::string dir = testkit::fresh_dir(std::string("deagg-threads-") + deck);
    testkit::spit(dir + "/input.deck",
                  testkit::slurp(testkit::tests_path(std::string("decks/") + deck + ".deck")));
    std::string files[2];
    for (int n = 0; n < 2; ++n) {
      const std::string out = "out" + std::to_string(n);
      const testkit::Outcome o =
          testkit::run_args(dir, std::string(n == 0 ? "-j 1" : "-j 3") + " --export " + out +
                                     " --deagg 1,2,3 input.deck r a2 a3");
      ASSERT_EQ(0, o.exit_status) << o.err;
      files[n] = testkit::slurp(dir + "/" + out + "/deagg.csv") +
                 testkit::slurp(dir + "/" + out + "/deagg_summary.csv");
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_TRUE(testkit::SameLines("deagg files", files[0], files[1]));
  }
}

// The option's errors: a site the run does not report, a list that is not one, no --export.
TEST(Deagg, BadSitesAreRefused) {
  const std::string dir = testkit::fresh_dir("deagg-errors");
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/area_two.deck")));
  const testkit::Outcome far =
      testkit::run_args(dir, "--export out --deagg 1,700 input.deck r a2 a3");
  EXPECT_EQ(2, far.exit_status);
  EXPECT_NE(std::string::npos, far.err.find("--deagg: site 700 is not a site this run reports"))
      << far.err;
  for (const char* args :
       {"--export out --deagg 1,,2 input.deck", "--export out --deagg 0 input.deck",
        "--export out --deagg 2,2 input.deck", "--deagg 1 input.deck"}) {
    const testkit::Outcome o = testkit::run_args(dir, args);
    EXPECT_EQ(2, o.exit_status) << args;
    EXPECT_NE(std::string::npos, o.err.find("--deagg")) << args << ": " << o.err;
  }
}

}  // namespace
}  // namespace hazbox

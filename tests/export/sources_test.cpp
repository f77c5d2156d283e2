// sources.csv: the shares of a site add up to 1, and the nearer of two equal sources dominates.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

using Row = std::map<std::string, std::string>;

// The rows of an export CSV by column name (no field of these files is quoted).
std::vector<Row> read_csv(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // metadata
  // The second line holds the column names, which become the keys of each Row.
  std::getline(in, line);
  std::vector<std::string> names;
  std::stringstream h(line);
  for (std::string f; std::getline(h, f, ',');) names.push_back(f);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    Row r;
    std::string f;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The header drives the loop, so a line with fewer fields still gets every column. Once the
      // stream has reached its end, getline fails without touching f; without the clear, the last
      // value read would be repeated in the columns after it.
      if (!std::getline(s, f, ',')) f.clear();
      r[names[i]] = f;
    }
    rows.push_back(r);
  }
  return rows;
}

// Writes the deck into a fresh directory and runs it there with --export out; callers check
// exit_status first and then read the export from out under the directory in the returned Outcome.
testkit::Outcome run_export(const std::string& name, const std::string& deck_text) {
  const std::string dir = testkit::fresh_dir(name);
  testkit::spit(dir + "/input.deck", deck_text);
  return testkit::run_args(dir, "--export out input.deck report.txt aux02 aux03");
}

// A row is one source at one site, so each share column is summed over the rows that have the same
// site.
TEST(ExportSources, SharesOfEverySiteOfTheExampleAddUpToOne) {
  const testkit::Outcome o =
      run_export("sources-example", testkit::slurp(testkit::tests_path("../examples/region.deck")));
  ASSERT_EQ(0, o.exit_status) << o.err;
  const std::vector<Row> rows = read_csv(testkit::slurp(o.dir + "/out/sources.csv"));
  std::map<std::string, std::map<std::string, double>> sums;  // site -> column -> sum
  for (const Row& r : rows) {
    for (const auto& [column, value] : r) {
      // rfind with position 0 is a prefix test. Empty shares are skipped because std::stod throws
      // on an empty string.
      if (column.rfind("share_", 0) == 0 && !value.empty())
        sums[r.at("site")][column] += std::stod(value);
    }
  }
  // The two counts keep the test from passing on nothing: a site whose shares are all empty has no
  // entry in sums, and a column empty for every source of a site is missing from its inner map.
  ASSERT_EQ(148u, sums.size());
  for (const auto& [site, columns] : sums) {
    EXPECT_EQ(8u, columns.size()) << "site " << site;  // 4 exposure times, 2 sides
    for (const auto& [column, sum] : columns) EXPECT_NEAR(1.0, sum, 1e-5) << site << " " << column;
  }
}

// Two equal area sources 0.4 degree apart, a line site in the middle of each.
constexpr char kTwoSources[] =
    "Two equal sources, a site in each\n"
    "0 0.\n"
    "0.9 2 50 475\n"
    "1.0 0 0.6 0\n"
    "17.0 41.0 12.5 41.0\n"
    "13.0 42.0 14.0 40.5 0.25\n"
    "0 0 0 0\n"
    "1\n"
    "2\n"
    "13.1 41.1 13.5 41.1\n"
    "7 8\n"
    "CAMPBELL 7.5 7.0 6.5 6.0 5.5 5.0 4.5\n"
    "   1.0 0.52221 0.50980 0.49695 0.48306 0.46708 0.44726 0.42093\n"
    "   5.0 0.50059 0.47139 0.43126 0.37735 0.31089 0.23926 0.17280\n"
    "  10.0 0.44530 0.38664 0.31553 0.24050 0.17231 0.11780 0.07809\n"
    "  20.0 0.31979 0.24144 0.17166 0.11673 0.07713 0.05010 0.03224\n"
    "  40.0 0.17085 0.11560 0.07615 0.04938 0.03174 0.02031 0.01296\n"
    "  80.0 0.07516 0.04866 0.03125 0.01999 0.01275 0.00812 0.00517\n"
    " 150.0 0.03348 0.02141 0.01366 0.00871 0.00554 0.00353 0.00225\n"
    " 300.0 0.01344 0.00857 0.00545 0.00347 0.00221 0.00141 0.00090\n"
    " 1       1.0-1       0.0WEST\n"
    "2 1 1\n"
    "13.0 41.2 13.2 41.2\n"
    "13.0 41.0 13.2 41.0\n"
    "  0.30  0.10\n"
    "   5.0   5.5\n"
    " 1       1.0 0       0.0EAST\n"
    "2 1 1\n"
    "13.4 41.2 13.6 41.2\n"
    "13.4 41.0 13.6 41.0\n"
    "  0.30  0.10\n"
    "   5.0   5.5\n"
    "99       0.0\n";

TEST(ExportSources, TheNearerOfTwoEqualSourcesDominates) {
  const testkit::Outcome o = run_export("sources-two", kTwoSources);
  ASSERT_EQ(0, o.exit_status) << o.err;
  const std::vector<Row> rows = read_csv(testkit::slurp(o.dir + "/out/sources.csv"));
  ASSERT_EQ(4u, rows.size());  // 2 sites x 2 sources
  // Keyed by the site column as text, as read_csv leaves it.
  const std::map<std::string, std::string> nearer = {{"1", "WEST"}, {"2", "EAST"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.at("site") + " " + r.at("name"));
    for (const char* c : {"share_50yr", "share_475yr", "share_50yr_sigma", "share_475yr_sigma"}) {
      const double share = std::stod(r.at(c));
      if (nearer.at(r.at("site")) == r.at("name")) {
        EXPECT_GT(share, 0.9) << c;
      } else {
        EXPECT_LT(share, 0.1) << c;
      }
    }
    // The rate is the share of the site's rate at its level, -ln(0.9) / T.
    EXPECT_NEAR(std::stod(r.at("share_50yr")) * -std::log(0.9) / 50, std::stod(r.at("rate_50yr")),
                1e-8);
  }
}

// The same two sources in two runs, the second a continuation: what aux file 03 carries in is
// "previous runs", with the share WEST has in the single run.
TEST(ExportSources, AContinuedRunCountsWhatAuxFile03CarriedAsPreviousRuns) {
  const std::string deck = kTwoSources;
  const std::size_t east = deck.find(" 1       1.0 0       0.0EAST\n");
  const std::size_t lines = deck.find("0 0 0 0\n");
  // The first run has everything up to the EAST source, closed by the same end line as the full
  // deck.
  const std::string first = deck.substr(0, east) + "99       0.0\n";
  // The second run has everything before the WEST source, then EAST and the end line, so both runs
  // share the sites and the attenuation table.
  std::string second = deck.substr(0, lines) +
                       deck.substr(lines, deck.find(" 1       1.0-1") - lines) + deck.substr(east);
  // The newlines in the pattern make it match the whole second line of the deck; the replacement
  // is also 6 characters long.
  second.replace(second.find("\n0 0.\n"), 6, "\n1 0.\n");  // isw 1
  const std::string dir = testkit::fresh_dir("sources-continued");
  testkit::spit(dir + "/first.deck", first);
  testkit::spit(dir + "/second.deck", second);
  // Both runs use one directory and the same a2 and aux03 names. This run must come first, since
  // the second takes up the aux03 it leaves behind.
  ASSERT_EQ(0, testkit::run_args(dir, "first.deck r1 a2 aux03").exit_status);
  const testkit::Outcome o = testkit::run_args(dir, "--export out second.deck r2 a2 aux03");
  ASSERT_EQ(0, o.exit_status) << o.err;
  const std::vector<Row> split = read_csv(testkit::slurp(dir + "/out/sources.csv"));
  // The reference run has a directory of its own, so it does not meet the work files of the two
  // split runs.
  const testkit::Outcome one = run_export("sources-one", kTwoSources);
  const std::vector<Row> whole = read_csv(testkit::slurp(one.dir + "/out/sources.csv"));
  ASSERT_EQ(4u, split.size());
  ASSERT_EQ(4u, whole.size());
  EXPECT_EQ("previous runs", split[0].at("name"));
  EXPECT_EQ("0", split[0].at("source"));
  EXPECT_EQ("WEST", whole[0].at("name"));
  // Rows are compared by index, so row i must be the same site and source in both files, with
  // "previous runs" in the place of WEST.
  for (std::size_t i = 0; i < 4; ++i) {
    for (const char* c : {"gm_50yr", "share_50yr", "gm_475yr_sigma", "share_475yr_sigma"}) {
      EXPECT_NEAR(std::stod(whole[i].at(c)), std::stod(split[i].at(c)), 1e-5) << i << " " << c;
    }
  }
}

}  // namespace
}  // namespace hazbox

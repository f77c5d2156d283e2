// Attenuation tables as analysts have them: a repeated distance is a step in the table, so a
// table with a row repeated, values and all, gives the counts of the table without the repeat;
// only a fault source needs its first two distances apart.
#include <gtest/gtest.h>

#include <string>

#include "testkit.h"

namespace hazbox {
namespace {

std::string with_repeated_row(const std::string& deck, const std::string& row) {
  std::string d = deck;
  const std::size_t size = d.find("7 8\n");
  const std::size_t at = d.find(row);
  EXPECT_NE(std::string::npos, size);
  EXPECT_NE(std::string::npos, at);
  d.insert(at, row);
  d.replace(size, 4, "7 9\n");
  return d;
}

// The report without the echo line of one table row (the repeat's).
std::string without_line(const std::string& report, const std::string& line) {
  std::string r = report;
  const std::size_t at = r.find(line);
  EXPECT_NE(std::string::npos, at) << line;
  if (at != std::string::npos) r.erase(at, line.size());
  return r;
}

TEST(Tables, ARepeatedRowGivesTheCountsOfTheTableWithoutIt) {
  // An area source and faults with break points (SPREAD in every form) over six grid sites.
  const std::string deck = testkit::slurp(testkit::tests_path("decks/fault_mixed.deck"));
  struct Case {
    const char* what;
    const char* row;   // deck line repeated
    const char* echo;  // its echo in the report
  };
  const Case cases[] = {
      {"second row", "   5.0 0.50059 0.47139 0.43126 0.37735 0.31089 0.23926 0.17280\n",
       "       5.00   0.50059   0.47139   0.43126   0.37735   0.31089   0.23926   0.17280\n"},
      {"a middle row", "  20.0 0.31979 0.24144 0.17166 0.11673 0.07713 0.05010 0.03224\n",
       "      20.00   0.31979   0.24144   0.17166   0.11673   0.07713   0.05010   0.03224\n"},
      {"last row", " 300.0 0.01344 0.00857 0.00545 0.00347 0.00221 0.00141 0.00090\n",
       "     300.00   0.01344   0.00857   0.00545   0.00347   0.00221   0.00141   0.00090\n"},
  };
  const testkit::Outcome plain = testkit::run_deck("table-plain", deck);
  ASSERT_EQ(0, plain.exit_status) << plain.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testkit::Outcome o = testkit::run_deck("table-repeat", with_repeated_row(deck, c.row));
    EXPECT_EQ(0, o.exit_status) << o.err;
    EXPECT_TRUE(testkit::SameRecords("aux03", plain.aux03, o.aux03));
    EXPECT_TRUE(testkit::SameRecords("aux02", plain.aux02, o.aux02));
    EXPECT_TRUE(testkit::SameLines("report.txt", plain.report, without_line(o.report, c.echo)));
  }
}

TEST(Tables, EqualFirstTwoDistancesServeAreaSources) {
  // The first row repeated: area sources look the table up only from the first distance on;
  // faults stop on it (an input error of docs/errors.md).
  const std::string deck = testkit::slurp(testkit::tests_path("decks/fault_mixed.deck"));
  std::string d = deck.substr(0, deck.find("99    1000.0")) + "99       0.0\n";
  const std::string row2 = "   5.0 0.50059 0.47139 0.43126 0.37735 0.31089 0.23926 0.17280";
  d.replace(d.find(row2), row2.size(),
            "   1.0 0.52221 0.50980 0.49695 0.48306 0.46708 0.44726 0.42093");
  const testkit::Outcome o = testkit::run_deck("table-area", d);
  EXPECT_EQ(0, o.exit_status) << o.err;
  EXPECT_TRUE(o.err.ends_with("7777\n")) << o.err;
}

}  // namespace
}  // namespace hazbox

// The work files against a real Fortran runtime: a Fortran program writes aux file 03 and
// hazbox continues from it; another reads what hazbox wrote. Skipped without gfortran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "testkit.h"

namespace hazbox {
namespace {

bool have_gfortran() { return std::system("command -v gfortran > /dev/null 2>&1") == 0; }

// Compiles tests/driver/fortran/NAME.f90 into `dir`; returns the program's path.
std::string build_fortran(const std::string& dir, const std::string& name) {
  const std::string exe = dir + "/" + name;
  const std::string cmd = "gfortran -O0 -J '" + dir + "' -o '" + exe + "' '" +
                          testkit::tests_path("driver/fortran/" + name + ".f90") + "'";
  EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
  return exe;
}

std::string run_capture(const std::string& cmd, const std::string& out_path) {
  EXPECT_EQ(0, std::system((cmd + " > '" + out_path + "'").c_str())) << cmd;
  return testkit::slurp(out_path);
}

const char kDeck[] =
    "Continuation from a Fortran-written aux file 03\n"
    "1 0.\n"
    "0.9 3 50 100 475\n"
    "1.0 0 0.5 0\n"
    "13.0 41.0 16.5 41.0\n"
    "13.0 42.0 14.0 40.5 0.25\n"
    "1 1 1 2\n"
    "1\n"
    "2\n"
    "13.5 41.5 14.5 41.5\n"
    "2 2\n"
    "T 7.0 5.0\n"
    "10 0.3 0.05\n"
    "100 0.03 0.005\n";

// An area source whose report asks for aux file 02 site records.
const char kSource[] =
    " 1       1.0 2       0.0AREA\n"
    "2 1 1\n"
    "13.2 41.8 13.8 41.8\n"
    "13.2 41.4 13.8 41.4\n"
    "  0.50  0.10\n"
    "   5.5   6.0\n";

// The extreme-value levels of the report, site by site, as "lon lat gq... gv..." in the
// layouts the Fortran program prints them with; a site without events has none (zeros).
std::string report_levels(const std::string& report) {
  std::string out;
  for (std::size_t p = report.find(" site at long "); p != std::string::npos;) {
    const std::size_t next = report.find(" site at long ", p + 1);
    const std::string block = report.substr(p, next == std::string::npos ? next : next - p);
    std::string gq, gv;
    std::size_t e = 0;
    for (int j = 0; j < 3; ++j) {
      e = block.find(" ext prob =", e);
      if (e == std::string::npos) {
        gq += "  0.000";
        gv += "  0.000";
        continue;
      }
      e += 11;
      gq += block.substr(e, 7);
      gv += block.substr(block.find(" years", e) + 25, 7);
    }
    out += "levels" + block.substr(14, 8) + block.substr(28, 8) + gq + gv + "\n";
    p = next;
  }
  return out;
}

TEST(FortranRuntime, WorkFilesCrossBothWays) {
  if (!have_gfortran()) GTEST_SKIP() << "gfortran is not on this machine";
  const std::string tools = testkit::fresh_dir("fortran-tools");
  const std::string write03 = build_fortran(tools, "write03");
  const std::string read0203 = build_fortran(tools, "read0203");

  // Four sites (a window of 1 x 2 and two line sites); the Fortran file holds three records,
  // so the fourth site starts from zero.
  const std::string seed = tools + "/seed03";
  ASSERT_EQ(0, std::system(("'" + write03 + "' '" + seed + "' 3").c_str()));
  const std::string before = testkit::slurp(seed);
  const testkit::Outcome o =
      testkit::run_deck("fortran-continue", std::string(kDeck) + "99\n", &before);
  ASSERT_EQ(0, o.exit_status) << o.err;
  EXPECT_EQ(before, o.aux03.substr(0, before.size())) << "carried counts must come back unchanged";
  EXPECT_EQ(
      "run     1     1     1     2     2     3\n"
      "iexp    50   100   475\n"
      "prob sigma   0.90000   0.50000\n"
      "site   1  1.01000001E-03  1.55000004E-03\n"
      "site   2  2.01000017E-03  2.55000009E-03\n"
      "site   3  3.01000010E-03  3.55000002E-03\n"
      "site   4  0.00000000E+00  0.00000000E+00\n"
      "records   4\n",
      run_capture("'" + read0203 + "' '" + o.dir + "/aux02' '" + o.dir + "/aux03'",
                  tools + "/printed.txt"));

  // The site records of aux file 02 hold the report's extreme-value levels.
  const testkit::Outcome s =
      testkit::run_deck("fortran-levels", std::string(kDeck) + kSource + "99\n");
  ASSERT_EQ(0, s.exit_status) << s.err;
  const std::string printed = run_capture(
      "'" + read0203 + "' '" + s.dir + "/aux02' '" + s.dir + "/aux03'", tools + "/levels.txt");
  const std::size_t levels = printed.find("levels");
  ASSERT_NE(std::string::npos, levels) << printed;
  const std::string want = report_levels(s.report);
  EXPECT_EQ(4u, static_cast<std::size_t>(std::count(want.begin(), want.end(), '\n')));
  EXPECT_EQ(want, printed.substr(levels, printed.find("site ") - levels));
}

}  // namespace
}  // namespace hazbox

// The work files against a real Fortran runtime: a Fortran program writes aux file 03 and
// hazbox continues from it; another reads what hazbox wrote. Skipped without gfortran.
#include <gtest/gtest.h>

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
    "1 2\n"
    "T 6.0\n"
    "10 0.1\n"
    "100 0.01\n"
    "99\n";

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
  const testkit::Outcome o = testkit::run_deck("fortran-continue", kDeck, &before);
  ASSERT_EQ(0, o.exit_status) << o.err;
  EXPECT_EQ(before, o.aux03.substr(0, before.size())) << "carried counts must come back unchanged";

  const std::string printed = run_capture(
      "'" + read0203 + "' '" + o.dir + "/aux02' '" + o.dir + "/aux03'", tools + "/printed.txt");
  EXPECT_EQ(
      "run     1     1     1     2     2     3\n"
      "iexp    50   100   475\n"
      "prob sigma   0.90000   0.50000\n"
      "site   1  1.01000001E-03  1.55000004E-03\n"
      "site   2  2.01000017E-03  2.55000009E-03\n"
      "site   3  3.01000010E-03  3.55000002E-03\n"
      "site   4  0.00000000E+00  0.00000000E+00\n"
      "records   4\n",
      printed);
}

}  // namespace
}  // namespace hazbox

// Helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace hazbox::testkit {

// Absolute path of a file below tests/ (e.g. "data/fortran-io/output-vectors.tsv").
std::string tests_path(const std::string& relative);
// Whole contents of a file; empty when it does not exist.
std::string slurp(const std::string& path);
void spit(const std::string& path, const std::string& bytes);

// One whole run of the hazbox executable in a fresh folder of its own, with the four file
// names typed on standard input: deck, report, aux02, aux03.
struct Outcome {
  std::string dir;     // the run's folder
  std::string report;  // contents of the files after the run
  std::string aux02;
  std::string aux03;
  std::string out;  // standard output (the prompts)
  std::string err;  // standard error
  int exit_status = -1;
};
// A deck of two line sites and no sources: the shortest whole run.
inline constexpr char kEmptyRun[] =
    "Sites on one line, no sources\n"
    "0 0.\n"
    "0.9 1 50\n"
    "1.0 0 0.5 0\n"
    "13.0 41.0 16.5 41.0\n"
    "13.0 42.0 14.0 40.5 0.25\n"
    "0 0 0 0\n"
    "1\n"
    "2\n"
    "13.5 41.5 14.5 41.5\n"
    "1 2\n"
    "T 6.0\n"
    "10 0.1\n"
    "100 0.01\n"
    "99\n";

// Runs `deck_text`; when `aux03_before` is given, aux file 03 holds it at the start.
// `names` is what is typed at the four prompts.
inline constexpr char kNames[] = "input.deck\nreport.txt\naux02\naux03\n";
Outcome run_deck(const std::string& name, const std::string& deck_text,
                 const std::string* aux03_before = nullptr, const std::string& names = kNames);

// Runs hazbox in the existing folder `dir` with `names` typed at the prompts; aux file 03
// is read back from "aux03" and the report from "report.txt".
Outcome run_in_dir(const std::string& dir, const std::string& names);

// Runs `hazbox ARGS` in the existing folder `dir`, standard input empty; `args` is put into
// the shell command as it stands (quote names with blanks).
Outcome run_args(const std::string& dir, const std::string& args);

// Standard error of a run without the warnings of the deck's traps ("warning: deck line ..."),
// which tests of their own check, for the tests of everything else a run writes there.
std::string without_deck_warnings(const std::string& err);

// report.html with its element #run-times emptied: the CPU and wall time of the run are the one
// text of an export that differs from one run of a deck to the next.
std::string without_run_times(std::string html);
// A fresh, empty folder below the test's working folder.
std::string fresh_dir(const std::string& name);

// Byte-exact comparison of two texts, line by line; on failure names the first differing
// line: "report.txt line 212\n  want: [...]\n  got:  [...]".
testing::AssertionResult SameLines(const std::string& label, const std::string& want,
                                   const std::string& got);

// Byte-exact comparison of two work files of length-framed records; on failure names the
// first differing record and the byte within it: "aux03 record 12 (at byte 2720 of the file),
// data byte 8: want 0x3f, got 0x40".
testing::AssertionResult SameRecords(const std::string& label, const std::string& want,
                                     const std::string& got);

}  // namespace hazbox::testkit

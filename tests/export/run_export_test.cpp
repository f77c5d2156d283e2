// Whole runs with --export: the files of every golden deck that ends normally against their
// reviewed copies, and the values read back against the report's printed numbers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

namespace fs = std::filesystem;

const char* const kDecks[] = {"area_lines", "area_smooth", "area_split",  "area_two",
                              "continued",  "fault_cases", "fault_mixed", "grid_decimal",
                              "grid_dms",   "line_limit",  "lines_only",  "table_echo"};

// Runs tests/decks/NAME.deck with --export out --all-blocks in a folder of its own; `tag`
// keeps the folders of tests that ctest runs side by side apart.
testkit::Outcome run_export(const std::string& tag, const std::string& name) {
  const std::string dir = testkit::fresh_dir("export-" + tag + "-" + name);
  testkit::spit(dir + "/input.deck",
                testkit::slurp(testkit::tests_path("decks/" + name + ".deck")));
  const std::string aux03 = testkit::tests_path("decks/" + name + ".aux03");
  if (fs::exists(aux03)) fs::copy_file(aux03, dir + "/aux03");
  return testkit::run_args(dir, "--export out --all-blocks input.deck report.txt aux02 aux03");
}

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  if (fs::exists(dir)) {
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  }
  return names;
}

// A file as the golden copies hold it: report.html without the run's times.
std::string comparable(const std::string& name, const std::string& text) {
  return name == "report.html" ? testkit::without_run_times(text) : text;
}

// The run's report and work files are the golden ones, its export the reviewed files.
void expect_reviewed_export(const char* name, bool regenerate) {
  SCOPED_TRACE(name);
  const testkit::Outcome o = run_export("golden", name);
  ASSERT_EQ(0, o.exit_status) << o.err;
  // The report and the work files stay those of the run without --export.
  const std::string golden = testkit::tests_path(std::string("golden/") + name);
  EXPECT_TRUE(testkit::SameLines("report.txt", testkit::slurp(golden + "/report.txt"), o.report));
  EXPECT_EQ(testkit::slurp(golden + "/aux02"), o.aux02);
  EXPECT_EQ(testkit::slurp(golden + "/aux03"), o.aux03);
  const std::string got = o.dir + "/out";
  const std::string want = testkit::tests_path(std::string("export/runs/") + name);
  if (regenerate && std::getenv("HAZBOX_REGENERATE") != nullptr) {
    fs::remove_all(want + ".new");
    fs::copy(got, want + ".new");
    const std::string page = want + ".new/report.html";
    testkit::spit(page, comparable("report.html", testkit::slurp(page)));
  }
  EXPECT_EQ(files_in(want), files_in(got));
  for (const std::string& f : files_in(want)) {
    EXPECT_TRUE(testkit::SameLines(f, testkit::slurp(want + "/" + f),
                                   comparable(f, testkit::slurp(got + "/" + f))));
  }
}

// HAZBOX_REGENERATE=1 writes what a run exported to tests/export/runs/NAME.new/. On 1, 2 and 7
// threads: the report's sites are worked out on the threads, and the export reads their results.
TEST(ExportRuns, GoldenDecksExportTheirReviewedFiles) {
  for (const char* threads : {"1", "2", "7"}) {
    SCOPED_TRACE(std::string("HAZBOX_THREADS=") + threads);
    setenv("HAZBOX_THREADS", threads, 1);
    for (const char* name : kDecks) expect_reviewed_export(name, threads[0] == '1');
    unsetenv("HAZBOX_THREADS");
  }
}

TEST(ExportRuns, ARunThatStopsEarlyOrCannotMakeTheFolderExportsNothing) {
  const testkit::Outcome stopped = run_export("stopped", "src_7777_occ");
  EXPECT_EQ(1, stopped.exit_status);
  EXPECT_EQ(std::set<std::string>{}, files_in(stopped.dir + "/out"));

  const std::string dir = testkit::fresh_dir("export-blocked");
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/area_two.deck")));
  testkit::spit(dir + "/out", "a file where the folder should be");
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out input.deck report.txt aux02 aux03");
  EXPECT_EQ(2, o.exit_status);
  EXPECT_EQ("file error: cannot make the export folder 'out': Not a directory\n",
            testkit::without_deck_warnings(o.err));
  EXPECT_EQ("", o.aux03);  // stopped before the sources: aux file 03 is not rewritten
}

// A continued run whose export fails at the normal end (a folder where curves.csv goes) is
// no normal end: aux file 03 keeps the counts it carried in.
TEST(ExportRuns, AnExportThatFailsAtTheEndLeavesAuxFile03AsItWas) {
  const std::string dir = testkit::fresh_dir("export-blocked-file");
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/continued.deck")));
  const std::string before = testkit::slurp(testkit::tests_path("decks/continued.aux03"));
  testkit::spit(dir + "/aux03", before);
  fs::create_directories(dir + "/out/curves.csv");
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out input.deck report.txt aux02 aux03");
  EXPECT_EQ(2, o.exit_status) << o.err;
  EXPECT_NE(std::string::npos, o.err.find("curves.csv")) << o.err;
  EXPECT_TRUE(before == o.aux03) << "aux03 was rewritten";
}

TEST(ExportRuns, GeoJsonParsesWithOneFeaturePerMapRow) {
  const testkit::Outcome o = run_export("json", "area_two");
  ASSERT_EQ(0, o.exit_status) << o.err;
  for (const char* stem : {"map", "map_block1", "map_block3"}) {
    SCOPED_TRACE(stem);
    const std::string base = o.dir + "/out/" + stem;
    const std::string cmd =
        "/usr/bin/python3 -c 'import json,sys; "
        "d=json.load(open(sys.argv[1])); print(len(d[\"features\"]))' '" +
        base + ".geojson' > '" + base + ".count'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    std::istringstream csv(testkit::slurp(base + ".csv"));
    std::string line;
    int rows = -2;  // the metadata line and the header
    while (std::getline(csv, line)) ++rows;
    EXPECT_EQ(std::to_string(rows) + "\n", testkit::slurp(base + ".count"));
    EXPECT_EQ(6, rows);
  }
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> f;
  std::stringstream s(line);
  for (std::string x; std::getline(s, x, ',');) f.push_back(x);
  return f;
}

std::string printed(const char* layout, const std::string& value) {
  char b[32];
  std::snprintf(b, sizeof b, layout, static_cast<double>(std::stof(value)));
  return b;
}

// Each site section of the report: its header line, table rows and extreme-value lines.
struct Section {
  std::string site;
  std::vector<std::string> rows, levels;
};

std::vector<Section> sections(const std::string& report) {
  std::vector<Section> all;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" site at long", 0) == 0) all.push_back({line, {}, {}});
    if (all.empty()) continue;
    if (line.find("ext prob =") != std::string::npos) all.back().levels.push_back(line);
    if (line.size() == 89 && std::isdigit(static_cast<unsigned char>(line[8])) &&
        all.back().levels.empty()) {
      all.back().rows.push_back(line);
    }
  }
  return all;
}

// curves.csv read back gives the report's exc/yr columns (F9.5) and the map gives its
// extreme-value lines (F7.3), site by site, for the blocks that print a table.
TEST(ExportRuns, ValuesReadBackAsTheReportPrintsThem) {
  for (const char* name : {"area_two", "fault_mixed"}) {
    SCOPED_TRACE(name);
    const testkit::Outcome o = run_export("read", name);
    ASSERT_EQ(0, o.exit_status) << o.err;
    const std::vector<Section> report = sections(o.report);
    std::istringstream curves(testkit::slurp(o.dir + "/out/curves.csv"));
    std::string line;
    std::getline(curves, line);
    std::getline(curves, line);
    const std::size_t levels = (split(line).size() - 6) / 2;
    std::size_t checked = 0;
    for (const Section& s : report) {
      ASSERT_TRUE(std::getline(curves, line));
      const std::vector<std::string> f = split(line);
      SCOPED_TRACE(s.site);
      EXPECT_EQ(s.site,
                " site at long " + printed("%8.3f", f[4]) + ", lat " + printed("%8.3f", f[5]));
      for (std::size_t r = 0; r < s.rows.size(); ++r) {
        EXPECT_EQ(s.rows[r].substr(18, 9), printed("%9.5f", f[6 + r])) << s.rows[r];
        EXPECT_EQ(s.rows[r].substr(64, 9), printed("%9.5f", f[6 + levels + r])) << s.rows[r];
        ++checked;
      }
    }
    EXPECT_GT(checked, 100u);
    // Both decks have 6 sites and print their blocks first: the map of the last printed
    // block against its extreme-value lines.
    const std::size_t sites = 6;
    const std::string block = std::to_string(report.size() / sites);
    std::istringstream map(testkit::slurp(o.dir + "/out/map_block" + block + ".csv"));
    std::getline(map, line);
    std::getline(map, line);
    const std::size_t nexp = (split(line).size() - 3) / 2;
    for (std::size_t i = report.size() - sites; i < report.size(); ++i) {
      ASSERT_TRUE(std::getline(map, line));
      const std::vector<std::string> f = split(line);
      ASSERT_EQ(nexp, report[i].levels.size());
      for (std::size_t j = 0; j < nexp; ++j) {
        EXPECT_EQ(report[i].levels[j].substr(21, 7), printed("%7.3f", f[3 + j]));
        EXPECT_EQ(report[i].levels[j].substr(63, 7), printed("%7.3f", f[3 + nexp + j]));
      }
    }
  }
}

// Export files are made afresh and renamed over their names: a link planted in the export
// folder, under an export's name or its temporary name, is replaced; its target is left.
TEST(ExportRuns, APlantedLinkIsReplacedNotWrittenThrough) {
  const std::string dir = testkit::fresh_dir("export-links");
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/area_two.deck")));
  fs::create_directory(dir + "/out");
  for (const char* victim : {"victim1", "victim2"}) testkit::spit(dir + "/" + victim, victim);
  fs::create_symlink("../victim1", dir + "/out/curves.csv");
  fs::create_symlink("../victim2", dir + "/out/map.csv.tmp");
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out --all-blocks input.deck report.txt aux02 aux03");
  ASSERT_EQ(0, o.exit_status) << o.err;
  EXPECT_EQ("victim1", testkit::slurp(dir + "/victim1"));
  EXPECT_EQ("victim2", testkit::slurp(dir + "/victim2"));
  const std::string want = testkit::tests_path("export/runs/area_two");
  for (const char* f : {"curves.csv", "map.csv"}) {
    EXPECT_FALSE(fs::is_symlink(dir + "/out/" + f)) << f;
    EXPECT_TRUE(
        testkit::SameLines(f, testkit::slurp(want + "/" + f), testkit::slurp(dir + "/out/" + f)));
  }
  EXPECT_EQ(files_in(want), files_in(dir + "/out"));  // no temporary file left
}

// A carriage return in the title and a line end in the deck's name are written \x0D and
// \x0A, so that every export's metadata line stays one line.
TEST(ExportRuns, ControlBytesOfTheTitleAndTheDeckNameAreEscapedInTheMetadataLine) {
  const std::string dir = testkit::fresh_dir("export-control");
  std::string deck = testkit::slurp(testkit::tests_path("decks/area_two.deck"));
  deck.insert(3, "\r");
  const std::string title = deck.substr(0, deck.find('\n'));
  testkit::spit(dir + "/in\nput.deck", deck);
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out 'in\nput.deck' report.txt aux02 aux03");
  ASSERT_EQ(0, o.exit_status) << o.err;
  std::string escaped = title.substr(0, 3) + "\\x0D" + title.substr(4);
  while (escaped.back() == ' ') escaped.pop_back();
  for (const char* f : {"curves.csv", "map.csv", "sources.csv"}) {
    SCOPED_TRACE(f);
    const std::string text = testkit::slurp(o.dir + "/out/" + f);
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_EQ(std::string::npos, first.find('\r'));
    EXPECT_NE(std::string::npos, first.find("title=\"" + escaped + "\"")) << first;
    EXPECT_NE(std::string::npos, first.find("deck=\"in\\x0Aput.deck\"")) << first;
    EXPECT_EQ(0u,
              text.compare(first.size(), 6, std::string("\n") + (f[0] == 'c' ? "block" : "site,")));
  }
}

// A folder that cannot be written is found before the run: no report, aux file 03 untouched.
TEST(ExportRuns, AnExportFolderThatCannotBeWrittenFailsBeforeTheRun) {
  const std::string dir = testkit::fresh_dir("export-readonly");
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/area_two.deck")));
  testkit::spit(dir + "/aux03", "old");
  fs::create_directory(dir + "/out");
  const bool root = geteuid() == 0;  // root writes through the permission bits
  const std::string ro = "'" + dir + "/out'";
  if (root) {
    ASSERT_EQ(0, std::system(("mount --bind " + ro + " " + ro + " && mount -o remount,ro,bind " +
                              ro + " " + ro)
                                 .c_str()));
  } else {
    fs::permissions(dir + "/out", fs::perms::owner_read | fs::perms::owner_exec);
  }
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out input.deck report.txt aux02 aux03");
  if (root) std::system(("umount " + ro).c_str());
  EXPECT_EQ(2, o.exit_status);
  EXPECT_EQ(std::string("file error: cannot write into the export folder 'out': ") +
                (root ? "Read-only file system" : "Permission denied") + "\n",
            o.err);
  EXPECT_FALSE(fs::exists(dir + "/report.txt"));
  EXPECT_EQ("old", o.aux03);
}

// sigma 0 makes the box levels from nbscl on equal; a continued run whose aux file 03 holds
// counts in those boxes of no width (bin 55, from a run with another sigma) ends normally with
// no NaN in the report or the exports, and a map.geojson that parses.
TEST(ExportRuns, BoxesOfNoWidthWithSigmaZeroGiveNoNaN) {
  const std::string dir = testkit::fresh_dir("export-sigma0");
  std::string deck = testkit::slurp(testkit::tests_path("decks/fault_mixed.deck"));
  deck.replace(deck.find("0 0.\n"), 5, "1 0.\n");
  deck.replace(deck.find("1.0 0 0.6 0"), 11, "1.0 0 0.0 0");
  testkit::spit(dir + "/input.deck", deck);
  std::string aux03;
  const std::string length("\xdc\0\0\0", 4);
  for (int site = 0; site < 6; ++site) {
    float bins[55] = {};
    bins[2] = 0.5f;    // bin 3
    bins[54] = 0.01f;  // bin 55
    aux03 += length + std::string(reinterpret_cast<const char*>(bins), sizeof bins) + length;
  }
  testkit::spit(dir + "/aux03", aux03);
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out input.deck report.txt aux02 aux03");
  ASSERT_EQ(0, o.exit_status) << o.err;
  EXPECT_EQ(std::string::npos, o.report.find("NaN"));
  for (const char* f : {"curves.csv", "map.csv", "map.geojson", "sources.csv"}) {
    EXPECT_EQ(std::string::npos, testkit::slurp(o.dir + "/out/" + f).find("nan")) << f;
  }
  const std::string cmd = "/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '" +
                          o.dir + "/out/map.geojson'";
  EXPECT_EQ(0, std::system(cmd.c_str()));
}

#if !defined(__SANITIZE_ADDRESS__)
// hazbox ARGS in `dir` with the address-space limit `kb` (0: none); its exit status, and
// its largest resident size in KB.
struct Measured {
  int status = -1;
  long max_rss_kb = 0;
};
Measured run_measured(const std::string& dir, const std::vector<std::string>& args, rlim_t kb = 0) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (!freopen("/dev/null", "w", stdout) || !freopen("stderr.txt", "w", stderr)) _exit(121);
    if (kb != 0) {
      const rlimit limit{kb * 1024, kb * 1024};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(HAZBOX_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(HAZBOX_EXE, argv.data());
    _exit(122);
  }
  int raw = 0;
  rusage usage{};
  wait4(pid, &raw, 0, &usage);
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw), usage.ru_maxrss};
}

// 1,500 small area sources over the example's 260 sites: the export's memory is bounded by
// the sites, not by sources times sites (the bins of every source: 86 MB).
TEST(ExportRuns, ExportMemoryDoesNotGrowWithTheSources) {
  const std::string dir = testkit::fresh_dir("export-memory");
  const std::string example = testkit::slurp(testkit::tests_path("../examples/region.deck"));
  std::string deck = example.substr(0, example.find("98     100.0-1"));
  for (int i = 0; i < 1500; ++i) {
    char b[200];
    std::snprintf(b, sizeof b,
                  " 1     100.0%s       0.0S%03d\n2 1 1\n13.2 41.8 13.8 41.8\n13.1 41.4 13.9 41.4\n"
                  "  50.0  20.0\n   5.0   5.5\n",
                  i == 1499 ? " 0" : "-1", i % 1000);
    deck += b;
  }
  testkit::spit(dir + "/many.deck", deck + "99       0.0\n");
  const Measured plain = run_measured(dir, {"-j", "1", "many.deck"});
  const Measured exported = run_measured(dir, {"-j", "1", "--export", "out", "many.deck"});
  ASSERT_EQ(0, plain.status);
  ASSERT_EQ(0, exported.status);
  EXPECT_LT(exported.max_rss_kb - plain.max_rss_kb, 32 * 1024)
      << plain.max_rss_kb << " KB without the export, " << exported.max_rss_kb << " KB with it";
}

// Under a memory limit too small for the run: one file error, exit status 2, no abort.
TEST(ExportRuns, ARunOutOfMemoryEndsWithAFileError) {
  const std::string dir = testkit::fresh_dir("export-nomemory");
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/area_two.deck")));
  const Measured m =
      run_measured(dir, {"-j", "1", "--export", "out", "input.deck", "r", "a2", "a3"}, 8000);
  EXPECT_EQ(2, m.status);
  EXPECT_EQ(
      "file error: out of memory after deck line 0: the run needs more memory than it may use\n",
      testkit::slurp(dir + "/stderr.txt"));
}
#endif

}  // namespace
}  // namespace hazbox

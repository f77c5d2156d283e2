// hazbox-compare over whole runs of the example deck: against itself, with one source's
// occurrences doubled, and against runs it cannot be compared with; compare.html in the browser.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "testkit.h"

namespace {

namespace fs = std::filesystem;
using hazbox::testkit::fresh_dir;
using hazbox::testkit::slurp;
using hazbox::testkit::spit;

// A status of -1 means that the command did not exit by itself, for example because a signal ended
// it.
struct Shell {
  int status = -1;
  std::string out, err;
};
// Runs the tool inside `dir`, so folder names in `args` are relative to it. The shell splits
// `args` into words, while `dir` stands in single quotes and must not contain one. Each call
// overwrites compare.out and compare.err, so both are read before returning.
Shell compare(const std::string& dir, const std::string& args) {
  const std::string cmd =
      "cd '" + dir + "' && '" HAZBOX_COMPARE_EXE "' " + args + " > compare.out 2> compare.err";
  // std::system returns a wait status, not the exit code, hence the macros on the next line.
  const int raw = std::system(cmd.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir + "/compare.out"),
          slurp(dir + "/compare.err")};
}

// Empty items in the middle are kept, but a separator at the very end adds none: "a,b," gives two
// items.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, sep);) out.push_back(item);
  return out;
}

// Read once and then shared; callers copy the text before they change it.
const std::string& example_deck() {
  static const std::string deck = slurp(hazbox::testkit::tests_path("../examples/region.deck"));
  return deck;
}

// The example deck with `from` replaced by `to`, run with --export into DIR/NAME.
void export_run(const std::string& dir, const std::string& name, const std::string& from = "",
                const std::string& to = "") {
  std::string deck = example_deck();
  if (!from.empty()) {
    // Only the first occurrence is replaced. A text that is not found fails here, because
    // otherwise the run would silently use the unchanged deck.
    const std::size_t at = deck.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    deck.replace(at, from.size(), to);
  }
  spit(dir + "/" + name + ".deck", deck);
  const hazbox::testkit::Outcome o =
      hazbox::testkit::run_args(dir, "--export " + name + " " + name + ".deck " + name + ".rep " +
                                         name + ".a2 " + name + ".a3");
  // ASSERT macros return from this function only, which therefore has to be void; the calling test
  // goes on.
  ASSERT_EQ(0, o.exit_status) << o.err;
}

// The example once, and with the occurrences of source TYRR doubled.
const std::string& runs() {
  // The runs are made at first use and shared by the tests of this process. The process id in the
  // folder name keeps test processes running side by side apart.
  static const std::string dir = [] {
    const std::string d = fresh_dir("compare-runs-" + std::to_string(getpid()));
    export_run(d, "a");
    export_run(d, "doubled", "  20.0   6.0   1.8\n", "  40.0  12.0   3.6\n");
    return d;
  }();
  return dir;
}

// The fields stay text, so tests can check exactly what was written, an empty ratio included.
struct Row {
  std::string site, lon, lat, column, a, b, diff, ratio, agrees;
};
std::vector<Row> compare_rows(const std::string& path) {
  std::vector<Row> out;
  const std::vector<std::string> lines = split(slurp(path), '\n');
  // Starts at 2 to pass the metadata line and the header.
  for (std::size_t n = 2; n < lines.size(); ++n) {
    std::vector<std::string> f = split(lines[n], ',');
    // Fills a short row up with empty strings, so that f[8] exists whatever the line holds.
    f.resize(9);
    out.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
  }
  return out;
}

TEST(CompareRuns, ARunAgainstItselfAgrees) {
  const std::string& dir = runs();
  const Shell s = compare(dir, "a a --rtol 0 --atol 0 --out self");
  EXPECT_EQ(0, s.status) << s.err;
  EXPECT_NE(std::string::npos, s.out.find("every value agrees within the tolerance")) << s.out;
  const std::vector<Row> rows = compare_rows(dir + "/self/compare.csv");
  // 148 sites, 8 map columns, 100 box levels a side.
  ASSERT_EQ(148u * (8 + 2 * 100), rows.size());
  for (const Row& r : rows) {
    // ASSERT rather than EXPECT: a general failure would otherwise print a message for each of
    // 30784 rows.
    ASSERT_EQ(r.a, r.b);
    ASSERT_EQ("0", r.diff);
    ASSERT_EQ("1", r.agrees);
    // B / A is "1" for equal values, but is left empty where A is 0.
    ASSERT_EQ(r.a == "0" ? "" : "1", r.ratio) << r.site << " " << r.column;
  }
  EXPECT_TRUE(fs::is_regular_file(dir + "/self/compare.html"));
  // No temporary file may remain beside the finished one.
  EXPECT_FALSE(fs::exists(dir + "/self/compare.csv.tmp"));
}

// TYRR's quadrilaterals lie within 12.8 to 14.4 E, 40.2 to 41.8 N.
bool next_to_tyrr(const Row& r) {
  const double lon = std::stod(r.lon), lat = std::stod(r.lat);
  // The margin of 0.3 degrees widens the box to 12.5 to 14.7 E and 39.9 to 42.1 N.
  return lon > 12.8 - 0.3 && lon < 14.4 + 0.3 && lat > 40.2 - 0.3 && lat < 41.8 + 0.3;
}

// The row of the largest ratio of a map column.
Row largest_ratio(const std::vector<Row>& rows, const std::string& column) {
  Row best;
  // Below any ratio, so that a ratio of 0 can be chosen too. Of equal ratios the first row wins.
  // If the column has no ratio at all, the returned row is blank and std::stod on its fields
  // throws.
  double top = -1;
  for (const Row& r : rows) {
    if (r.column == column && !r.ratio.empty() && std::stod(r.ratio) > top) {
      top = std::stod(r.ratio);
      best = r;
    }
  }
  return best;
}

TEST(CompareRuns, OneSourcesOccurrencesDoubled) {
  const std::string& dir = runs();
  const Shell s = compare(dir, "a doubled --out doubled-cmp");
  // The exit status tells the outcomes apart: 0 when all values agree, 1 when some differ, 2 when
  // the comparison could not be made.
  ASSERT_EQ(1, s.status) << s.err;
  const std::vector<Row> rows = compare_rows(dir + "/doubled-cmp/compare.csv");
  for (const char* column : {"gm_10yr", "gm_50yr_sigma"}) {
    SCOPED_TRACE(column);
    const Row r = largest_ratio(rows, column);
    EXPECT_TRUE(next_to_tyrr(r)) << r.site << " at " << r.lon << " " << r.lat;
    EXPECT_GT(std::stod(r.ratio), 1.1);
    // The summary names that site, where it is, and the source of its largest share.
    std::string line;
    for (const std::string& l : split(s.out, '\n')) {
      // The colon and blank after the name keep gm_50yr_sigma and columns with a similar beginning
      // apart.
      if (l.starts_with(std::string(column) + ": ")) line = l;
    }
    // Doubling only raises the hazard: the largest ratio is the largest relative difference.
    const std::size_t rel = line.find("; largest |B - A| / |A| ");
    ASSERT_NE(std::string::npos, rel) << line;
    // Both searches start at the relative difference, as the line may name another site before it.
    // Equal positions mean that the first " at " after that point begins the expected text; if the
    // text is absent, the first search gives npos and the check fails.
    EXPECT_EQ(
        line.find(" at site " + r.site + " (" + r.lon + " " + r.lat + ") largest share in B: TYRR;",
                  rel),
        line.find(" at ", rel))
        << line;
  }
  // North of 42.2 N, far from TYRR, the doubled source changes nothing at the 10-year level.
  for (const Row& r : rows) {
    // 42.2 N lies just outside the box of next_to_tyrr, which ends at 42.1 N.
    if (r.column == "gm_10yr" && std::stod(r.lat) > 42.2) {
      EXPECT_EQ("1", r.agrees) << r.site;
    }
  }
  EXPECT_NE(std::string::npos, s.out.find("columns differ beyond the tolerance"));
  const std::string meta = split(slurp(dir + "/doubled-cmp/compare.csv"), '\n')[0];
  EXPECT_NE(std::string::npos, meta.find(", b=\"doubled\", b_title=\"Example region"));
  EXPECT_NE(std::string::npos, meta.find(", rtol=1e-05, atol=1e-09")) << meta;
  // An empty hash would show as "a_sha256=," in the metadata.
  EXPECT_EQ(std::string::npos, meta.find("a_sha256=,")) << meta;
}

TEST(CompareRuns, RunsThatCannotBeComparedExitWithBothValues) {
  const std::string& dir = runs();
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    const char* want;
  };
  // The window case drops one column of 11 rows, which is why 148 sites become 137.
  const Case cases[] = {
      {"sigma", "1.0  0  0.6  0\n", "1.0  0  0.5  0\n", "sigma: A 0.6, B 0.5\n"},
      {"window", "1 11  1 13\n", "1 11  1 12\n", "sites: A 148, B 137\n"},
      {"exposure", "0.90  4  10 50 100 250\n", "0.90  4  10 50 100 200\n",
       "exposure times: A 10 50 100 250, B 10 50 100 200\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name serves as deck name and export folder, so it must differ from "a" and
    // "doubled", which later tests still use.
    export_run(dir, c.name, c.from, c.to);
    const Shell s = compare(dir, std::string("a ") + c.name + " --out no-" + c.name);
    EXPECT_EQ(2, s.status);
    EXPECT_NE(std::string::npos, s.err.find("cannot be compared:\n"));
    EXPECT_NE(std::string::npos, s.err.find(c.want)) << s.err;
    // A refused comparison must not leave a table behind.
    EXPECT_FALSE(fs::exists(dir + "/no-" + c.name + "/compare.csv"));
  }
}

TEST(CompareRuns, BadArgumentsAndFolders) {
  const std::string& dir = runs();
  struct Case {
    const char* args;
    const char* want;
  };
  // The cases rely on what runs() has made: "a" is an export folder, "a.deck" a plain file, and
  // "." exists but holds no map.csv.
  const Case cases[] = {
      {"a", "hazbox-compare: two export folders, A and B, not 1\n"},
      {"a a --rtol -1", "hazbox-compare: --rtol takes a number of 0 or more, not '-1'\n"},
      {"a a --atol x", "hazbox-compare: --atol takes a number of 0 or more, not 'x'\n"},
      {"a a --out", "hazbox-compare: --out takes a value\n"},
      {"a missing", "hazbox-compare: missing: no such folder\n"},
      {"a a.deck", "hazbox-compare: a.deck: no such folder\n"},
      {"a .", "hazbox-compare: ./map.csv: no such file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Shell s = compare(dir, c.args);
    EXPECT_EQ(2, s.status);
    // Only the start is compared, since more text may follow the message.
    EXPECT_TRUE(s.err.starts_with(c.want)) << s.err;
  }
  const Shell help = compare(dir, "--help");
  EXPECT_EQ(0, help.status);
  EXPECT_NE(std::string::npos, help.out.find("--rtol R   relative tolerance (default 1e-05)"));
  EXPECT_NE(std::string::npos, help.out.find("--atol A   absolute tolerance (default 1e-09)"));
}

// --- In the browser ---

std::string chromium() {
  // Returns the first path that can be executed; an empty string makes the browser test skip
  // itself.
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return "";
}

// The DOM of the page once its script has run, with `hash` after its address.
std::string open_page(const std::string& page, const std::string& hash) {
  static int pages = 0;
  // A new profile folder for each page, so that no browser start depends on the state or the lock
  // of an earlier one.
  const std::string profile =
      fresh_dir("chromium-compare-" + std::to_string(getpid()) + "-" + std::to_string(++pages));
  // Chromium refuses to start as root with its sandbox on. The address is in single quotes because
  // the shell would otherwise take the & in `hash` as the end of the command, and a file address
  // needs an absolute path.
  const std::string cmd = chromium() + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --headless --disable-gpu --user-data-dir=" + profile +
                          " --virtual-time-budget=20000 --dump-dom 'file://" +
                          fs::absolute(page).string() + hash + "' 2>/dev/null";
  std::string html;
  FILE* f = popen(cmd.c_str(), "r");
  char buf[65536];
  // Reads until the browser closes its output, so the pipe cannot fill up and block it before
  // pclose waits for its end.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) html.append(buf, n);
  pclose(f);
  return html;
}

// Looks from the site-info element onwards and returns the raw text between the quotes. "(none)"
// tells a missing attribute from an empty one.
std::string attribute(const std::string& html, const std::string& name) {
  const std::size_t tag = html.find("<div id=\"site-info\"");
  const std::size_t at = html.find(" " + name + "=\"", tag);
  if (tag == std::string::npos || at == std::string::npos) return "(none)";
  // The 3 stands for the blank before the name, the equals sign and the opening quote.
  const std::size_t begin = at + name.size() + 3;
  return html.substr(begin, html.find('"', begin) - begin);
}

// The first source of the shares table after `heading` and its share, "TYRR 97.2 %".
std::string first_share(const std::string& html, const std::string& heading) {
  std::size_t at = html.find(heading);
  // The first "</tr>" after the heading ends the table's header row, so the next "<td" is the
  // first cell of the first source.
  at = html.find("<td", html.find("</tr>", at));
  // Returns the content of the cell at `from` and moves `from` on to the next cell.
  const auto cell = [&](std::size_t& from) {
    const std::size_t begin = html.find('>', from) + 1, end = html.find("</td>", begin);
    from = html.find("<td", end);
    return html.substr(begin, end - begin);
  };
  // A statement of its own: both calls of cell() move `at`, and within one expression their order
  // would not be fixed.
  const std::string name = cell(at);
  return name + " " + cell(at);
}

TEST(CompareRunsInBrowser, ViewsOfTheDoubledSource) {
  if (chromium().empty()) GTEST_SKIP() << "no chromium";
  const std::string& dir = runs();
  ASSERT_EQ(1, compare(dir, "a doubled --out page").status);
  const std::vector<Row> rows = compare_rows(dir + "/page/compare.csv");
  // The page is checked against the table's own text, so both outputs must format a value alike.
  const Row r = largest_ratio(rows, "gm_10yr");
  struct Case {
    const char* view;
    const char* name;
    std::string want;
  };
  const Case cases[] = {
      {"", "B / A", r.ratio},  // the page opens on the ratio
      {"&view=2", "B − A", r.diff},
      {"&view=0", "A", r.a},
      {"&view=1", "B", r.b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html =
        open_page(dir + "/page/compare.html", "#site=" + r.site + "&map=gm_10yr" + c.view);
    // The page's script has to have set this mark before the DOM was dumped; without it the checks
    // below would read an unfinished page.
    EXPECT_NE(std::string::npos, html.find("<body data-ready=\"1\">")) << html.substr(0, 400);
    EXPECT_NE(std::string::npos, html.find("<div id=\"errors\" hidden=\"\"></div>"));
    EXPECT_EQ(r.site, attribute(html, "data-site"));
    EXPECT_EQ(c.name, attribute(html, "data-view"));
    EXPECT_EQ(c.want, attribute(html, "data-value"));
    EXPECT_EQ(r.a, attribute(html, "data-a"));
    EXPECT_EQ(r.b, attribute(html, "data-b"));
    EXPECT_NE(std::string::npos,
              html.find("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"percent\""));
    // The doubled source's share grows from A to B.
    const std::string in_a = first_share(html, "<h4>A</h4>");
    const std::string in_b = first_share(html, "<h4>B</h4>");
    ASSERT_TRUE(in_a.starts_with("TYRR ")) << in_a;
    ASSERT_TRUE(in_b.starts_with("TYRR ")) << in_b;
    // substr(5) drops "TYRR ", which the two ASSERTs above have made sure of, and std::stod stops
    // at the blank before the percent sign.
    EXPECT_GT(std::stod(in_b.substr(5)), std::stod(in_a.substr(5)));
    const std::size_t times = html.find("<span id=\"run-times\">A: cpu ");
    EXPECT_NE(std::string::npos, times);
    // The search begins at the times of A, so those of B must come after them.
    EXPECT_NE(std::string::npos, html.find("; B: cpu ", times));
  }
}

}  // namespace

// report.html: what the writer puts into the page, and the page opened in a real browser
// (headless chromium; skipped where it is missing) against map.csv and the report's lines.
#include "report_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "json.h"
#include "page.h"
#include "tables.h"
#include "testkit.h"

namespace hazbox::exporting {
namespace {

namespace fs = std::filesystem;

std::string page_text(const ReportPage& p) {
  std::ostringstream out;
  write_report_page(out, p);
  return out.str();
}

std::string le_bytes(const std::vector<float>& v) {
  std::string s;
  for (const float f : v) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) s += static_cast<char>((u >> (8 * k)) & 0xff);
  }
  return s;
}

// A page of n grid sites in a row of cells, every value distinct, with one source.
ReportPage synthetic(std::size_t n) {
  ReportPage p;
  p.title = "Synthetic";
  p.version = "1.0.0";
  p.prob = 0.9f;
  p.sigma = 0.5f;
  p.scale = 1.0f;
  p.iexp = {50};
  p.maps = {"gm_50yr", "gm_50yr_sigma"};
  p.levels = {0.05f, 0.1f, 0.2f};
  PageBlock b{1, "SRC1", {}};
  for (std::size_t i = 0; i < n; ++i) {
    const float x = 10.0f + 0.01f * static_cast<float>(i % 100);
    const float y = 40.0f + 0.01f * static_cast<float>(i / 100);
    p.isite.push_back(static_cast<std::int32_t>(i + 1));
    p.row.push_back(static_cast<std::int32_t>(i / 100 + 1));
    p.col.push_back(static_cast<std::int32_t>(i % 100 + 1));
    p.lon.push_back(x);
    p.lat.push_back(y);
    p.sdmin.push_back(1.0f);
    for (const float c : {x - 0.005f, y + 0.005f, x + 0.005f, y + 0.005f, x + 0.005f, y - 0.005f,
                          x - 0.005f, y - 0.005f}) {
      p.cell.push_back(c);
    }
    // Site 1 has no events; the others rise by a part in a million.
    const float v = i == 0 ? 0.0f : 0.1f + 1e-6f * static_cast<float>(i);
    b.values.push_back(v);
    b.values.push_back(2.0f * v);
    for (int k = 0; k < 6; ++k) p.curves.push_back(v * static_cast<float>(6 - k));
  }
  p.blocks.push_back(b);
  p.sources.push_back({"fault", "SRC1", 3, 0.5f, 20, {{10.0f, 40.0f, 10.5f, 40.2f}}});
  return p;
}

TEST(ReportPage, OneFileWithNoAddressButTheSvgNamespace) {
  const std::string html = page_text(synthetic(3));
  EXPECT_NE(std::string::npos,
            html.find("content=\"default-src 'none'; script-src 'unsafe-inline'"));
  // Every scheme's "name:" with what follows it.
  std::string lower = html;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> found;
  for (const char* scheme : {"http:", "https:", "ftp:", "file:", "ws:", "wss:", "data:"}) {
    for (std::size_t at = lower.find(scheme); at != std::string::npos;
         at = lower.find(scheme, at + 1)) {
      const bool word = at == 0 || !std::isalnum(static_cast<unsigned char>(lower[at - 1]));
      if (word) found.push_back(html.substr(at, 30));
    }
  }
  ASSERT_EQ(1u, found.size()) << found.back();
  EXPECT_EQ("http://www.w3.org/2000/svg", found[0].substr(0, 26));
  EXPECT_EQ(std::string::npos, html.find(" src="));
  EXPECT_EQ(std::string::npos, html.find("@DATA@"));
}

// A title from the deck is text: it cannot end the data block or the page's title, and a
// Latin-1 byte reads as its letter.
TEST(ReportPage, DeckTextsStayText) {
  ReportPage p = synthetic(2);
  p.title = "Zone </script><script>alert(1)</script> Caf\xe9 & \"co\"";
  p.deck = "dir/a\nb.deck";
  p.warnings = {"deck line 3: <b>"};
  const std::string html = page_text(p);
  EXPECT_EQ(std::string::npos, html.find("<script>alert"));
  EXPECT_NE(
      std::string::npos,
      html.find("<title>Zone &lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt; Caf\xc3\xa9 "
                "&amp; &quot;co&quot; — hazbox report</title>"));
  const Json d = testkit::page_data(html);
  EXPECT_EQ("Zone </script><script>alert(1)</script> Caf\xc3\xa9 & \"co\"",
            d["summary"]["title"].text());
  EXPECT_EQ("dir/a\nb.deck", d["summary"]["deck"].text());
  EXPECT_EQ("deck line 3: <b>", d["summary"]["warnings"][0].text());
}

// The values go in as their bits; above 64 KiB an array is gzipped, and the same bytes
// come out.
TEST(ReportPage, ArraysAreTheValuesBitForBit) {
  for (const std::size_t n : {5u, 4000u}) {
    SCOPED_TRACE(n);
    ReportPage p = synthetic(n);
    p.lat[1] = std::nanf("");
    p.lon[1] = -0.0f;
    p.lon[2] = 1e-45f;
    const Json d = testkit::page_data(page_text(p));
    EXPECT_EQ(le_bytes(p.lon), testkit::page_array(d["site"]["lon"]));
    EXPECT_EQ(le_bytes(p.lat), testkit::page_array(d["site"]["lat"]));
    EXPECT_EQ(le_bytes(p.blocks[0].values), testkit::page_array(d["values"][0]));
    EXPECT_EQ(le_bytes(p.cell), testkit::page_array(d["site"]["cell"]));
    EXPECT_EQ(n == 4000 ? 1.0 : 0.0, d["site"]["cell"]["z"].number());
    EXPECT_EQ(0.0, d["site"]["isite"]["z"].number());
  }
}

// The page takes each site's block of the report when it can read the report again; a report
// written into a pipe cannot be, and the run neither waits for it nor fails.
TEST(ReportPage, SiteBlocksComeFromAReportFileOnly) {
  const std::string dir = testkit::fresh_dir("report-page-blocks");
  // Its last report block has the title lines (iprint 0): six sites.
  testkit::spit(dir + "/input.deck", testkit::slurp(testkit::tests_path("decks/fault_mixed.deck")));
  const testkit::Outcome file = testkit::run_args(dir, "--export f input.deck report.txt a2 a3");
  ASSERT_EQ(0, file.exit_status) << file.err;
  const Json text = testkit::page_data(testkit::slurp(dir + "/f/report.html"))["text"];
  ASSERT_EQ(Json::Kind::kObject, text.kind());
  // Six blocks, each from its title line (without the form feed) to its ratio line.
  const std::string blocks = testkit::page_array(text);
  EXPECT_EQ(5, std::count(blocks.begin(), blocks.end(), '\0'));
  const std::string last = blocks.substr(blocks.rfind('\0') + 1);
  EXPECT_EQ(last.find('\n') + 1, last.find(" site at long")) << last.substr(0, 200);
  EXPECT_TRUE(file.report.ends_with("\f" + last)) << last.substr(0, 200);

  const std::string piped =
      "cd '" + dir + "' && '" + HAZBOX_EXE +
      "' --export p input.deck /dev/stdout a2 a3 2> err.txt | cat > piped.txt";
  ASSERT_EQ(0, std::system(piped.c_str())) << testkit::slurp(dir + "/err.txt");
  EXPECT_EQ(Json::Kind::kNull,
            testkit::page_data(testkit::slurp(dir + "/p/report.html"))["text"].kind());
}

// --- In the browser ---

std::string chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return "";
}

struct Dom {
  std::string html;
  std::map<std::string, std::string> info;  // the attributes of #site-info
};

// The page's DOM once its script has run, with `hash` after the page's address.
Dom open_page(const std::string& page, const std::string& hash) {
  static int pages = 0;
  const std::string profile =
      testkit::fresh_dir("chromium-" + std::to_string(getpid()) + "-" + std::to_string(++pages));
  const std::string cmd = chromium() + (geteuid() == 0 ? " --no-sandbox" : "") +
                          " --headless --disable-gpu --user-data-dir=" + profile +
                          " --virtual-time-budget=20000 --dump-dom 'file://" +
                          fs::absolute(page).string() + hash + "' 2>/dev/null";
  Dom dom;
  FILE* f = popen(cmd.c_str(), "r");
  char buf[65536];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) dom.html.append(buf, n);
  pclose(f);
  const std::size_t at = dom.html.find("<div id=\"site-info\"");
  if (at != std::string::npos) {
    const std::string tag = dom.html.substr(at, dom.html.find('>', at) - at);
    for (std::size_t a = tag.find(" data-"); a != std::string::npos;
         a = tag.find(" data-", a + 1)) {
      const std::size_t eq = tag.find("=\"", a), end = tag.find('"', eq + 2);
      dom.info[tag.substr(a + 1, eq - a - 1)] = tag.substr(eq + 2, end - eq - 2);
    }
  }
  return dom;
}

void expect_ready(const Dom& dom) {
  EXPECT_NE(std::string::npos, dom.html.find("<body data-ready=\"1\">")) << dom.html.substr(0, 400);
  EXPECT_NE(std::string::npos, dom.html.find("<div id=\"errors\" hidden=\"\"></div>"))
      << dom.html.substr(dom.html.find("id=\"errors\""), 600);
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

// The lines of the page's <pre class="levels">, entities undone.
std::vector<std::string> level_lines(const Dom& dom) {
  const std::string open = "<pre class=\"levels\">";
  const std::size_t at = dom.html.find(open);
  if (at == std::string::npos) return {};
  std::string text = dom.html.substr(at + open.size());
  text = text.substr(0, text.find("</pre>"));
  return split(text, '\n');
}

// A run of the example deck with a second site line far from every source: its sites get no
// events.
struct ExampleRun {
  std::string dir;
  std::vector<std::vector<std::string>> map;  // map.csv's rows, split
  std::vector<std::string> columns;
  std::vector<std::string> report_blocks;  // each site's lines of the last report block
};

const ExampleRun& example_run() {
  static const ExampleRun run = [] {
    ExampleRun r;
    // A folder of its own for each test program: ctest runs the tests side by side.
    r.dir = testkit::fresh_dir("report-page-example-" + std::to_string(getpid()));
    std::string deck = testkit::slurp(testkit::tests_path("../examples/region.deck"));
    const std::string lines = "1\n5\n13.5  41.8   15.5  40.4\n";
    deck.replace(deck.find(lines), lines.size(),
                 "2\n5\n13.5  41.8   15.5  40.4\n19.0  37.0   19.4  37.0\n");
    testkit::spit(r.dir + "/input.deck", deck);
    const testkit::Outcome o = testkit::run_args(
        r.dir, "--export out --map-breaks 0.1,0.3,0.5 input.deck report.txt aux02 aux03");
    EXPECT_EQ(0, o.exit_status) << o.err;
    const std::vector<std::string> rows = split(testkit::slurp(r.dir + "/out/map.csv"), '\n');
    r.columns = split(rows.at(1), ',');
    for (std::size_t i = 2; i < rows.size(); ++i) r.map.push_back(split(rows[i], ','));
    std::string block;
    for (const std::string& line : split(o.report, '\n')) {
      if (line.starts_with('\f')) block.clear();
      block += line + "\n";
      if (line.starts_with("   ratio")) r.report_blocks.push_back(block);
    }
    return r;
  }();
  return run;
}

// The report's extreme-value and ratio lines of a site's block.
std::vector<std::string> report_level_lines(const std::string& block) {
  std::vector<std::string> out;
  for (const std::string& line : split(block, '\n')) {
    if (line.find(" ext prob =") != std::string::npos || line.starts_with("   ratio")) {
      out.push_back(line);
    }
  }
  return out;
}

TEST(ReportPageInBrowser, SitesShowWhatMapCsvAndTheReportHold) {
  if (chromium().empty()) GTEST_SKIP() << "no chromium";
  const ExampleRun& r = example_run();
  ASSERT_EQ(r.columns.size(), 11u);
  const std::size_t n = r.map.size();
  ASSERT_EQ(143u + 10u, n);
  ASSERT_LE(n, r.report_blocks.size());
  // The hottest site of the 50-year map with sigma.
  std::size_t hot = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::stof(r.map[i][8]) > std::stof(r.map[hot][8])) hot = i;
  }
  struct Case {
    const char* what;
    std::size_t row;
    const char* map;
  };
  const Case cases[] = {
      {"a grid site", 20, "gm_10yr"},
      {"a line site", 143, "gm_250yr_sigma"},
      {"a site with no events", 150, "gm_50yr"},
      {"the hottest site", hot, "gm_50yr_sigma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string>& row = r.map[c.row];
    Dom dom = open_page(r.dir + "/out/report.html", "#site=" + row[0] + "&map=" + c.map);
    expect_ready(dom);
    std::size_t col = 0;
    while (r.columns[col] != c.map) ++col;
    EXPECT_EQ(row[0], dom.info["data-site"]);
    EXPECT_EQ(row[1], dom.info["data-lon"]);
    EXPECT_EQ(row[2], dom.info["data-lat"]);
    EXPECT_EQ(c.map, dom.info["data-map"]);
    EXPECT_EQ(row[col], dom.info["data-value"]);
    const std::string& block = r.report_blocks[r.report_blocks.size() - n + c.row];
    EXPECT_EQ(report_level_lines(block), level_lines(dom));
  }
  EXPECT_EQ("0", r.map[150][3]);
}

// The breaks given on the command line are the map's classes.
TEST(ReportPageInBrowser, TheMapTakesTheBreaksGiven) {
  if (chromium().empty()) GTEST_SKIP() << "no chromium";
  const ExampleRun& r = example_run();
  Dom dom = open_page(r.dir + "/out/report.html", "#site=" + r.map[0][0]);
  expect_ready(dom);
  for (const char* label : {"no events", "&lt; 0.1", "0.1–0.3", "0.3–0.5", "≥ 0.5"}) {
    EXPECT_NE(std::string::npos, dom.html.find(std::string(">") + label + "</text>")) << label;
  }
  EXPECT_EQ(std::string::npos, dom.html.find(">0.5–"));
}

// The example deck with `n` copies of its source TYRR after it (T001 ...), each with other
// rates and the print switch `iprint`.
std::string example_with_copies(int n, const std::string& iprint) {
  std::string deck = testkit::slurp(testkit::tests_path("../examples/region.deck"));
  const std::size_t at = deck.find(" 1     100.0-1       0.0TYRR\n");
  const std::string block = deck.substr(at, deck.find(" 1     100.0-1       0.0ADRI") - at);
  std::string copies;
  for (int k = 1; k <= n; ++k) {
    std::string b = block;
    char name[8];
    std::snprintf(name, sizeof name, "T%03d", k);
    b.replace(b.find("TYRR"), 4, name);
    b.replace(b.find("-1"), 2, iprint);
    b.replace(b.find("  20.0"), 6, "  " + std::to_string(10 + k) + ".0");  // k <= 89
    copies += b;
  }
  return deck.insert(at + block.size(), copies);
}

// The page holds the maps of the last report blocks only.
TEST(ReportPage, ManyReportBlocksKeepTheLastMaps) {
  const std::string dir = testkit::fresh_dir("report-page-blocks-many");
  testkit::spit(dir + "/input.deck", example_with_copies(60, " 3"));
  const testkit::Outcome o = testkit::run_args(dir, "--export out input.deck r.txt a2 a3");
  ASSERT_EQ(0, o.exit_status) << o.err;
  const Json d = testkit::page_data(testkit::slurp(dir + "/out/report.html"));
  ASSERT_EQ(kPageBlocks, d["blocks"].size());
  ASSERT_EQ(kPageBlocks, d["values"].size());
  EXPECT_EQ(61.0, d["blocks"][kPageBlocks - 1]["number"].number());  // T001 .. T060, FLT2
  EXPECT_EQ(12.0, d["blocks"][0]["number"].number());
  EXPECT_EQ("T012", d["blocks"][0]["name"].text());
}

// The shares of a deck with more sources than a site's list keeps: the largest of
// sources.csv, in order, then what the others add up to.
TEST(ReportPageInBrowser, SharesAreTheLargestOfSourcesCsv) {
  if (chromium().empty()) GTEST_SKIP() << "no chromium";
  const std::string dir = testkit::fresh_dir("report-page-shares");
  testkit::spit(dir + "/input.deck", example_with_copies(8, "-1"));
  const testkit::Outcome o = testkit::run_args(dir, "--export out input.deck r.txt a2 a3");
  ASSERT_EQ(0, o.exit_status) << o.err;
  // Site 109's shares at gm_50yr_sigma, the 23rd column, from sources.csv.
  std::vector<std::pair<float, std::string>> want;
  for (const std::string& line : split(testkit::slurp(dir + "/out/sources.csv"), '\n')) {
    const std::vector<std::string> f = split(line, ',');
    if (f.size() > 22 && f[0] == "109" && !f[22].empty())
      want.emplace_back(-std::stof(f[22]), f[4]);
  }
  ASSERT_EQ(13u, want.size());
  std::stable_sort(want.begin(), want.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  Dom dom = open_page(dir + "/out/report.html", "#site=109&map=gm_50yr_sigma");
  expect_ready(dom);
  // The rows <tr><td ...>NAME</td><td class="num">PERCENT</td>...
  std::vector<std::pair<std::string, std::string>> got;
  const std::string num = "</td><td class=\"num\">";
  for (std::size_t at = dom.html.find(num); at != std::string::npos;
       at = dom.html.find(num, at + 1)) {
    const std::size_t name = dom.html.rfind('>', at - 1) + 1;
    const std::size_t pct = at + num.size();
    got.emplace_back(dom.html.substr(name, at - name),
                     dom.html.substr(pct, dom.html.find('<', pct) - pct));
  }
  ASSERT_EQ(kPageParts + 1, got.size());
  float shown = 0.0f;
  for (std::size_t i = 0; i < 3; ++i) {
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.1f %%", -100.0 * want[i].first);
    EXPECT_EQ(want[i].second, got[i].first);
    EXPECT_EQ(pct, got[i].second);
  }
  for (std::size_t i = 0; i < kPageParts; ++i) shown -= want[i].first;
  EXPECT_EQ("3 other sources", got.back().first);
  char rest[32];
  std::snprintf(rest, sizeof rest, "%.1f %%", 100.0 * (1.0 - shown));
  EXPECT_EQ(rest, got.back().second);
}

// A site of --deagg shows its magnitude-distance chart: a bar for each magnitude and band with
// a share at the map's level, and the mean and mode of deagg_summary.csv; a site without one
// shows no chart.
TEST(ReportPageInBrowser, DeaggChartShowsTheSummaryAndABarPerCell) {
  if (chromium().empty()) GTEST_SKIP() << "no chromium";
  const std::string dir = testkit::fresh_dir("report-page-deagg");
  testkit::spit(dir + "/input.deck",
                testkit::slurp(testkit::tests_path("../examples/region.deck")));
  const testkit::Outcome o =
      testkit::run_args(dir, "--export out --deagg 109 input.deck r.txt a2 a3");
  ASSERT_EQ(0, o.exit_status) << o.err;
  const std::vector<std::string> summary =
      split(split(testkit::slurp(dir + "/out/deagg_summary.csv"), '\n').at(2), ',');
  const std::vector<std::string> head =
      split(split(testkit::slurp(dir + "/out/deagg_summary.csv"), '\n').at(1), ',');
  const auto column = [&](const std::string& name) {
    return summary.at(std::find(head.begin(), head.end(), name) - head.begin());
  };
  // The cells (magnitude, bin) with a share at gm_50yr_sigma and a closed band.
  std::map<std::pair<std::string, std::string>, double> cells;
  const std::vector<std::string> rows = split(testkit::slurp(dir + "/out/deagg.csv"), '\n');
  const std::vector<std::string> names = split(rows.at(1), ',');
  const auto at = [&](const char* n) {
    return std::find(names.begin(), names.end(), n) - names.begin();
  };
  for (std::size_t i = 2; i < rows.size(); ++i) {
    const std::vector<std::string> f = split(rows[i], ',');
    const std::string& share = f.at(at("share_50yr_sigma"));
    if (!share.empty() && !f.at(at("dist_hi")).empty())
      cells[{f[at("mag")], f[at("bin")]}] += std::stod(share);
  }
  std::size_t bars = 0;
  for (const auto& [cell, share] : cells) bars += share > 0.0 ? 1 : 0;
  ASSERT_GT(bars, 3u);
  Dom dom = open_page(dir + "/out/report.html", "#site=109&map=gm_50yr_sigma");
  expect_ready(dom);
  EXPECT_NE(std::string::npos, dom.html.find("<div id=\"deagg-panel\">"));
  EXPECT_NE(std::string::npos, dom.html.find("data-mean=\"" + column("mean_mag_50yr_sigma") + "," +
                                             column("mean_dist_50yr_sigma") + "\""));
  EXPECT_NE(std::string::npos, dom.html.find("data-mode=\"" + column("mode_mag_50yr_sigma") + "," +
                                             column("mode_dist_50yr_sigma") + "\""));
  // The bars carry a tooltip each; bars of bands beyond the axis are cut off.
  std::size_t shown = 0;
  const std::string chart = dom.html.substr(dom.html.find("<div id=\"deagg\""));
  for (std::size_t p = chart.find("<title>M "); p != std::string::npos;
       p = chart.find("<title>M ", p + 1))
    ++shown;
  EXPECT_GT(shown, 3u);
  EXPECT_LE(shown, bars);
  const Dom other = open_page(dir + "/out/report.html", "#site=40&map=gm_50yr_sigma");
  EXPECT_NE(std::string::npos, other.html.find("<div id=\"deagg-panel\" hidden=\"\">"));
}

// Above a few thousand sites the map is a canvas and the arrays come gzipped.
TEST(ReportPageInBrowser, ALargeRegionOpensFromGzippedArrays) {
  if (chromium().empty()) GTEST_SKIP() << "no chromium";
  const std::string dir = testkit::fresh_dir("report-page-large");
  const ReportPage p = synthetic(4000);
  testkit::spit(dir + "/report.html", page_text(p));
  for (const std::size_t i : {3998u, 0u}) {
    const std::string site = std::to_string(i + 1);
    Dom dom = open_page(dir + "/report.html", "#site=" + site + "&map=gm_50yr_sigma");
    expect_ready(dom);
    EXPECT_NE(std::string::npos, dom.html.find("<canvas"));
    EXPECT_EQ(site, dom.info["data-site"]);
    EXPECT_EQ(number(p.blocks[0].values[2 * i + 1]), dom.info["data-value"]);
  }
}

TEST(ReportPageInBrowser, AnUnknownSiteIsReported) {
  if (chromium().empty()) GTEST_SKIP() << "no chromium";
  const std::string dir = testkit::fresh_dir("report-page-unknown");
  testkit::spit(dir + "/report.html", page_text(synthetic(3)));
  Dom dom = open_page(dir + "/report.html", "#site=77");
  EXPECT_NE(std::string::npos, dom.html.find("no site 77 in this report"));
  EXPECT_EQ("1", dom.info["data-site"]);
}

}  // namespace
}  // namespace hazbox::exporting

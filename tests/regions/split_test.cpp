#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "regions.h"
#include "stop.h"
#include "testkit.h"

namespace hazbox::regions {
namespace {

using testkit::fresh_dir;
using testkit::slurp;
using testkit::spit;

// SHA-256 appends one marker byte and an 8-byte length, then fills up to 64-byte blocks. So 55
// bytes still fit one block (55 + 1 + 8 = 64), 56 spill into a second, and 64 are followed by a
// block of padding alone.
TEST(Sha256, KnownDigests) {
  struct Case {
    std::string in, want;
  };
  // The padding takes one block or two: lengths 0, 3, 55, 56 and 64 cover both.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, sha256_hex(c.in)) << c.in.size() << " bytes";
}

// The inner window starts at 1, so irow2in and icol2in equal the inner counts; irow2 and icol2 add
// the border on both sides, e.g. 11 rows with nbord 2 give irow2 = 15. Fields not set here keep
// Grid's defaults.
Grid window_grid(std::int32_t rows, std::int32_t cols, std::int32_t nbord, std::int32_t npts) {
  Grid g;
  g.nbord = nbord;
  g.irow1 = 1;
  g.irow2in = rows;
  g.icol1 = 1;
  g.icol2in = cols;
  g.irow2 = rows + 2 * nbord;
  g.icol2 = cols + 2 * nbord;
  g.npts = npts;
  return g;
}

TEST(PlanWindows, EveryInnerSiteOnceAndEveryWindowFitsOneRun) {
  struct Case {
    std::int32_t rows, cols, nbord, npts;
    Shape shape;
    std::size_t windows;
  };
  const Case cases[] = {
      {11, 13, 2, 5, {}, 1},                // fits one run: no split
      {11, 13, 2, 5, {40, 0, 0}, 4},        // 143 sites, 40 a window: the fewest is 4
      {24, 25, 0, 0, {150, 0, 0}, 4},       // 600 sites without border
      {100, 100, 2, 0, {}, 20},             // the border makes 25 x 20 the largest that fits
      {100, 100, 2, 0, {10000, 0, 0}, 20},  // --sites above a run's room: the run decides
      {30, 20, 2, 300, {}, 3},              // the line sites of the first window count
      {7, 9, 0, 0, {0, 3, 4}, 9},           // --rows 3 --cols 4: bands of 3, 2, 2 and 3, 3, 3
      {5, 5, 3, 0, {1, 0, 0}, 25},          // one site a window
      {21, 24, 2, 1, {}, 1},                // 25 x 28 sites and a line site: 701, one run
      {495, 1, 2, 0, {}, 4},                // 499 rows with the border: 500 table entries
      // --slots: a multiple of the slots, as even as the bands go.
      {101, 101, 0, 0, {kSites, 0, 0, 15}, 30},  // 15 windows of 34 x 21 would not fit
      {11, 13, 2, 5, {kSites, 0, 0, 4}, 4},      // fits one run, yet fills the 4 slots
      {100, 100, 2, 0, {kSites, 0, 0, 20}, 20},  // the fewest windows are already a multiple
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols << " border " << c.nbord
                                    << " line sites " << c.npts << " sites " << c.shape.sites);
    const std::vector<Window> ws =
        plan_windows(window_grid(c.rows, c.cols, c.nbord, c.npts), c.shape);
    EXPECT_EQ(c.windows, ws.size());
    std::multiset<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < ws.size(); ++i) {
      const Window& w = ws[i];
      EXPECT_EQ(i == 0, w.line_sites);
      EXPECT_LE(w.run_sites(c.nbord, c.npts), kSites);
      if (c.shape.rows == 0) {
        EXPECT_LE(w.rows() * w.cols(), c.shape.sites);
      }
      for (int r = w.row1; r <= w.row2; ++r) {
        for (int k = w.col1; k <= w.col2; ++k) seen.insert({r, k});
      }
    }
    EXPECT_EQ(std::size_t(c.rows * c.cols), seen.size());
    for (int r = 1; r <= c.rows; ++r) {
      for (int k = 1; k <= c.cols; ++k) EXPECT_EQ(1u, seen.count({r, k})) << r << "," << k;
    }
  }
}

TEST(PlanWindows, RefusesWhatNoRunCanHold) {
  struct Case {
    Grid grid;
    Shape shape;
    std::string message;
  };
  const Case cases[] = {
      {window_grid(40, 40, 13, 0), {}, "even 1 x 1 inner sites need 27 x 27 sites"},
      {window_grid(40, 40, 2, 0), {0, 30, 30}, "windows of 30 x 30 inner sites need 34 x 34"},
      {window_grid(498, 10, 2, 0), {}, "the window needs 503 rows and 15 columns"},
      {window_grid(496, 1, 2, 0), {}, "the window needs 501 rows and 6 columns"},
      {window_grid(1, 3, 0, 0), {kSites, 0, 0, 4}, "no multiple of 4 windows covers 1 x 3"},
      {window_grid(40, 40, 13, 0), {kSites, 0, 0, 4}, "even 1 x 1 inner sites need 27 x 27"},
  };
  for (const Case& c : cases) {
    try {
      plan_windows(c.grid, c.shape);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const RegionError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

// A deck of a 6 x 8 window with a border of 2 (sigmax 30 km, 0.25 degree), 3 line sites,
// the window record over two lines; what follows the site lines is never read by the split.
const char kDeck[] =
    "Split test\n"
    "0  30.0\n"
    "0.90  1  50\n"
    "1.0  0  0.6  0\n"
    "17.0  41.0   12.5  41.0\n"
    "13.0  42.5   16.0  40.0   0.25\n"
    "1 6\n"
    " 1 8\n"
    "1\n"
    "3\n"
    "13.5  41.8   15.5  40.4\n"
    "2 2\n";

TEST(WindowDeck, OnlyTheWindowRecordChangesAndLaterWindowsLoseTheLineSites) {
  const std::string dir = fresh_dir("window_deck");
  spit(dir + "/in.deck", kDeck);
  const DeckHead head = read_head(dir + "/in.deck");
  EXPECT_EQ(2, head.model->grid.nbord);
  EXPECT_EQ(3, head.model->grid.npts);
  const std::string first = window_deck(head, Window{1, 3, 1, 8, true});
  const std::string later = window_deck(head, Window{4, 6, 1, 8, false});
  std::string want = kDeck;
  want.replace(want.find("1 6\n 1 8\n"), 9, "1 3 1 8\n\n");
  EXPECT_EQ(want, first);
  want = kDeck;
  const std::string records = "1 6\n 1 8\n1\n3\n13.5  41.8   15.5  40.4\n";
  want.replace(want.find(records), records.size(), "4 6 1 8\n\n0\n\n\n");
  EXPECT_EQ(want, later);  // same line count: later errors name the deck's own lines
}

TEST(Split, WritesDecksJobsAndManifest) {
  const std::string dir = fresh_dir("split_files");
  spit(dir + "/in.deck", kDeck);
  SplitOptions opt;
  opt.shape.sites = 16;
  opt.hazbox = "/opt/hazbox dir/hazbox";
  const Manifest m = split(dir + "/in.deck", dir + "/out", opt);
  ASSERT_EQ(3u, m.windows.size());  // 48 inner sites, 16 a window
  const Manifest back = read_manifest(dir + "/out/manifest.json");
  EXPECT_EQ(sha256_hex(kDeck), back.deck_sha256);
  EXPECT_EQ("Split test", back.title);
  EXPECT_EQ(3, back.npts);
  ASSERT_EQ(3u, back.windows.size());
  for (std::size_t i = 0; i < 3; ++i) {
    const ManifestWindow& w = back.windows[i];
    EXPECT_EQ(m.windows[i].deck, w.deck);
    EXPECT_EQ(i == 0, w.window.line_sites);
    EXPECT_EQ(sha256_hex(slurp(dir + "/out/" + w.name + "/" + w.deck)), w.deck_sha256);
    EXPECT_EQ(w.deck_sha256.substr(0, 16), w.deck.substr(5, 16));
  }
  const std::string jobs = slurp(dir + "/out/jobs");
  EXPECT_EQ(3, std::count(jobs.begin(), jobs.end(), '\n'));
  // One thread a job unless asked: the jobs run side by side.
  EXPECT_EQ(0u, jobs.find("'/opt/hazbox dir/hazbox' -j 1 --export /")) << jobs;
  EXPECT_NE(std::string::npos, jobs.find("/out/w002/" + m.windows[1].deck + " ")) << jobs;
  EXPECT_NE(std::string::npos, jobs.find("/out/w003/aux03 2>/")) << jobs;
}

TEST(Split, ABadHeadGivesTheRunsOwnMessage) {
  struct Case {
    std::string from, to, message;
  };
  // Each case swaps one piece of kDeck, and the first match is the one replaced. Rows 9 to 2 stop
  // with code 8888, but rows 4 to 2 get the split's own refusal: with the border, row 2 extends to
  // 2 + 2 * 2 = 6, which is past 4 but short of 9.
  const Case cases[] = {
      {"0.25\n", "0.2S\n",
       "input error: deck line 6: expected a number for increment (corners record: upper-left "
       "lon, lat, lower-right lon, lat, increment), found \"0.2S\""},
      {"0  30.0\n", "1  30.0\n", "isw = 1: a continuation adds to an aux file 03"},
      {"13.0  42.5", "13.0  40.4", "stops in its head with code 6666:\n  probable input error"},
      {"1 6\n 1 8\n", "9 2\n 1 8\n", "code 8888:\n  for this run begin at row   9 end row   2"},
      {"1 6\n 1 8\n", "4 2\n 1 8\n", "the window holds no inner site: rows 4 to 2"},
  };
  for (const Case& c : cases) {
    const std::string dir = fresh_dir("split_bad");
    std::string deck = kDeck;
    deck.replace(deck.find(c.from), c.from.size(), c.to);
    spit(dir + "/in.deck", deck);
    try {
      split(dir + "/in.deck", dir + "/out", SplitOptions{});
      // Caught by the base class, so the table needs only the message and not the exact error
      // type.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
  try {
    split(fresh_dir("split_none") + "/none.deck", "out", SplitOptions{});
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("file error: cannot open input deck"));
  }
}

}  // namespace
}  // namespace hazbox::regions

namespace hazbox::regions {
namespace {

TEST(Manifest, AFolderThatIsNoSplitIsNamed) {
  const std::string dir = testkit::fresh_dir("manifest_bad");
  struct Case {
    const char* text;  // nullptr: no manifest at all
    std::string message;
  };
  // The second text is complete JSON with the wrong format name; the third has the right name but
  // breaks off, so checking the name alone would not be enough.
  const Case cases[] = {
      {nullptr, "no manifest (is this the folder of a split?)"},
      {"{\"format\": \"something else\"}", "not a manifest of hazbox-split"},
      {"{\"format\": \"hazbox-split manifest 1\", \"deck\": ", "not a manifest of hazbox-split"},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so the previous manifest must go first; removing a file that
    // does not exist is no error.
    std::filesystem::remove(dir + "/manifest.json");
    if (c.text != nullptr) testkit::spit(dir + "/manifest.json", c.text);
    try {
      read_manifest(dir + "/manifest.json");
      // Streaming a null char pointer is undefined, hence the substitute text.
      ADD_FAILURE() << "no error for " << (c.text ? c.text : "no file");
    } catch (const RegionError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

// The merge takes the windows' longitude convention from the map's metadata line, never from
// the text of a title or a deck name.
TEST(MergeMetadata, LongitudeConvention) {
  struct Case {
    const char* meta;
    bool west;
  };
  const Case cases[] = {
      {"# hazbox 1.0.0, title=\"T\", deck=\"d\", longitude=west-positive, block=1", true},
      {"# hazbox 1.0.0, title=\"T\", deck=\"d\", longitude=west-positive", true},
      {"# hazbox 1.0.0, title=\"T\", deck=\"d\", longitude=east-positive, block=1", false},
      {"# hazbox 1.0.0, title=\"a, longitude=west-positive\", deck=\"d\", longitude=east-positive",
       false},
      {"# hazbox 1.0.0, title=\"T\", deck=\"x, longitude=west-positive\"", false},
      {"# hazbox 1.0.0, title=\"T\", deck=\"d\", longitude=west-positive-ish", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.west, west_positive_meta(c.meta)) << c.meta;
}

}  // namespace
}  // namespace hazbox::regions

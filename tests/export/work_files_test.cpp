// hazbox-export on work files: good files of golden runs, and files that are not work files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "export.h"
#include "stop.h"
#include "testkit.h"

namespace hazbox {
namespace {

// One framed record of 4-byte values; `tail` overrides the closing length marker.
std::string framed(const std::string& data, std::int64_t tail = -1) {
  // The length is stored as four raw bytes in the machine's own order, before and after the data,
  // so 55 reals are framed by two markers of 220. A `tail` of 0 or more replaces only the closing
  // marker, which gives a record whose two lengths disagree; the opening one stays true to the
  // data.
  const auto n = static_cast<std::uint32_t>(data.size());
  const auto t = tail < 0 ? n : static_cast<std::uint32_t>(tail);
  std::string r(4, '\0'), e(4, '\0');
  std::memcpy(r.data(), &n, 4);
  std::memcpy(e.data(), &t, 4);
  return r + data + e;
}

// Appends the raw bytes of each value with an explicit count of 4, because most small integers
// contain zero bytes that would end a C string early.
std::string ints(std::initializer_list<std::int32_t> v) {
  std::string s;
  for (const std::int32_t i : v) s.append(reinterpret_cast<const char*>(&i), 4);
  return s;
}

// Repeats one value `n` times. Joining calls with + builds a record whose values differ at a
// chosen position, such as 54 good bins and then a bad one.
std::string reals(std::size_t n, float v) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.append(reinterpret_cast<const char*>(&v), 4);
  return s;
}

// irow1 1..2, icol1 1..1, no line sites, nexp 2 (50, 475), prob 0.9, sigma 0.5: 2 sites a block.
const std::string kRun =
    framed(ints({1, 2, 1, 1, 0, 2, 50, 475}) + reals(1, 0.9f) + reals(1, 0.5f));
// With nexp 2 a site record is lon, lat and 2 x 2 levels: 6 reals, 24 bytes. The value 0.25 is
// acceptable in each of those places, so a case that adds this record fails only for the fault it
// plants.
const std::string kSite = framed(reals(6, 0.25f));
// The 55 bins take 220 bytes, the length the aux file 03 messages below refer to.
const std::string kBins = framed(reals(55, 0.5f));

// Aux file 03 of a run of `n` sites.
std::string sites(int n) {
  // Aux file 03 has no run record in front, so the file is just this record repeated and record
  // number and site number are the same.
  std::string s;
  for (int i = 0; i < n; ++i) s += kBins;
  return s;
}

// One malformed file and the error it must give. `aux02` selects which of the two readers gets the
// bytes, so a well-formed file of one kind can also be handed to the reader of the other.
struct Case {
  const char* what;
  bool aux02;
  // A std::string rather than a C string, since the markers contain zero bytes. For the same
  // reason the literals with \0 in the table are built with an explicit length.
  std::string bytes;
  const char* message;  // expected after "file error: PATH: "
};

TEST(ExportWorkFiles, FilesThatAreNotWorkFilesNameTheFileAndTheRecord) {
  // Placed after 54 good reals it completes a record of the right length, 220 bytes, so the length
  // checks pass and the error has to come from looking at value 55 itself.
  const std::string nan = reals(1, std::nanf("1"));
  // Some numbers in the messages come from reading bytes as another type. An aux file 03 read as
  // aux file 02 has the real 0.5 where nexp, the sixth integer, should be, and the bits of 0.5
  // (0x3F000000) are the integer 1056964608. The run record's 40 bytes are 6 integers, 2 times and
  // 2 reals; with one time dropped but nexp still 2, 36 are left. Many cases put good records
  // before the bad one, so that the record number in the message is tested too.
  const Case cases[] = {
      {"aux03 record 2 truncated", false, kBins + kBins.substr(0, 100),
       "broken record 2: its length 220 runs past the end of the file (not a file of records?)"},
      {"aux03 record 2 of 54 reals", false, kBins + framed(reals(54, 1.0f)) + kBins,
       "record 2: 216 bytes where a site record (55 bins) has 220"},
      {"aux03 closing marker wrong", false, kBins + kBins + framed(reals(55, 1.0f), 216),
       "broken record 3: its closing length does not match its opening length"},
      {"aux03 negative marker", false, kBins + std::string("\xff\xff\xff\xff", 4) + kBins,
       "record 2: split into subrecords, longer than any record of ours"},
      {"aux03 ends inside a marker", false, kBins + std::string("\xdc\0", 2),
       "record 2: the file ends inside its length"},
      {"aux03 holding an aux02", false, kRun + kSite,
       "record 1: 40 bytes where a site record "
       "(55 bins) has 220"},
      {"aux03 with a NaN", false, kBins + framed(reals(54, 1.0f) + nan),
       "record 2: value 55 is not a finite number"},
      {"aux03 of 702 sites", false, sites(702), "record 702: more than 701 site records"},
      {"aux02 empty", true, "", "record 1: the file is empty: no run record"},
      {"aux02 holding an aux03", true, kBins,
       "record 1: nexp 1056964608 is not 1 to 20: not a run record"},
      {"aux02 run record one time short", true,
       framed(ints({1, 2, 1, 1, 0, 2, 50}) + reals(2, 0.9f)) + kSite,
       "record 1: 36 bytes where a run record (window, npts, nexp, nexp times, prob, sigma) has "
       "40"},
      {"aux02 site record of the wrong length", true, kRun + kSite + framed(reals(4, 1.0f)),
       "record 3: 16 bytes where a site record (lon, lat, 2 x nexp levels) has 24"},
      {"aux02 site record truncated", true, kRun + kSite + kSite.substr(0, 20),
       "broken record 3: its length 24 runs past the end of the file (not a file of records?)"},
      {"aux02 closing marker wrong", true, kRun + framed(reals(6, 1.0f), 25),
       "broken record 2: its closing length does not match its opening length"},
      {"aux02 window reversed", true, framed(ints({2, 1, 1, 1, 0, 2, 50, 475}) + reals(2, 0.9f)),
       "record 1: the window or the line-site count is not that of a run"},
      {"aux02 window of 1..2147483647 squared", true,
       framed(ints({1, 2147483647, 1, 2147483647, 0, 2, 50, 475}) + reals(1, 0.9f) +
              reals(1, 0.5f)) +
           kSite,
       "record 1: the window or the line-site count is not that of a run"},
      {"aux02 prob 1.5", true, framed(ints({1, 2, 1, 1, 0, 2, 50, 475}) + reals(2, 1.5f)) + kSite,
       "record 1: prob 1.5 or sigma 1.5 is not that of a run (prob above 0 and below 1, sigma 0 "
       "or more)"},
      {"aux02 longitude 1000", true, kRun + framed(reals(1, 1000.0f) + reals(5, 0.25f)),
       "record 2: longitude 1000, latitude 0.25 is not a place on the earth in degrees"},
      {"aux02 negative level", true,
       kRun + kSite + framed(reals(3, 0.25f) + reals(1, -1.0f) + reals(2, 0.25f)),
       "record 3: value 4 is -1: a ground motion must be 0 or more"},
      {"aux03 negative count", false, kBins + framed(reals(54, 1.0f) + reals(1, -0.5f)),
       "record 2: bin 55 holds -0.5: a yearly count must be 0 or more"},
  };
  // The cases share one path, rewritten on each turn, so the message must begin with the same file
  // name throughout and only the part after it varies.
  const std::string dir = testkit::fresh_dir("export-bad");
  const std::string path = dir + "/work";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::spit(path, c.bytes);
    // Reaching ADD_FAILURE means the reader accepted the file. It records the failure without
    // leaving the loop, so the remaining cases still run. Only FileError is caught here; an
    // exception of another type ends the test as a failure.
    try {
      if (c.aux02) {
        export_aux02(path, dir + "/out");
      } else {
        export_aux03(path, dir + "/out");
      }
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ("file error: " + path + ": " + c.message, e.what());
    }
  }
  // Linux lets a folder be opened for reading, so a successful open does not prove that there is a
  // file. Both readers must report the folder as such, without a record number.
  for (const bool aux02 : {true, false}) {
    SCOPED_TRACE(aux02 ? "aux02 a folder" : "aux03 a folder");
    try {
      if (aux02) {
        export_aux02(dir, dir + "/out");
      } else {
        export_aux03(dir, dir + "/out");
      }
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ("file error: " + dir + ": is a folder, not a file", std::string(e.what()));
    }
  }
}

TEST(ExportWorkFiles, AuxFile03OfAFullRunExportsEverySite) {
  const std::string dir = testkit::fresh_dir("export-full");
  // 701 is the largest count accepted; the table above shows 702 being refused at record 702.
  testkit::spit(dir + "/aux03", sites(701));
  export_aux03(dir + "/aux03", dir + "/out");
  const std::string csv = testkit::slurp(dir + "/out/aux03.csv");
  EXPECT_EQ(703, std::count(csv.begin(), csv.end(), '\n'));  // metadata, header, 701 sites
  // The leading line end ties 701 to the start of a row, so the match cannot come from digits
  // inside another value. It shows that the last site was written under its own number.
  EXPECT_NE(std::string::npos, csv.find("\n701,0.5,"));
}

// `tag` keeps the folders of tests that ctest runs side by side apart.
// Each call in a folder of its own, so that no run's standard error can be taken for another's;
// where the shell could not write the file at all, err says so.
int run_export(const std::string& args, std::string& err, const std::string& tag = "exe") {
  // The counter separates calls within one process but starts again from 1 in the next, so tests
  // running at the same time in different processes also need different tags.
  static int calls = 0;
  const std::string dir = testkit::fresh_dir("export-" + tag + "-" + std::to_string(++calls));
  // `args` reaches the shell as it stands, so callers put their own quotes around paths. Standard
  // output is thrown away and only standard error is kept for the caller.
  const std::string cmd = "'" + std::string(HAZBOX_EXPORT_EXE) + "' " + args + " 2> '" + dir +
                          "/stderr.txt' > /dev/null";
  const int raw = std::system(cmd.c_str());
  err = std::filesystem::exists(dir + "/stderr.txt")
            ? testkit::slurp(dir + "/stderr.txt")
            : "(no standard error file: the shell could not write " + dir + "/stderr.txt)";
  // std::system returns a wait status, not an exit code, so it has to be unpacked. -1 stands for a
  // shell that did not exit normally and cannot be mistaken for a real exit code, which is 0 to
  // 255.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(ExportWorkFiles, TheProgramExitsWith2OnABadFileOrCommandLine) {
  const std::string dir = testkit::fresh_dir("export-exit");
  // Thirty bytes hold the whole opening marker and 26 bytes of data, so the length 220 is readable
  // but the record it promises is not there.
  testkit::spit(dir + "/bad", kBins.substr(0, 30));
  std::string err;
  EXPECT_EQ(2, run_export("aux03 '" + dir + "/bad' '" + dir + "/out'", err));
  EXPECT_EQ(
      "hazbox-export: file error: " + dir +
          "/bad: broken record 1: its length 220 runs past the end of the file (not a file of "
          "records?)\n",
      err);
  EXPECT_EQ(2, run_export("aux04 x y", err));
  EXPECT_NE(std::string::npos, err.find("usage: hazbox-export aux02 FILE DIR")) << err;
  EXPECT_EQ(2, run_export("aux02 '" + dir + "/missing' '" + dir + "/out'", err));
  EXPECT_NE(std::string::npos, err.find("missing: cannot open")) << err;
}

// An aux file 02 of a run whose sources wrote no site records exports no rows, and says so.
TEST(ExportWorkFiles, AnAux02WithoutSiteRecordsSaysSo) {
  const std::string dir = testkit::fresh_dir("export-no-sites");
  testkit::spit(dir + "/run-only", kRun);
  testkit::spit(dir + "/one-site", kRun + kSite);
  std::string err;
  EXPECT_EQ(0, run_export("aux02 '" + dir + "/run-only' '" + dir + "/out'", err, "no-sites-exe"));
  EXPECT_EQ("hazbox-export: " + dir +
                "/run-only holds the run record and no site records (a run writes them after a "
                "source with iprint 2 or more): aux02.csv and aux02.geojson have no rows\n",
            err);
  // The same command on a file with one site record must leave standard error empty, which shows
  // that the notice depends on the missing rows and is not printed on every run. `err` is replaced
  // by each call, so nothing is carried over from the first.
  EXPECT_EQ(0, run_export("aux02 '" + dir + "/one-site' '" + dir + "/out'", err, "no-sites-exe"));
  EXPECT_EQ("", err);
}

// The work files of golden runs against their reviewed exports; the aux file 02 levels are
// those of the report's extreme-value lines.
TEST(ExportWorkFiles, GoldenWorkFilesMatchTheirExpectedExports) {
  for (const char* name : {"area_two", "area_split", "continued"}) {
    SCOPED_TRACE(name);
    const std::string dir = testkit::fresh_dir(std::string("workfiles-") + name);
    const std::string golden = testkit::tests_path(std::string("golden/") + name);
    // Relative names, so that the metadata line is the same wherever the tests run.
    ASSERT_EQ(
        0, std::system(("cp '" + golden + "/aux02' '" + golden + "/aux03' '" + dir + "'").c_str()));
    // The first aux02 or aux03 after the program is the kind of file, the second its relative
    // name. The && chain makes a failed cd or a failed first export give a nonzero status, so the
    // comparison below does not start on half the outputs.
    ASSERT_EQ(0, std::system(("cd '" + dir + "' && '" + HAZBOX_EXPORT_EXE +
                              "' aux02 aux02 out && '" + HAZBOX_EXPORT_EXE + "' aux03 aux03 out")
                                 .c_str()));
    const std::string want = testkit::tests_path(std::string("export/work_files/") + name);
    for (const char* file : {"aux02.csv", "aux02.geojson", "aux03.csv"}) {
      EXPECT_TRUE(testkit::SameLines(file, testkit::slurp(want + "/" + file),
                                     testkit::slurp(dir + "/out/" + file)));
    }
  }
}

// --west-positive: the GeoJSON of the golden run's aux file 02 with every longitude negated,
// the CSV as it was but for the convention its metadata line names.
TEST(ExportWorkFiles, WestPositiveNegatesTheGeojsonLongitudes) {
  const std::string dir = testkit::fresh_dir("workfiles-west");
  const std::string golden = testkit::tests_path("golden/area_two");
  ASSERT_EQ(0, std::system(("cp '" + golden + "/aux02' '" + dir + "'").c_str()));
  ASSERT_EQ(0, std::system(("cd '" + dir + "' && '" + HAZBOX_EXPORT_EXE +
                            "' aux02 --west-positive aux02 out")
                               .c_str()));
  const std::string want = testkit::tests_path("export/work_files/area_two");
  // The expected files are derived from the reviewed east-positive ones, so there is no second set
  // of copies to keep in step.
  std::string csv = testkit::slurp(want + "/aux02.csv");
  const std::size_t at = csv.find("longitude=east-positive");
  // This must stop the test when the text is absent, as replace throws on a position of npos. The
  // 23 below is the length of "longitude=east-positive".
  ASSERT_NE(std::string::npos, at);
  csv.replace(at, 23, "longitude=west-positive");
  EXPECT_TRUE(testkit::SameLines("aux02.csv", csv, testkit::slurp(dir + "/out/aux02.csv")));
  std::string geojson = testkit::slurp(want + "/aux02.geojson");
  const std::string point = "\"coordinates\": [";
  // GeoJSON puts longitude first in a pair, so a minus right after the bracket negates it alone:
  // [13.2, 41.8] becomes [-13.2, 41.8]. This needs reviewed longitudes without a minus of their
  // own. The search resumes one past the last match, so each point is changed once.
  for (std::size_t p = geojson.find(point); p != std::string::npos; p = geojson.find(point, p + 1))
    geojson.insert(p + point.size(), "-");
  EXPECT_TRUE(
      testkit::SameLines("aux02.geojson", geojson, testkit::slurp(dir + "/out/aux02.geojson")));
  std::string err;
  // Aux file 03 records hold bins and no coordinates, and the option is refused there with exit
  // status 2.
  EXPECT_EQ(2, run_export("aux03 --west-positive '" + golden + "/aux03' '" + dir + "/o3'", err));
}

// The outputs are made afresh and renamed over their names: a link planted in the folder,
// under an output's name or its temporary name, is replaced, and what it points to is left.
TEST(ExportWorkFiles, APlantedLinkIsReplacedNotWrittenThrough) {
  namespace fs = std::filesystem;
  for (const char* planted : {"aux03.csv", "aux03.csv.tmp"}) {
    SCOPED_TRACE(planted);
    const std::string dir = testkit::fresh_dir(std::string("export-link-") + planted);
    testkit::spit(dir + "/aux03", kBins);
    testkit::spit(dir + "/victim", "not to be written");
    fs::create_directory(dir + "/out");
    // A relative link is resolved from the folder that holds it, so ../victim inside out is the
    // victim file written above.
    fs::create_symlink("../victim", dir + "/out/" + planted);
    std::string err;
    ASSERT_EQ(0, run_export("aux03 '" + dir + "/aux03' '" + dir + "/out'", err, "link")) << err;
    EXPECT_EQ("not to be written", testkit::slurp(dir + "/victim"));
    EXPECT_FALSE(fs::is_symlink(dir + "/out/aux03.csv"));
    // exists follows links, and the victim is still there, so a planted link left under the
    // temporary name would be noticed as well as an ordinary leftover file.
    EXPECT_FALSE(fs::exists(dir + "/out/aux03.csv.tmp"));
    // Checks that the export did take place, since the victim would also be untouched if nothing
    // had been written.
    EXPECT_NE(std::string::npos, testkit::slurp(dir + "/out/aux03.csv").find("\n1,0.5,0.5,"));
  }
}

}  // namespace
}  // namespace hazbox

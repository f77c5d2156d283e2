// SIGKILL at 200 and more points of a long continued run, some of them while aux file 03's
// temporary file is being written: aux file 03 is always byte for byte the old file or the
// complete new one, and a later run clears the partial temporary file. The same with
// --export for the export files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "testkit.h"

namespace hazbox {
namespace {

// 701 sites (a 25 x 28 window and one line site) and `sources` area sources of 15
// quadrilaterals each, none reported (iprint -1), continuing an earlier run (isw 1).
std::string long_deck(int sources) {
  std::string d = "Long run: area sources over 701 sites\n1 0.\n0.9 2 50 475\n1.0 0 0.6 1\n";
  d += "17.5 41.0 12.5 41.0\n13.0 42.4 16.6 39.8 0.1\n1 25 1 28\n1\n1\n14.0 41.0 14.0 41.0\n";
  d += "7 8\nLONG 7.5 7.0 6.5 6.0 5.5 5.0 4.5\n";
  const double dists[] = {1, 5, 10, 20, 40, 80, 150, 300};
  char b[160];
  for (double r : dists) {
    std::snprintf(b, sizeof b, "%6.1f", r);
    d += b;
    for (double m = 7.5; m > 4.4; m -= 0.5) {
      std::snprintf(b, sizeof b, " %.6f", std::exp(-3.5 + 0.9 * m - 1.3 * std::log(r + 10.0)));
      d += b;
    }
    d += "\n";
  }
  for (int s = 0; s < sources; ++s) {
    std::snprintf(b, sizeof b, " 1    1000.0-1       0.0A%03d\n16 1 1\n", s);
    d += b;
    for (int i = 0; i < 16; ++i) {
      const double lat = 42.2 - 0.1 * i, lon = 13.2 + 0.25 * (s % 8);
      std::snprintf(b, sizeof b, "%.4f %.4f %.4f %.4f\n", lon, lat, lon + 0.9, lat);
      d += b;
    }
    d += "  80.0  30.0  10.0   3.0\n   5.0   5.5   6.0   6.5\n";
  }
  return d + "99       0.0\n";
}

std::string zero_records(int n) {
  const std::string length("\xdc\0\0\0", 4);
  std::string s;
  for (int r = 0; r < n; ++r) s += length + std::string(220, '\0') + length;
  return s;
}

// The run, with --export out when `exporting`.
pid_t start(const std::string& dir, bool exporting = false) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (!freopen("/dev/null", "w", stdout) || !freopen("stderr.txt", "w", stderr)) _exit(121);
    if (exporting) {
      execl(HAZBOX_EXE, HAZBOX_EXE, "--export", "out", "long.deck", "report.txt", "aux02", "aux03",
            static_cast<char*>(nullptr));
    } else {
      execl(HAZBOX_EXE, HAZBOX_EXE, "long.deck", "report.txt", "aux02", "aux03",
            static_cast<char*>(nullptr));
    }
    _exit(122);
  }
  return pid;
}

// Kills the run after `delay`; true when it was killed, false when it ended by itself first,
// and then `took` is how long it ran.
bool kill_after(const std::string& dir, std::chrono::microseconds delay,
                std::chrono::microseconds& took, bool exporting = false) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = start(dir, exporting);
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  int raw = 0;
  waitpid(pid, &raw, 0);
  took =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  return WIFSIGNALED(raw);
}

// Kills the run as soon as the temporary file has `bytes` or more; true when it was killed
// with the temporary file there.
bool kill_at_temp(const std::string& dir, off_t bytes, const std::string& name = "aux03",
                  bool exporting = false) {
  const std::string temp = dir + "/" + name + ".tmp";
  std::filesystem::remove(temp);  // a leftover of an earlier kill would be seen at once
  const pid_t pid = start(dir, exporting);
  struct stat st {};
  int raw = 0;
  for (;;) {
    if (stat(temp.c_str(), &st) == 0 && st.st_size >= bytes) break;
    if (waitpid(pid, &raw, WNOHANG) == pid) return false;
  }
  kill(pid, SIGKILL);
  waitpid(pid, &raw, 0);
  return WIFSIGNALED(raw) && std::filesystem::exists(temp);
}

TEST(Kill, AuxFile03IsAlwaysTheOldOrTheCompleteNewFile) {
  // One thread: the kill points are spread over the measured length of a run, which threads
  // competing with the other tests for the cores would make unsteady.
  setenv("HAZBOX_THREADS", "1", 1);
  const std::string dir = testkit::fresh_dir("kill");
  testkit::spit(dir + "/long.deck", long_deck(6));
  const std::string before = zero_records(701);
  testkit::spit(dir + "/aux03", before);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = start(dir);
  int raw = 0;
  waitpid(pid, &raw, 0);
  const auto full =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << testkit::slurp(dir + "/stderr.txt");
  const std::string after = testkit::slurp(dir + "/aux03");
  ASSERT_EQ(before.size(), after.size());
  ASSERT_NE(before, after);

  int kills = 0, temp_kills = 0;
  const auto check = [&](const char* how, int point) {
    const std::string now = testkit::slurp(dir + "/aux03");
    ASSERT_TRUE(now == before || now == after) << how << " kill point " << point;
    testkit::spit(dir + "/aux03", before);  // the next run continues the old file again
  };
  // Kill points spread over the run; a run that ends before its kill (the machine got
  // faster) sets the length of the run that the points are spread over.
  constexpr int kPoints = 220;
  auto span = full;
  for (int i = 0; kills < kPoints && i < 5 * kPoints; ++i) {
    std::chrono::microseconds took{};
    if (kill_after(dir, span * (i % kPoints) / kPoints, took)) {
      ++kills;
    } else {
      span = std::min(span, took);
    }
    check("timed", i);
  }
  // Kill points inside the writing of the temporary file, from its first bytes to its end.
  constexpr int kTempPoints = 20;
  for (int i = 0; temp_kills < kTempPoints && i < 10 * kTempPoints; ++i) {
    const off_t bytes = static_cast<off_t>(before.size()) * (i % kTempPoints) / kTempPoints;
    if (kill_at_temp(dir, bytes)) ++temp_kills;
    check("temporary-file", i);
  }
  EXPECT_EQ(kPoints, kills);
  EXPECT_EQ(kTempPoints, temp_kills);

  // A whole run after them clears what a kill left and ends with the new counts.
  testkit::spit(dir + "/aux03.tmp", "partial");
  const pid_t last = start(dir);
  waitpid(last, &raw, 0);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  EXPECT_EQ(after, testkit::slurp(dir + "/aux03"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/aux03.tmp"));
}

// The files of the export folder, temporary files apart, by name.
std::map<std::string, std::string> exports(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/out")) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(".tmp")) {
      files[name] = testkit::without_run_times(testkit::slurp(e.path().string()));
    }
  }
  return files;
}

// The same kills of a run with --export: every export file is always the old one or the
// complete new one, and none is new while aux file 03 is old.
TEST(Kill, ExportFilesAreAlwaysTheOldOrTheCompleteNewFiles) {
  setenv("HAZBOX_THREADS", "1", 1);
  const std::string dir = testkit::fresh_dir("kill-export");
  std::string deck = long_deck(6);
  deck.replace(deck.rfind("-1       0.0A005"), 2, " 0");  // the last source reported: a map
  testkit::spit(dir + "/long.deck", "Old " + deck);
  const std::string before = zero_records(701);
  testkit::spit(dir + "/aux03", before);
  ASSERT_EQ(0, std::system(("cd '" + dir + "' && " + HAZBOX_EXE +
                            " --export out long.deck report.txt aux02 aux03 2>/dev/null")
                               .c_str()));
  const auto old = exports(dir);
  testkit::spit(dir + "/long.deck", deck);
  testkit::spit(dir + "/aux03", before);
  const auto t0 = std::chrono::steady_clock::now();
  int raw = 0;
  waitpid(start(dir, true), &raw, 0);
  const auto full =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << testkit::slurp(dir + "/stderr.txt");
  const auto now = exports(dir);
  const std::string after = testkit::slurp(dir + "/aux03");
  ASSERT_EQ(7u, old.size());
  ASSERT_EQ(7u, now.size());

  int kills = 0, temp_kills = 0, mixed = 0;
  const auto check = [&](const char* how, int point) {
    SCOPED_TRACE(testing::Message() << how << " kill point " << point);
    const auto files = exports(dir);
    ASSERT_EQ(7u, files.size());
    int renewed = 0;
    for (const auto& [name, text] : files) {
      ASSERT_TRUE(text == old.at(name) || text == now.at(name)) << name;
      renewed += text == now.at(name) && text != old.at(name);
    }
    const std::string aux03 = testkit::slurp(dir + "/aux03");
    ASSERT_TRUE(aux03 == before || aux03 == after);
    if (renewed > 0) {
      ASSERT_EQ(after, aux03) << "an export renamed before aux file 03";
    }
    mixed += renewed > 0 && renewed < 6;
    testkit::spit(dir + "/aux03", before);
    for (const auto& [name, text] : old) testkit::spit(dir + "/out/" + name, text);
  };
  constexpr int kPoints = 120;
  auto span = full;
  for (int i = 0; kills < kPoints && i < 5 * kPoints; ++i) {
    std::chrono::microseconds took{};
    if (kill_after(dir, span * (i % kPoints) / kPoints, took, true)) {
      ++kills;
    } else {
      span = std::min(span, took);
    }
    check("timed", i);
  }
  // Inside the writing of sources.csv, one of the last export files, up to its last bytes.
  const auto size = static_cast<off_t>(now.at("sources.csv").size());
  constexpr int kTempPoints = 20;
  for (int i = 0; temp_kills < kTempPoints && i < 10 * kTempPoints; ++i) {
    if (kill_at_temp(dir, size * (i % kTempPoints) / kTempPoints, "out/sources.csv", true)) {
      ++temp_kills;
    }
    check("temporary-file", i);
  }
  EXPECT_EQ(kPoints, kills);
  EXPECT_EQ(kTempPoints, temp_kills);
  // The renames of the six files follow one another within microseconds; a kill between
  // them leaves each file whole, some old and some new.
  std::printf("%d of %d kills left old and new export files side by side\n", mixed,
              kills + temp_kills);
}

}  // namespace
}  // namespace hazbox

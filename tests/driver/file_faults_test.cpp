// Whole runs against faults of the four files: two names for one file (or for one file and an
// export file), writes that fail,
// aux file 03 behind a symbolic link, a deck that is a folder, standard output closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

// Put in place of aux file 03 before a run that must fail. Finding the same text afterwards shows
// that the run neither wrote to the file nor renamed a new one over it.
const char kAux03[] = "an aux file 03 of an earlier run";

// A default Ran, which spawn returns when it cannot make its pipe, has status -1. That matches
// neither the 0 nor the 2 the tests expect, so the failure shows up in the calling test.
struct Ran {
  int status = -1;  // exit status, or -signal
  std::string err;
};

// What the child gets as descriptor 1: stdout.txt in its folder, a pipe without a reader (a write
// gives EPIPE), or nothing open at all (a write gives EBADF).
enum class Out { file, closed_pipe, closed };

// hazbox in `dir` with `args`, `stdin_text` on standard input, and the file-size limit in
// bytes when `fsize` is not 0.
Ran spawn(const std::string& dir, const std::vector<std::string>& args,
          const std::string& stdin_text = "", rlim_t fsize = 0, Out out = Out::file) {
  testkit::spit(dir + "/stdin.txt", stdin_text);
  int pipe_fds[2] = {-1, -1};
  // The pipe has to exist before the fork, so that parent and child both hold its two ends.
  if (out == Out::closed_pipe && pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // The child is a copy of the test process, so it leaves by _exit: exit would run the test
    // program's exit handlers and flush its buffered output a second time. 120 and 121 tell a
    // failed chdir or execv from the statuses the tests expect.
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int in = open("stdin.txt", O_RDONLY);
    // O_TRUNC drops the messages of an earlier spawn in the same folder, so Ran::err holds those
    // of one run.
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(err, 2);
    if (out == Out::file) dup2(open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    if (out == Out::closed_pipe) {
      // A write fails with EPIPE once no process holds the read end, so the child gives up its
      // copy here and the parent its own after the fork.
      close(pipe_fds[0]);  // nobody will read
      dup2(pipe_fds[1], 1);
    }
    if (out == Out::closed) close(1);
    if (fsize != 0) {
      // The limit survives execv and holds for each file by itself, not for their sum. A write
      // past it raises SIGXFSZ, which kills by default; where that signal does not kill, the write
      // fails with EFBIG, "File too large".
      const rlimit limit{fsize, fsize};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // execv takes pointers to non-const char but leaves the strings alone, hence the casts. The
    // pointers lead into args, which lives until the program is replaced, and the list must end in
    // a null pointer.
    std::vector<char*> argv{const_cast<char*>(HAZBOX_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(HAZBOX_EXE, argv.data());
    // Reached when execv has failed, since a successful one does not return.
    _exit(121);
  }
  // The parent's copies must go too: its read end would count as a reader and keep the child's
  // writes from failing.
  if (out == Out::closed_pipe) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
  int raw = 0;
  // Waiting comes before reading stderr.txt, so the text is complete.
  waitpid(pid, &raw, 0);
  Ran r;
  // A death by signal becomes a negative number, for example -13 for SIGPIPE on Linux, and cannot
  // be taken for an exit status.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  r.err = testkit::slurp(dir + "/stderr.txt");
  return r;
}

// The fault deck, with its first line ending in "0 0." changed to "1 0." when `continued` is set.
// Both texts are 5 characters long. If the deck no longer holds the pattern, find gives npos and
// replace throws, so the test fails instead of running the wrong deck.
std::string deck_text(bool continued) {
  std::string deck = testkit::slurp(testkit::tests_path("decks/fault_mixed.deck"));
  if (continued) deck.replace(deck.find("0 0.\n"), 5, "1 0.\n");
  return deck;
}

TEST(FileFaults, TwoNamesForOneFileAreRefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* id;
    std::vector<std::string> names;  // deck, report, aux02, aux03
    bool continued;
    const char* message;
  };
  const Case cases[] = {
      {"deck_report",
       {"d", "d", "a2", "a3"},
       false,
       "file error: the input deck 'd' and the report 'd' are the same file: each of the four "
       "must be a file of its own"},
      {"deck_aux02",
       {"d", "r", "./d", "a3"},
       false,
       "file error: the input deck 'd' and aux file 02 './d' are the same file: each of the "
       "four must be a file of its own"},
      {"deck_aux03",
       {"d", "r", "a2", "sub/../d"},
       false,
       "file error: the input deck 'd' and aux file 03 'sub/../d' are the same file: each of "
       "the four must be a file of its own"},
      {"report_aux03",
       {"d", "a3", "a2", "a3"},
       true,
       "file error: the report 'a3' and aux file 03 'a3' are the same file: each of the four "
       "must be a file of its own"},
      {"aux02_aux03",
       {"d", "r", "a3", "a3"},
       false,
       "file error: aux file 02 'a3' and aux file 03 'a3' are the same file: each of the four "
       "must be a file of its own"},
      {"aux02_temp",
       {"d", "r", "a3.tmp", "a3"},
       false,
       "file error: aux file 02 'a3.tmp' and aux file 03's temporary file 'a3.tmp' are the same "
       "file: each of the four must be a file of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Both ways of giving the names must lead to the same refusal: as arguments, and typed on
    // standard input.
    for (bool prompted : {false, true}) {
      const std::string dir = testkit::fresh_dir(std::string("clash-") + c.id);
      const std::string deck = deck_text(c.continued);
      std::filesystem::create_directory(dir + "/sub");
      testkit::spit(dir + "/d", deck);
      // The cases deck_report and deck_aux03 run without an a3 in the folder. That is why the
      // check below compares a3 before and after, and not with kAux03.
      if (c.names[1] != "d" && c.names[3] != "sub/../d") testkit::spit(dir + "/a3", kAux03);
      const std::string a3_before = testkit::slurp(dir + "/a3");
      std::string typed;
      // One name to a line in the order deck, report, aux02, aux03; deck_aux02 types
      // "d\nr\n./d\na3\n".
      for (const std::string& n : c.names) typed += n + "\n";
      const Ran r = prompted ? spawn(dir, {}, typed) : spawn(dir, c.names);
      EXPECT_EQ(2, r.status);
      EXPECT_EQ(std::string(c.message) + "\n", testkit::without_deck_warnings(r.err));
      EXPECT_EQ(deck, testkit::slurp(dir + "/d"));
      EXPECT_EQ(a3_before, testkit::slurp(dir + "/a3"));
      EXPECT_FALSE(std::filesystem::exists(dir + "/r"));
    }
  }
}

// Guards the cases that call mount and mknod for a device, which an ordinary user may not do.
bool root() { return geteuid() == 0; }

// Names that are one file only once the run has made it, and export files named as one of the
// four: refused before anything is opened, whatever the case.
TEST(FileFaults, NamesThatWillBeOneFileAndExportFilesAmongTheFourAreRefused) {
  namespace fs = std::filesystem;
  struct Case {
    const char* id;
    // Runs after d and a3 have been written, so it can rename, remove or replace them.
    std::function<void(const std::string& dir)> setup;
    std::vector<std::string> args;
    // May end in %E or %O, which the loop replaces with the ending held in `exports` or `own`.
    const char* message;
    bool needs_root;
  };
  const auto none = [](const std::string&) {};
  const char* const own = "each of the four must be a file of its own";
  const char* const exports = "the export files must be files of their own";
  const Case cases[] = {
      {"deck_is_the_map",
       [](const std::string& dir) { fs::rename(dir + "/d", dir + "/map.csv"); },
       {"--export", ".", "map.csv"},
       "file error: the input deck 'map.csv' and export file './map.csv' are the same file: %E",
       false},
      {"report_is_curves",
       none,
       {"--export", "out", "d", "out/curves.csv", "a2", "a3"},
       "file error: the report 'out/curves.csv' and export file 'out/curves.csv' are the same "
       "file: %E",
       false},
      {"aux02_is_the_geojson",
       none,
       {"--export", "out", "d", "r", "out/map.geojson", "a3"},
       "file error: aux file 02 'out/map.geojson' and export file 'out/map.geojson' are the "
       "same file: %E",
       false},
      {"aux03_is_sources",
       [](const std::string& dir) {
         // Moves the old aux file 03 to the name it has in this case; its text is checked there
         // after the run.
         fs::create_directory(dir + "/out");
         fs::rename(dir + "/a3", dir + "/out/sources.csv");
       },
       {"--export", "out/", "d", "r", "a2", "out/sources.csv"},
       "file error: aux file 03 'out/sources.csv' and export file 'out/sources.csv' are the "
       "same file: %E",
       false},
      {"report_is_a_temporary_export",
       none,
       {"--export", "out", "d", "out/map.csv.tmp", "a2", "a3"},
       "file error: the report 'out/map.csv.tmp' and export file 'out/map.csv.tmp' are the same "
       "file: %E",
       false},
      {"report_is_a_block_map",
       none,
       {"--export", "out", "--all-blocks", "d", "out/map_block12.geojson", "a2", "a3"},
       "file error: the report 'out/map_block12.geojson' has the name of a map that --all-blocks "
       "writes into the export folder 'out': %E",
       false},
      {"aux03_dangling_link_to_the_report",
       [](const std::string& dir) {
         // The link points to a report that does not exist yet. Once a run made r, a3 would lead
         // to the same file.
         fs::remove(dir + "/a3");
         fs::create_symlink("r", dir + "/a3");
       },
       {"d", "r", "a2", "a3"},
       "file error: the report 'r' and aux file 03 'a3' are the same file: %O",
       false},
      {"export_dangling_link_to_the_report",
       [](const std::string& dir) {
         // A relative target counts from the link's own folder, so "../r" in out is the r beside
         // the deck.
         fs::create_directory(dir + "/out");
         fs::create_symlink("../r", dir + "/out/curves.csv");
       },
       {"--export", "out", "d", "r", "a2", "a3"},
       "file error: the report 'r' and export file 'out/curves.csv' are the same file: %E",
       false},
      {"bind_mount",
       [](const std::string& dir) {
         // After the bind mount, a and b are one folder under two paths. No symbolic link is
         // involved, so normalising the paths a/rep and b/rep does not make them equal.
         fs::create_directory(dir + "/a");
         fs::create_directory(dir + "/b");
         ASSERT_EQ(0, std::system(("mount --bind '" + dir + "/a' '" + dir + "/b'").c_str()));
       },
       {"d", "a/rep", "a2", "b/rep"},
       "file error: the report 'a/rep' and aux file 03 'b/rep' are the same file: %O",
       true},
      {"aux03_a_copy_of_the_null_device",
       [](const std::string& dir) {
         // mknod does not replace an existing file, so a3 goes first. Major 1, minor 3 is the null
         // device on Linux, here under a name other than /dev/null.
         fs::remove(dir + "/a3");
         ASSERT_EQ(0, ::mknod((dir + "/a3").c_str(), S_IFCHR | 0666, makedev(1, 3)));
       },
       {"d", "r", "a2", "a3"},
       "file error: aux file 03 'a3' is not a regular file (a device, a pipe or a socket): the "
       "normal end renames a new file over it",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.needs_root && !root()) continue;
    const std::string dir = testkit::fresh_dir(std::string("will-clash-") + c.id);
    const std::string deck = deck_text(false);
    testkit::spit(dir + "/d", deck);
    testkit::spit(dir + "/a3", kAux03);
    c.setup(dir);
    std::string message = c.message;
    // The device case has no placeholder, hence the test for npos. Otherwise the two characters
    // from '%' on are replaced: "same file: %E" becomes "same file: the export files must be files
    // of their own".
    const std::size_t at = message.find('%');
    if (at != std::string::npos) message.replace(at, 2, message[at + 1] == 'E' ? exports : own);
    const Ran r = spawn(dir, c.args);
    // Unmounted before the checks, so that the folder is not left with a busy mount inside. Only
    // the bind_mount case makes a b.
    if (fs::exists(dir + "/b")) std::system(("umount '" + dir + "/b'").c_str());
    EXPECT_EQ(2, r.status);
    // Compared without filtering out deck warnings, unlike in the other tests: a refusal here must
    // be the whole of standard error.
    EXPECT_EQ(message + "\n", r.err);
    // deck_is_the_map has renamed d to map.csv, so the deck is looked for there when d is gone.
    EXPECT_EQ(deck, testkit::slurp(dir + (fs::exists(dir + "/d") ? "/d" : "/map.csv")));
    for (const char* made : {"/r", "/a/rep", "/map.report", "/out/curves.csv.tmp"}) {
      EXPECT_FALSE(fs::exists(dir + made)) << made;
    }
    // False for a dangling link, a device or an a3 that was moved away; those cases have no old
    // text under this name.
    if (fs::is_regular_file(dir + "/a3")) {
      EXPECT_EQ(kAux03, testkit::slurp(dir + "/a3"));
    }
    if (fs::exists(dir + "/out/sources.csv")) {
      EXPECT_EQ(kAux03, testkit::slurp(dir + "/out/sources.csv"));
    }
    if (std::string(c.id) == "aux03_a_copy_of_the_null_device") {
      // A rename over a3 would have left a regular file in place of the device.
      struct stat st {};
      EXPECT_EQ(0, ::stat((dir + "/a3").c_str(), &st));
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
  }
}

// A deck of 701 sites whose report is short (iprint -1): aux file 03 is 159,828 bytes.
std::string many_sites_deck() {
  std::string deck = testkit::slurp(testkit::tests_path("decks/fault_mixed.deck"));
  // The 32 characters replaced are the whole first line, its line break and "1 2 1 3". The new
  // ranges 1 to 25 and 1 to 28 span 25 x 28 = 700, and the single extra entry agrees with the 701
  // sites named above.
  deck.replace(deck.find("13.0 42.0 14.0 40.5 0.25\n1 2 1 3"), 32,
               "13.0 42.0 14.0 40.5 0.02\n1 25 1 28\n1\n1\n13.5 41.5 13.5 41.5");
  deck.replace(deck.find("0\n7 8"), 5, "7 8");
  // Looks at the two characters that start 8 before each match and turns " 0" into "-1". The width
  // stays the same, so columns and later positions do not shift. A match must lie at least 8
  // characters into the deck, or at - 8 wraps round and compare throws.
  for (std::size_t at = 0; (at = deck.find("       0.0", at)) != std::string::npos;) {
    if (deck.compare(at - 8, 2, " 0") == 0) deck.replace(at - 8, 2, "-1");
    // Steps over the 10 characters just matched; without this, find would return the same place
    // for ever.
    at += 10;
  }
  return deck;
}

TEST(FileFaults, AFailedWriteEndsTheRunWithItsReasonAndLeavesAuxFile03) {
  struct Case {
    const char* id;
    std::vector<std::string> names;
    rlim_t fsize;
    bool many_sites;
    const char* message;
  };
  // Writes to /dev/full fail with "No space left on device"; the limits make a regular file fail
  // part way. For aux file 03 the limit of 100000 lies below its 159,828 bytes, while the report
  // has to stay under it, or the message would name the report. Hence the deck with the short
  // report.
  const Case cases[] = {
      {"report_dev_full",
       {"d", "/dev/full", "a2", "a3"},
       0,
       false,
       "file error: cannot write report '/dev/full': No space left on device"},
      {"aux02_dev_full",
       {"d", "r", "/dev/full", "a3"},
       0,
       false,
       "file error: /dev/full: cannot write: No space left on device"},
      {"report_size_limit",
       {"d", "r", "a2", "a3"},
       4096,
       false,
       "file error: cannot write report 'r': File too large"},
      {"aux03_size_limit",
       {"d", "r", "a2", "a3"},
       100000,
       true,
       "file error: a3.tmp: cannot write: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = testkit::fresh_dir(std::string("write-") + c.id);
    testkit::spit(dir + "/d", c.many_sites ? many_sites_deck() : deck_text(false));
    testkit::spit(dir + "/a3", kAux03);
    const Ran r = spawn(dir, c.names, "", c.fsize);
    // A run killed by SIGXFSZ would give a negative status here.
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(std::string(c.message) + "\n",
              testkit::without_deck_warnings(r.err));  // one ending: no 7777
    EXPECT_EQ(kAux03, testkit::slurp(dir + "/a3"));
    // The new aux file 03 is built under this name, so a failed run has to remove it as well as
    // leave a3 alone.
    EXPECT_FALSE(std::filesystem::exists(dir + "/a3.tmp"));
  }
}

// Maps each file name to its contents, so comparing two results finds changed, missing and extra
// files at once, whatever order the folder is listed in. The folder is expected to hold plain
// files, as subfolders are not entered.
std::map<std::string, std::string> folder_files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    files[e.path().filename().string()] = testkit::slurp(e.path().string());
  }
  return files;
}

// A run that fails at its end, at the report or at an export file: the export folder holds
// the old files, whole, and no temporary file.
TEST(FileFaults, ARunThatFailsAtItsEndLeavesTheOldExportWhole) {
  struct Case {
    const char* id;
    std::vector<std::string> names;
    rlim_t fsize;
    const char* message;
  };
  // The limit of 40000 must leave room for the report and stop curves.csv, since the expected
  // message names the export file.
  const Case cases[] = {
      {"report_dev_full",
       {"d", "/dev/full", "a2", "a3"},
       0,
       "file error: cannot write report '/dev/full': No space left on device"},
      {"export_size_limit",
       {"d", "r", "a2", "a3"},
       40000,
       "file error: cannot write export file 'out/curves.csv': File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string dir = testkit::fresh_dir(std::string("export-end-") + c.id);
    std::string old_deck = deck_text(false);
    // Makes the first deck differ from the second. With equal decks, an export that had been
    // overwritten could look just like the old one.
    old_deck.insert(0, "Old: ");
    testkit::spit(dir + "/d", old_deck);
    ASSERT_EQ(0, spawn(dir, {"--export", "out", "d", "r", "a2", "a3"}).status);
    const auto old = folder_files(dir + "/out");
    // Makes sure there is an old export to lose: two empty folders would also compare equal at the
    // end.
    ASSERT_EQ(7u, old.size());
    testkit::spit(dir + "/d", deck_text(false));
    // The first run ended normally and put its own aux file 03 here, so the known text is written
    // again.
    testkit::spit(dir + "/a3", kAux03);
    std::vector<std::string> args = {"--export", "out"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    const Ran r = spawn(dir, args, "", c.fsize);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(std::string(c.message) + "\n", testkit::without_deck_warnings(r.err));
    EXPECT_EQ(kAux03, testkit::slurp(dir + "/a3"));
    // A leftover temporary file would be an extra name in the map and make this false.
    EXPECT_TRUE(old == folder_files(dir + "/out"));
  }
}

TEST(FileFaults, AuxFile03BehindALinkIsReplacedAtItsTarget) {
  // A run of the same deck without a link gives the contents to expect behind the link.
  const std::string plain = testkit::fresh_dir("link-plain");
  testkit::spit(plain + "/d", deck_text(false));
  ASSERT_EQ(0, spawn(plain, {"d", "r", "a2", "a3"}).status);
  const std::string dir = testkit::fresh_dir("link");
  testkit::spit(dir + "/d", deck_text(false));
  std::filesystem::create_directory(dir + "/store");
  testkit::spit(dir + "/store/real3", kAux03);
  // The target is relative to the folder of the link, so it leads to store/real3 under dir.
  std::filesystem::create_symlink("store/real3", dir + "/a3");
  const Ran r = spawn(dir, {"d", "r", "a2", "a3"});
  EXPECT_EQ(0, r.status) << r.err;
  // Renaming the new file over a3 itself would have replaced the link with a regular file and left
  // store/real3 old.
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/a3"));
  EXPECT_EQ(testkit::slurp(plain + "/a3"), testkit::slurp(dir + "/store/real3"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/store/real3.tmp"));
}

TEST(FileFaults, ADeckThatIsAFolderOrAClosedStandardOutputIsAFileError) {
  const std::string dir = testkit::fresh_dir("folder");
  std::filesystem::create_directory(dir + "/d");
  Ran r = spawn(dir, {"d", "r", "a2", "a3"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("file error: input deck 'd' is a folder, not a file\n", r.err);

  // The deck gets another name because d is taken by the folder.
  testkit::spit(dir + "/deck", deck_text(false));
  testkit::spit(dir + "/a3", kAux03);
  r = spawn(dir, {}, "deck\nr\na2\na3\n", 0, Out::closed_pipe);
  EXPECT_EQ(2, r.status);  // not killed by SIGPIPE
  EXPECT_EQ("file error: cannot write standard output: Broken pipe\n", r.err);
  r = spawn(dir, {"--check", "deck"}, "", 0, Out::closed_pipe);  // after the deck's warnings
  EXPECT_EQ(2, r.status);
  // Only the end is compared, as the deck's warnings come first. The leading line break demands
  // that the error starts a line of its own.
  EXPECT_TRUE(r.err.ends_with("\nfile error: cannot write standard output: Broken pipe\n"))
      << r.err;
  r = spawn(dir, {}, "deck\nr\na2\na3\n", 0, Out::closed);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("file error: cannot write standard output: Bad file descriptor\n", r.err);
  // Covers all three runs with a broken standard output: none of them may have replaced aux file
  // 03.
  EXPECT_EQ(kAux03, testkit::slurp(dir + "/a3"));
}

}  // namespace
}  // namespace hazbox

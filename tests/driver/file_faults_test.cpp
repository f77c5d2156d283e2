// Whole runs against faults of the four files: two names for one file, writes that fail,
// aux file 03 behind a symbolic link, a deck that is a folder, standard output closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

const char kAux03[] = "an aux file 03 of an earlier run";

struct Ran {
  int status = -1;  // exit status, or -signal
  std::string err;
};

enum class Out { file, closed_pipe, closed };

// hazbox in `dir` with `args`, `stdin_text` on standard input, and the file-size limit in
// bytes when `fsize` is not 0.
Ran spawn(const std::string& dir, const std::vector<std::string>& args,
          const std::string& stdin_text = "", rlim_t fsize = 0, Out out = Out::file) {
  testkit::spit(dir + "/stdin.txt", stdin_text);
  int pipe_fds[2] = {-1, -1};
  if (out == Out::closed_pipe && pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    const int in = open("stdin.txt", O_RDONLY);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(err, 2);
    if (out == Out::file) dup2(open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    if (out == Out::closed_pipe) {
      close(pipe_fds[0]);  // nobody will read
      dup2(pipe_fds[1], 1);
    }
    if (out == Out::closed) close(1);
    if (fsize != 0) {
      const rlimit limit{fsize, fsize};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(HAZBOX_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(HAZBOX_EXE, argv.data());
    _exit(121);
  }
  if (out == Out::closed_pipe) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  Ran r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  r.err = testkit::slurp(dir + "/stderr.txt");
  return r;
}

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
    for (bool prompted : {false, true}) {
      const std::string dir = testkit::fresh_dir(std::string("clash-") + c.id);
      const std::string deck = deck_text(c.continued);
      std::filesystem::create_directory(dir + "/sub");
      testkit::spit(dir + "/d", deck);
      if (c.names[1] != "d" && c.names[3] != "sub/../d") testkit::spit(dir + "/a3", kAux03);
      const std::string a3_before = testkit::slurp(dir + "/a3");
      std::string typed;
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

// A deck of 701 sites whose report is short (iprint -1): aux file 03 is 159,828 bytes.
std::string many_sites_deck() {
  std::string deck = testkit::slurp(testkit::tests_path("decks/fault_mixed.deck"));
  deck.replace(deck.find("13.0 42.0 14.0 40.5 0.25\n1 2 1 3"), 32,
               "13.0 42.0 14.0 40.5 0.02\n1 25 1 28\n1\n1\n13.5 41.5 13.5 41.5");
  deck.replace(deck.find("0\n7 8"), 5, "7 8");
  for (std::size_t at = 0; (at = deck.find("       0.0", at)) != std::string::npos;) {
    if (deck.compare(at - 8, 2, " 0") == 0) deck.replace(at - 8, 2, "-1");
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
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(std::string(c.message) + "\n",
              testkit::without_deck_warnings(r.err));  // one ending: no 7777
    EXPECT_EQ(kAux03, testkit::slurp(dir + "/a3"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/a3.tmp"));
  }
}

TEST(FileFaults, AuxFile03BehindALinkIsReplacedAtItsTarget) {
  const std::string plain = testkit::fresh_dir("link-plain");
  testkit::spit(plain + "/d", deck_text(false));
  ASSERT_EQ(0, spawn(plain, {"d", "r", "a2", "a3"}).status);
  const std::string dir = testkit::fresh_dir("link");
  testkit::spit(dir + "/d", deck_text(false));
  std::filesystem::create_directory(dir + "/store");
  testkit::spit(dir + "/store/real3", kAux03);
  std::filesystem::create_symlink("store/real3", dir + "/a3");
  const Ran r = spawn(dir, {"d", "r", "a2", "a3"});
  EXPECT_EQ(0, r.status) << r.err;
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

  testkit::spit(dir + "/deck", deck_text(false));
  testkit::spit(dir + "/a3", kAux03);
  r = spawn(dir, {}, "deck\nr\na2\na3\n", 0, Out::closed_pipe);
  EXPECT_EQ(2, r.status);  // not killed by SIGPIPE
  EXPECT_EQ("file error: cannot write standard output: Broken pipe\n", r.err);
  r = spawn(dir, {"--check", "deck"}, "", 0, Out::closed_pipe);  // after the deck's warnings
  EXPECT_EQ(2, r.status);
  EXPECT_TRUE(r.err.ends_with("\nfile error: cannot write standard output: Broken pipe\n"))
      << r.err;
  r = spawn(dir, {}, "deck\nr\na2\na3\n", 0, Out::closed);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("file error: cannot write standard output: Bad file descriptor\n", r.err);
  EXPECT_EQ(kAux03, testkit::slurp(dir + "/a3"));
}

}  // namespace
}  // namespace hazbox

// The examples of the documentation, run as written. A document marks its fenced blocks by
// their info string:
//   ```text file=NAME            the block is a file: written to NAME (appended when a block
//                                before it named the same file)
//   ```sh test [status=N] [files=A,B]
//                                run with bash -e; its exit status must be N (default 0) and
//                                the files A, B must exist and not be empty afterwards
//   ```text output               what the test block just before it prints (standard output
//                                and error together): every line, in this order
// Other fenced blocks are left alone. Each document runs, block by block, in a fresh folder that
// holds a copy of examples/ and build/hazbox (the program under test), as in the source tree;
// the program's folder is also first on PATH.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

namespace fs = std::filesystem;

struct Block {
  enum class Kind { file, test, output } kind;
  int line;                        // of the opening fence
  std::string text;                // the lines between the fences, each ended by a line end
  std::string file;                // file: its name
  int status = 0;                  // test: the exit status expected
  std::vector<std::string> files;  // test: the files it must leave
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::istringstream in(s);
  for (std::string part; std::getline(in, part, sep);) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// The marked block opened by info string `info`, or false for a block the test leaves alone.
// A marked block with a word the test does not know fails, so that a typo cannot hide a check.
bool parse_info(const std::string& where, const std::string& info, Block& b) {
  const std::vector<std::string> words = split(info, ' ');
  if (words.size() < 2) return false;
  if (words[0] == "sh" && words[1] == "test") {
    b.kind = Block::Kind::test;
  } else if (words[0] == "text" && words[1] == "output" && words.size() == 2) {
    b.kind = Block::Kind::output;
    return true;
  } else if (words[0] == "text" && words[1].rfind("file=", 0) == 0 && words.size() == 2) {
    b.kind = Block::Kind::file;
    b.file = words[1].substr(5);
    return true;
  } else {
    ADD_FAILURE() << where << ": unknown block marking \"" << info << "\"";
    return false;
  }
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.rfind("status=", 0) == 0) {
      b.status = std::stoi(w.substr(7));
    } else if (w.rfind("files=", 0) == 0) {
      b.files = split(w.substr(6), ',');
    } else {
      ADD_FAILURE() << where << ": unknown word \"" << w << "\" in \"" << info << "\"";
    }
  }
  return true;
}

// Every marked block of the document, in order. Blocks whose marking is not the test's are
// skipped whatever their fence length; the fence must start the line.
std::vector<Block> marked_blocks(const std::string& name, const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::vector<Block> blocks;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.rfind("```", 0) != 0) continue;
    const std::size_t ticks = line.find_first_not_of('`');
    const std::string fence = line.substr(0, ticks == std::string::npos ? line.size() : ticks);
    const std::string info = line.substr(fence.size());
    Block b{};
    b.line = n;
    const bool marked = parse_info(name + " line " + std::to_string(n), info, b);
    bool closed = false;
    while (std::getline(in, line)) {
      ++n;
      if (line.rfind(fence, 0) == 0 && line.find_first_not_of('`') == std::string::npos) {
        closed = true;
        break;
      }
      b.text += line + "\n";
    }
    EXPECT_TRUE(closed) << name << " line " << b.line << ": the block is not closed";
    if (marked) blocks.push_back(b);
  }
  return blocks;
}

struct Ran {
  int status = -1;
  std::string output;
};

Ran run_block(const std::string& dir, const Block& b) {
  const std::string script = "block-" + std::to_string(b.line) + ".sh";
  testkit::spit(dir + "/" + script, b.text);
  const std::string bin = fs::path(HAZBOX_EXE).parent_path().string();
  const std::string command = "cd '" + dir + "' && PATH='" + bin + "':\"$PATH\" bash -e " + script +
                              " < /dev/null > " + script + ".out 2>&1";
  const int raw = std::system(command.c_str());
  Ran r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.output = testkit::slurp(dir + "/" + script + ".out");
  return r;
}

// Every line of `want` is a line of `got`, in the same order.
testing::AssertionResult ShowsLines(const std::string& want, const std::string& got) {
  std::istringstream w(want), g(got);
  std::string a, b;
  while (std::getline(w, a)) {
    bool found = false;
    while (!found && std::getline(g, b)) found = a == b;
    if (!found) {
      return testing::AssertionFailure() << "the line [" << a << "] is not in the output"
                                         << " (or not in this order):\n"
                                         << got;
    }
  }
  return testing::AssertionSuccess();
}

// Runs the marked blocks of `relative` (from the top of the source tree); returns how many test
// blocks ran.
int run_document(const std::string& relative) {
  const fs::path root = fs::path(HAZBOX_TESTS_DIR).parent_path();
  const std::string name = fs::path(relative).filename().string();
  const std::string dir = testkit::fresh_dir("docs-" + name);
  fs::copy(root / "examples", fs::path(dir) / "examples", fs::copy_options::recursive);
  fs::create_directories(fs::path(dir) / "build");
  fs::create_symlink(HAZBOX_EXE, fs::path(dir) / "build" / "hazbox");

  const std::vector<Block> blocks = marked_blocks(name, (root / relative).string());
  std::vector<std::string> written;
  int tests = 0;
  Ran last;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    const std::string where = name + " line " + std::to_string(b.line);
    if (b.kind == Block::Kind::file) {
      const bool again = std::find(written.begin(), written.end(), b.file) != written.end();
      std::ofstream out(dir + "/" + b.file, again ? std::ios::app : std::ios::trunc);
      out << b.text;
      if (!again) written.push_back(b.file);
    } else if (b.kind == Block::Kind::test) {
      ++tests;
      last = run_block(dir, b);
      EXPECT_EQ(last.status, b.status) << where << ": exit status of\n"
                                       << b.text << "output:\n"
                                       << last.output;
      for (const std::string& f : b.files) {
        std::error_code ec;
        const auto size = fs::file_size(fs::path(dir) / f, ec);
        EXPECT_TRUE(!ec && size > 0) << where << ": " << f << " was not written";
      }
    } else if (i == 0 || blocks[i - 1].kind != Block::Kind::test) {
      ADD_FAILURE() << where << ": an output block must follow a test block";
    } else {
      EXPECT_TRUE(ShowsLines(b.text, last.output))
          << where << ", output of the block at line " << blocks[i - 1].line;
    }
  }
  return tests;
}

TEST(DocExamples, DeckReferenceRunsAsWritten) {
  EXPECT_GE(run_document("docs/deck.md"), 6) << "docs/deck.md lost its test blocks";
}

// The quick start's build line is not run: the test runs on the build under test.
TEST(DocExamples, ReadmeQuickStartRunsAsWritten) {
  EXPECT_GE(run_document("README.md"), 1) << "the README's quick start lost its test block";
}

}  // namespace
}  // namespace hazbox

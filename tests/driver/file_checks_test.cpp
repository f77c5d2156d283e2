#include "file_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "stop.h"
#include "testkit.h"

namespace hazbox {
namespace {

// What check_distinct says of four names in a folder holding a file "deck", a folder "sub",
// a hard link "hard" and a symbolic link "soft" to "deck", and "a3link" to "real3"; "" when
// it lets them pass.
std::string clash(const Files& names) {
  try {
    check_distinct(names);
  } catch (const FileError& e) {
    return e.what();
  }
  return "";
}

TEST(CheckDistinct, TwoNamesForOneFileAreRefused) {
  const std::string dir = testkit::fresh_dir("distinct");
  testkit::spit(dir + "/deck", "deck");
  testkit::spit(dir + "/real3", "");
  std::filesystem::create_directory(dir + "/sub");
  std::filesystem::create_hard_link(dir + "/deck", dir + "/hard");
  std::filesystem::create_symlink("deck", dir + "/soft");
  std::filesystem::create_symlink("real3", dir + "/a3link");
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(0, chdir(dir.c_str()));
  struct Case {
    Files names;
    std::string message;
  };
  const Case cases[] = {
      {{"deck", "report", "aux02", "aux03"}, ""},
      {{"deck", "deck", "aux02", "aux03"},
       "file error: the input deck 'deck' and the report 'deck' are the same file: each of the "
       "four must be a file of its own"},
      {{"deck", "report", "./sub/../deck", "aux03"},
       "file error: the input deck 'deck' and aux file 02 './sub/../deck' are the same file: "
       "each of the four must be a file of its own"},
      {{"deck", "report", "aux02", "hard"},
       "file error: the input deck 'deck' and aux file 03 'hard' are the same file: each of the "
       "four must be a file of its own"},
      {{"soft", "report", "aux02", "aux03"}, ""},
      {{"deck", "soft", "aux02", "aux03"},
       "file error: the input deck 'deck' and the report 'soft' are the same file: each of the "
       "four must be a file of its own"},
      // Names of files that do not exist yet: by their absolute, normalised paths.
      {{"deck", "new", "sub/../new", "aux03"},
       "file error: the report 'new' and aux file 02 'sub/../new' are the same file: each of the "
       "four must be a file of its own"},
      {{"deck", dir + "/out", "aux02", "out"},
       "file error: the report '" + dir +
           "/out' and aux file 03 'out' are the same file: each of the four must be a file of its "
           "own"},
      {{"deck", "report", "aux03.tmp", "aux03"},
       "file error: aux file 02 'aux03.tmp' and aux file 03's temporary file 'aux03.tmp' are "
       "the same file: each of the four must be a file of its own"},
      // A link's temporary file lies next to its target.
      {{"deck", "real3.tmp", "aux02", "a3link"},
       "file error: the report 'real3.tmp' and aux file 03's temporary file '" + dir +
           "/real3.tmp' are the same file: each of the four must be a file of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.report + " " + c.names.aux02 + " " + c.names.aux03);
    EXPECT_EQ(c.message, clash(c.names));
  }
  ASSERT_EQ(0, chdir(cwd.c_str()));
}

}  // namespace
}  // namespace hazbox

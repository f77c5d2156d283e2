// The report file's memory of its last words, which a stop names as its reason.
#include "report_file.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hazbox {
namespace {

TEST(ReportFile, LastWordsAreTheFirstLineWithLettersOfTheLastWriteWithLetters) {
  std::ostringstream out;
  ReportFile rep;
  rep.attach(out);
  EXPECT_EQ("", rep.last_words());
  rep.write("(/' probable input error',' lower right'/' must be on opposite sides')");
  EXPECT_EQ("probable input error lower right", rep.last_words());
  // A dump: its numbers after the text line leave the text line as the reason.
  rep.write("(' ***** error in subroutine inside. source no.',I3)", std::int32_t{3});
  rep.write("(10X,2F12.6)", 1.5f, -2.0f);
  EXPECT_EQ("***** error in subroutine inside. source no.  3", rep.last_words());
  rep.line("\f  Title of the deck   ");
  EXPECT_EQ("Title of the deck", rep.last_words());
}

}  // namespace
}  // namespace hazbox

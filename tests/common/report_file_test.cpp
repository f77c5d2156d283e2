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

// Lines handed over together remember their words as line() of each would: the last line
// holding a letter, wherever in the line it stands; lines of numbers only leave them alone.
TEST(ReportFile, LinesTogetherRememberWordsAsOneByOne) {
  std::ostringstream out;
  ReportFile rep;
  rep.attach(out);
  rep.line(" first words");
  const std::string numbers = "    0.05  0.00123  99999.9 -1.5****\n 12345678.123456789\n";
  rep.lines(numbers);
  EXPECT_EQ("first words", rep.last_words());
  rep.lines(" 1.0 NaN 2.0\n 3.0\n");
  EXPECT_EQ("1.0 NaN 2.0", rep.last_words());
  rep.lines(" 12345678901234567 Inf \n 1.5 x\n 2.5\n");
  EXPECT_EQ("1.5 x", rep.last_words());
  rep.lines(" 12345678 12345678 12345678 @[`{|}~ \n");  // the bit of letters, but none
  EXPECT_EQ("1.5 x", rep.last_words());
  EXPECT_EQ(" first words\n" + numbers +
                " 1.0 NaN 2.0\n 3.0\n 12345678901234567 Inf \n 1.5 x\n 2.5\n"
                " 12345678 12345678 12345678 @[`{|}~ \n",
            out.str());
}

}  // namespace
}  // namespace hazbox

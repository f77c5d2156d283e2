// The report file's memory of its last words, which a stop names as its reason.
#include "report_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testkit.h"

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
  const std::string late = std::string(70, '1') + " z";  // past the first 64 bytes
  rep.lines(late + "\n");
  EXPECT_EQ(late, rep.last_words());
  EXPECT_EQ(" first words\n" + numbers +
                " 1.0 NaN 2.0\n 3.0\n 12345678901234567 Inf \n 1.5 x\n 2.5\n"
                " 12345678 12345678 12345678 @[`{|}~ \n" +
                late + "\n",
            out.str());
}

// A report file gets every line in order however its lines come, one by one, in blocks and
// in blocks longer than what it holds back; close writes out the rest too.
TEST(ReportFile, FileGetsEveryLineInOrder) {
  const std::string dir = testkit::fresh_dir("report_file_order");
  for (const bool checked : {true, false}) {
    const std::string path = dir + (checked ? "/finished.r" : "/closed.r");
    std::string want;
    {
      ReportFile rep;
      rep.open(path);
      for (int n = 0; n < 3000; ++n) {
        const std::string line = " line " + std::to_string(n);
        std::string block;
        for (int k = 0; k < (n % 700 == 0 ? 40000 : n % 7 == 0 ? 200 : n % 3); ++k)
          block += " 1.5 " + line + "\n";
        if (n % 2 == 0) {
          rep.line(line);
          want += line + "\n";
        }
        rep.lines(block);
        want += block;
        rep.write("(' n=',I5)", std::int32_t{n});
        want += " n=" +
                std::string(n < 10     ? 4
                            : n < 100  ? 3
                            : n < 1000 ? 2
                                       : 1,
                            ' ') +
                std::to_string(n) + "\n";
      }
      if (checked) {
        rep.finish();
      } else {
        rep.close();
      }
    }
    EXPECT_EQ(want.size(), testkit::slurp(path).size());
    EXPECT_TRUE(want == testkit::slurp(path)) << path;
  }
}

}  // namespace
}  // namespace hazbox

/*
 * Checks how deck records are read, both in free format and in fixed columns, by comparing values
 * and complete error messages with tables of cases. The free-format tests go through one helper
 * that turns a read into a single string, either the joined values or the error text, so one
 * comparison serves for success and failure. The helper also looks at the stream afterwards, which
 * shows how many lines a read has used up. The fixed-format test keeps one deck over several
 * reads, because its line numbers depend on what was read before.
 */
#include "deck_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "stop.h"

namespace hazbox {
namespace {

// Reads `text` with one free-format read of the kinds in `types` (R real, I integer,
// C text of 8) and returns the values joined by ";", or the error message.
std::string read_free(const std::string& text, const std::string& types, std::string* next) {
  std::istringstream in(text);
  Deck deck;
  deck.attach(in);
  std::string got;
  try {
    // The read is started inside the try block, so an error on any value, or at the end of the
    // deck, replaces the values collected so far.
    FreeRead r = deck.free("test record");
    for (char t : types) {
      if (!got.empty()) got += ";";
      if (t == 'R') got += shown(r.real("x"));
      if (t == 'I') got += std::to_string(r.integer("n"));
      // The bars make the padding visible: a text shorter than 8 characters comes back filled with
      // blanks.
      if (t == 'C') got += "|" + r.text("name", 8) + "|";
    }
  } catch (const InputError& e) {
    return e.what();
  }
  if (next != nullptr) {
    // The next line is taken from the stream beneath the deck, so it shows where the read stopped.
    // This works as long as the deck reads no further ahead than the line it needs.
    std::string line;
    *next = std::getline(in, line) ? line : "<eof>";
  }
  return got;
}

TEST(FreeRead, ValuesAsTheRuntimeReadsThem) {
  // Rows of the runtime's list-directed vectors whose notation the deck reader shares.
  struct Case {
    const char* text;
    const char* types;
    const char* want;
    const char* next;
  };
  // A read takes as many lines as its values need and drops the rest of the last one: with three
  // values, "1 2", "3 4 5", "NEXT" gives 1;2;3, loses 4 and 5, and leaves NEXT. An exponent may
  // lack its letter, so 1.5+2 is 150. 16777217 is 2^24 + 1, which a float cannot hold; it becomes
  // 16777216 and is shown with seven digits as 1.677722e+07.
  const Case cases[] = {
      {"1 2 3", "RRR", "1;2;3", "<eof>"},
      {"1,2,3", "RRR", "1;2;3", "<eof>"},
      {"  1 ,  2 ,3   ", "RRR", "1;2;3", "<eof>"},
      {"1\t2\t 3", "RRR", "1;2;3", "<eof>"},
      {"1 2\n3 4 5\nNEXT", "RRR", "1;2;3", "NEXT"},
      {"1 2 3 junk\nNEXT", "RRR", "1;2;3", "NEXT"},
      {"1\n\n\n2\n3\nNEXT", "RRR", "1;2;3", "NEXT"},
      {"1 2,\n3\nNEXT", "RRR", "1;2;3", "NEXT"},
      {"1 2 3\n4 5 6", "I", "1", "4 5 6"},
      {"5 5. .5 1e2 1E2", "RRRRR", "5;5;0.5;100;100", "<eof>"},
      {"1.5D0 1.5d0 +2 -0.5 -.5e-1", "RRRRR", "1.5;1.5;2;-0.5;-0.05", "<eof>"},
      {"1.5e+2 1.5E-2 -0 007", "RRRR", "150;0.015;-0;7", "<eof>"},
      {"1.5+2 1.5q2 1+2", "RRR", "150;150;100", "<eof>"},
      {"0.1 3.4028235e38 16777217", "RRR", "0.1;3.402823e+38;1.677722e+07", "<eof>"},
      {"7 -8 +9", "III", "7;-8;9", "<eof>"},
      {"007 -0", "II", "7;0", "<eof>"},
      {"2147483647", "I", "2147483647", "<eof>"},
      {"-2147483648", "I", "-2147483648", "<eof>"},
      {"0.01 3 1 50", "RIII", "0.01;3;1;50", "<eof>"},
      {"'it''s' \"q w\"", "CC", "|it's    |;|q w     |", "<eof>"},
      {"plain word,x", "CCC", "|plain   |;|word    |;|x       |", "<eof>"},
      {"'a,b' c", "CC", "|a,b     |;|c       |", "<eof>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string next;
    EXPECT_EQ(c.want, read_free(c.text, c.types, &next));
    EXPECT_EQ(c.next, next);
  }
}

TEST(FreeRead, RejectsWhatIsNotPlainlyANumber) {
  // The runtime reads nulls, repeat counts, slashes, NaN and overflow without complaint; in a
  // deck they are typing errors, so they stop the run with the line and the value.
  struct Case {
    const char* text;
    const char* types;
    const char* message;
  };
  // Several cases sit just past a limit: 1e39 exceeds the largest float, about 3.4e38, and
  // 2147483648 is one more than the largest 32-bit integer. In "1E 2" the blank ends the token, so
  // the message shows "1E" alone. "3.0" is refused as an integer even though its value is whole.
  const Case cases[] = {
      {"12x", "R",
       "input error: deck line 1: expected a number for x (test record), found \"12x\""},
      {"1.2.3", "R",
       "input error: deck line 1: expected a number for x (test record), found \"1.2.3\""},
      {"1E 2", "R",
       "input error: deck line 1: expected a number for x (test record), found \"1E\""},
      {"- 5", "R", "input error: deck line 1: expected a number for x (test record), found \"-\""},
      {"3*1.5", "R",
       "input error: deck line 1: expected a number for x (test record), found \"3*1.5\""},
      {"1 / 9", "RR",
       "input error: deck line 1: expected a number for x (test record), found \"/\""},
      {"NaN", "R",
       "input error: deck line 1: expected a number for x (test record), found \"NaN\""},
      {"1e39", "R",
       "input error: deck line 1: expected a number for x (test record), found \"1e39\""},
      {"1,,3", "RRR",
       "input error: deck line 1: expected a value for x (test record), found an empty value "
       "between commas"},
      {"3.0", "I",
       "input error: deck line 1: expected an integer for n (test record), found \"3.0\""},
      {"2147483648", "I",
       "input error: deck line 1: expected an integer for n (test record), found \"2147483648\""},
      {"'abc", "C",
       "input error: deck line 1: expected a closing quote for name (test record), found \"'abc\""},
      {"abcdefghijk", "C",
       "input error: deck line 1: expected a text of at most 8 characters for name (test "
       "record), found \"abcdefghijk\""},
      {"1 2", "RRR", "input error: end of deck after line 1: expected x (test record)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No pointer for the next line is passed, since after an error the helper returns before it
    // would look at the stream.
    EXPECT_EQ(c.message, read_free(c.text, c.types, nullptr));
  }
}

TEST(FreeRead, EmptyValuesLongTokensAndRecordsOverSeveralLines) {
  // A leading comma is an empty first value (not skipped, which would shift the rest); the
  // comma ending a line and one starting the next enclose an empty value too. Messages show
  // a token escaped and cut, and a read that went on past its first line names both lines.
  struct Case {
    const char* text;
    const char* types;
    const char* message;
  };
  // Longer than the 40 characters a message shows. The dots that mark the cut stand outside the
  // closing quote, so they cannot be taken for part of the token.
  const std::string long_token(50, '7');
  const std::string long_message =
      "input error: deck line 1: expected an integer for n (test record), found \"" +
      std::string(40, '7') + "\"...";
  // One case succeeds: in "1,\n2" the comma at the line end is followed by a value, so nothing is
  // empty between them, and the third column holds the values instead of a message. In the escape
  // case the quote and the backslash appear as \x22 and \x5C, like the unprintable bytes. The
  // cases keep plain pointers, so the two long strings must be declared before them and outlive
  // the loop.
  const Case cases[] = {
      {",1 2", "RR",
       "input error: deck line 1: expected a value for x (test record), found an empty value "
       "between commas"},
      {" , 1", "R",
       "input error: deck line 1: expected a value for x (test record), found an empty value "
       "between commas"},
      {"1,\n,2", "RR",
       "input error: deck line 2 (in the record that begins at line 1): expected a value for x "
       "(test record), found an empty value between commas"},
      {"1,\n2", "RR", "1;2"},
      {"1 2\n3x", "RRR",
       "input error: deck line 2 (in the record that begins at line 1): expected a number for x "
       "(test record), found \"3x\""},
      {"1 2", "RRR", "input error: end of deck after line 1: expected x (test record)"},
      {"1\n2", "RRR",
       "input error: end of deck after line 2 (in the record that begins at line 1): expected x "
       "(test record)"},
      {"1\x01\xff\"\\", "R",
       "input error: deck line 1: expected a number for x (test record), found "
       "\"1\\x01\\xFF\\x22\\x5C\""},
      {long_token.c_str(), "I", long_message.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.message, read_free(c.text, c.types, nullptr));
  }
}

TEST(Deck, FixedRecordErrorsNameTheLine) {
  std::istringstream in("first\n98\t1000.0\n");
  Deck deck;
  deck.attach(in);
  deck.record("the first line");
  std::int32_t icode = 0;
  float yrnoc = 0;
  const Target targets[] = {icode, yrnoc};
  try {
    // I2 takes "98", and the ten columns of F10.0 then begin with the tab, which makes the read
    // fail.
    deck.read_fixed("(I2,F10.0)", "a source header", targets);
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    // Just the start is compared, up to the name of the record; the wording of the reason after it
    // is left open.
    EXPECT_EQ(0, std::string(e.what()).rfind("input error: deck line 2: a source header: ", 0))
        << e.what();
  }
  try {
    // The failed read has used up its line: the next record meets the end of the deck, and the
    // message still counts two lines.
    deck.record("a source header");
    ADD_FAILURE() << "no error";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string("input error: end of deck after line 2: expected a source header"),
              e.what());
  }
}

}  // namespace
}  // namespace hazbox

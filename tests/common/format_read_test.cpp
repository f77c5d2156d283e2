// The fixed-column reader against the runtime's own READs, and the choices and faults of ours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "format.h"
#include "testkit.h"

namespace hazbox {
namespace {

// Empty pieces are kept, and so is the rest after the last separator: an empty string gives one
// empty piece. The separator may be several characters long, as for a row's records, which are
// parted by a backslash and an n.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + sep.size()) {
    out.push_back(s.substr(from, at - from));
  }
  out.push_back(s.substr(from));
  return out;
}

std::string unbar(const std::string& s) {
  // EXPECT_TRUE notes a failure but goes on, so the return has its own length check: on a shorter
  // string size() - 2 would wrap round.
  EXPECT_TRUE(s.size() >= 2 && s.front() == '|' && s.back() == '|') << s;
  return s.size() >= 2 ? s.substr(1, s.size() - 2) : s;
}

// The records of a file, handed out one by one; *taken counts them.
NextRecord records(std::vector<std::string> lines, int* taken = nullptr) {
  // The closure owns the lines and its place in them, hence mutable; *taken has to outlive it. At
  // the end it returns false and leaves out as it was.
  return [lines = std::move(lines), taken, k = std::size_t{0}](std::string& out) mutable {
    if (k == lines.size()) return false;
    out = lines[k++];
    if (taken) ++*taken;
    return true;
  };
}

// Variables of the kinds in a vector row's type list ("I,R,C4", "R12").
struct Vars {
  std::deque<float> reals;  // a deque keeps the targets' addresses
  std::deque<std::int32_t> ints;
  std::deque<std::string> texts;
  std::vector<Target> targets;
  std::vector<char> kinds;

  explicit Vars(const std::string& types) {
    for (const std::string& t : split(types, ",")) {
      const int n = t.size() > 1 ? std::stoi(t.substr(1)) : 1;
      if (t[0] == 'C') {
        texts.push_back("?");  // a READ must replace all of it
        targets.emplace_back(texts.back(), static_cast<std::size_t>(n));
        kinds.push_back('C');
        continue;
      }
      for (int k = 0; k < n; ++k) {
        if (t[0] == 'R') {
          reals.push_back(-777.0f);
          targets.emplace_back(reals.back());
        } else {
          ints.push_back(-777);
          targets.emplace_back(ints.back());
        }
        kinds.push_back(t[0]);
      }
    }
  }
};

bool same_real(float want, float got) {
  // NaN equals nothing, itself included, and -0 equals 0, so both need a test of their own; the
  // sign of a NaN does not count.
  if (std::isnan(want)) return std::isnan(got);
  return want == got && std::signbit(want) == std::signbit(got);
}

// What our message says for the runtime's error text.
std::string our_words(const std::string& detail) {
  if (detail == "Bad value during floating point read") return "is not a number";
  if (detail == "Bad value during integer read") return "is not an integer";
  if (detail == "Value overflowed during integer read") return "does not fit an integer";
  ADD_FAILURE() << "unknown error in the vectors: " << detail;
  return detail;
}

TEST(FormatRead, InputVectors) {
  const std::string file = testkit::slurp(testkit::tests_path("data/fortran-io/input-vectors.tsv"));
  ASSERT_FALSE(file.empty());
  std::istringstream in(file);
  int rows = 0;
  bool lenient = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# ", 0) == 0) {
      // Those corners are typos in a deck; LenientCornersAreRejected covers them.
      lenient = line.find("lenient corners") != std::string::npos;
      continue;
    }
    if (line.rfind("fixed\t", 0) != 0 || lenient) continue;  // list mode is the deck's reader
    const std::vector<std::string> col = split(line, "\t");
    // Reader kind, format, type list, barred input and result, then the error text where there is
    // one.
    ASSERT_GE(col.size(), 5u) << line;
    const std::string& format = col[1];
    std::string input = unbar(col[3]);
    // Columns are parted by tabs, so a tab inside the input is spelt as a backslash and a t, and
    // is put back only after the split.
    for (std::size_t at; (at = input.find("\\t")) != std::string::npos;) input.replace(at, 2, "\t");
    const std::string& result = col[4];
    SCOPED_TRACE("(" + format + ") reading |" + col[3] + "| into " + col[2] + ", want " + result);

    Vars vars(col[2]);
    const auto read = [&] {
      // The formats in the file lack the outer parentheses, which Layout demands. A backslash and
      // an n in the input end a record.
      format_read(Layout("(" + format + ")"), records(split(input, "\\n")), vars.targets);
    };
    if (result == "ERROR") {
      try {
        read();
        ADD_FAILURE() << "no error";
      } catch (const FieldError& e) {
        // Only the words for the kind of fault are looked for here; MessagesNameTheField checks
        // the field and columns around them.
        EXPECT_NE(std::string(e.what()).find(our_words(col.size() > 5 ? col[5] : "")),
                  std::string::npos)
            << e.what();
      }
    } else {
      ASSERT_NO_THROW(read());
      const std::vector<std::string> want = split(result, ";");
      ASSERT_EQ(want.size(), vars.kinds.size());
      // Values of one kind lie in their own deque, so each kind has its own counter: for "I,R,I"
      // the third value is ints[1].
      std::size_t r = 0, i = 0, t = 0;
      for (std::size_t k = 0; k < want.size(); ++k) {
        switch (vars.kinds[k]) {
          case 'R': {
            const float w = std::strtof(want[k].c_str(), nullptr);
            const float got = vars.reals[r++];
            EXPECT_TRUE(same_real(w, got)) << "value " << k + 1 << ": got " << got;
            break;
          }
          case 'I':
            EXPECT_EQ(vars.ints[i++], std::stol(want[k])) << "value " << k + 1;
            break;
          default:
            EXPECT_EQ(vars.texts[t++], unbar(want[k])) << "value " << k + 1;
        }
      }
    }
    ++rows;
  }
  // A file with no usable rows would otherwise pass without a single check.
  EXPECT_GT(rows, 0);
}

// The runtime reads these as 0 (or 1.5): ours refuses them.
TEST(FormatRead, LenientCornersAreRejected) {
  struct Case {
    const char* layout;
    const char* record;
  };
  const Case cases[] = {
      {"(F10.2)", "."},          {"(F10.2)", "-"},    {"(F10.2)", "+"},    {"(F10.2)", "E5"},
      {"(F10.2)", "  1.5E+   "}, {"(F10.2)", " - ."}, {"(F6.2)", " 1.5-"}, {"(I2)", "+"},
      {"(I5)", "  -  "},
  };
  for (const Case& c : cases) {
    float x = -777.0f;
    std::int32_t n = -777;
    // The target has to fit the descriptor: a mismatch throws std::logic_error, as
    // LayoutAndTargetsMustAgree shows, and the FieldError expected here would not come.
    const Target t = c.layout[1] == 'I' ? Target(n) : Target(x);
    EXPECT_THROW(format_read(Layout(c.layout), records({c.record}), {&t, 1}), FieldError)
        << c.layout << " |" << c.record << "|";
  }
}

TEST(FormatRead, MessagesNameTheField) {
  struct Case {
    const char* layout;
    const char* record;
    const char* want;
  };
  // In the first case I2 takes columns 1-2 and F10.0 columns 3-12, which leaves "1." for columns
  // 13-14. A short record does not shorten the columns named (1-10 for the four characters of "
  // 1x"), but a comma does: F6.1 would span 4-9 and ends at 7, before the comma in column 8. X
  // does not count as a field, so I1 after 3X is field 1.
  const Case cases[] = {
      {"(I2,F10.0,I2)", "98    1000.01.", R"(field 3 (I2, columns 13-14) is not an integer: "1.")"},
      {"(F10.2)", "  1x", R"(field 1 (F10.2, columns 1-10) is not a number: "  1x")"},
      {"(I1,I10)", "12147483648",
       R"(field 2 (I10, columns 2-11) does not fit an integer: )"
       R"("2147483648")"},
      {"(I25)", "-9999999999999999999999999",
       R"(field 1 (I25, columns 1-25) does not fit an integer: "-999999999999999999999999")"},
      {"(3X,I1)", "   x", R"(field 1 (I1, column 4) is not an integer: "x")"},
      // A comma ends the field: the columns are those read.
      {"(F3.0,F6.1)", "1.0 .5x,9", R"(field 2 (F6.1, columns 4-7) is not a number: " .5x")"},
  };
  for (const Case& c : cases) {
    float x[2];
    std::int32_t n[3];
    std::vector<Target> t;
    int reals = 0, ints = 0;
    for (const char* p = c.layout; *p; ++p) {
      if (*p == 'F') t.emplace_back(x[reals++]);
      if (*p == 'I') t.emplace_back(n[ints++]);
    }
    try {
      format_read(Layout(c.layout), records({c.record}), t);
      ADD_FAILURE() << c.layout << " |" << c.record << "|: no error";
    } catch (const FieldError& e) {
      EXPECT_STREQ(e.what(), c.want);
    }
  }
}

TEST(FormatRead, RecordsAndColumns) {
  float x = 0, y = 0;
  std::int32_t i = 0, j = 0;
  std::string s;
  int taken = 0;

  // "/" and each pass take the next record; what follows the fields is not read.
  format_read(Layout("(I2/2X,F4.1)"), records({" 1 junk", "xx 2.5", "9"}, &taken),
              std::vector<Target>{i, x});
  EXPECT_EQ(i, 1);
  // The point in " 2.5" overrules the one decimal of F4.1.
  EXPECT_EQ(x, 2.5f);
  EXPECT_EQ(taken, 2);

  // Tn moves back, and E reads as F does.
  format_read(Layout("(2X,I2,T1,A2,T6,E3.1)"), records({"ab12 345"}),
              std::vector<Target>{j, {s, 2}, y});
  EXPECT_EQ(j, 12);
  EXPECT_EQ(s, "ab");
  // "345" has no point, so E3.1 takes its last digit as the decimal.
  EXPECT_EQ(y, 34.5f);

  // A READ with no variables still takes its record.
  taken = 0;
  format_read(Layout("(I5)"), records({"x", "y"}, &taken), {});
  EXPECT_EQ(taken, 1);

  // A CR before the line end is no part of the record.
  format_read(Layout("(A)"), records({"ab\r"}), std::vector<Target>{{s, 4}});
  EXPECT_EQ(s, "ab  ");
  format_read(Layout("(F4.1)"), records({"  12\r"}), std::vector<Target>{x});
  EXPECT_EQ(x, 1.2f);
}

TEST(FormatRead, EndOfFile) {
  float x = 0;
  const std::vector<Target> two{x, x};
  const auto eof = [](const char* layout, std::vector<std::string> lines, auto targets) {
    try {
      format_read(Layout(layout), records(std::move(lines)), targets);
      ADD_FAILURE() << layout << ": no error";
    } catch (const FieldError& e) {
      EXPECT_STREQ(e.what(), "end of file") << layout;
    }
  };
  eof("(F5.1)", {}, std::span<const Target>(two).first(1));
  eof("(F5.1)", {"1"}, std::span<const Target>(two));             // reversion
  eof("(F5.1,/,F5.1)", {"1"}, std::span<const Target>(two));      // "/"
  // The only value has been read by then, yet the slash still asks for a record.
  eof("(F5.1,/)", {"1"}, std::span<const Target>(two).first(1));  // a final "/"
}

TEST(FormatRead, LayoutAndTargetsMustAgree) {
  float x = 0;
  std::int32_t n = 0;
  std::string s;
  // The record could be read in each of the first four cases, so the fault can only come from the
  // pairing of descriptor and target.
  EXPECT_THROW(format_read(Layout("(I5)"), records({"1"}), std::vector<Target>{x}),
               std::logic_error);
  EXPECT_THROW(format_read(Layout("(F5.1)"), records({"1"}), std::vector<Target>{n}),
               std::logic_error);
  EXPECT_THROW(format_read(Layout("(A4)"), records({"1"}), std::vector<Target>{n}),
               std::logic_error);
  EXPECT_THROW(format_read(Layout("(I5)"), records({"1"}), std::vector<Target>{{s, 4}}),
               std::logic_error);
  // Quoted text is for writing; a READ refuses it even when the target suits the field.
  EXPECT_THROW(format_read(Layout("('x',I5)"), records({"1"}), std::vector<Target>{n}),
               std::logic_error);
}

}  // namespace
}  // namespace hazbox

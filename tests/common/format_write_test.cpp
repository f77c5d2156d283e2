// The formatted writer against the runtime's own output: one value per descriptor, the worked
// reversion examples, and the items and faults those do not reach.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fixed_field.h"
#include "format.h"
#include "testkit.h"

namespace hazbox {
namespace {

// getline yields nothing for an empty string and drops an empty last piece, so a row whose last
// column is empty comes out one short and fails the column count.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

// "|text|" -> "text"
std::string unbar(const std::string& s) {
  EXPECT_TRUE(s.size() >= 2 && s.front() == '|' && s.back() == '|') << s;
  return s.size() >= 2 ? s.substr(1, s.size() - 2) : s;
}

std::string shown(const std::vector<std::string>& records) {
  std::string s;
  for (const std::string& r : records) s += "\n    |" + r + "|";
  return s;
}

std::vector<std::string> write(const std::string& layout, const std::vector<Value>& values) {
  return format_write(Layout(layout), values);
}

TEST(FormatWrite, OutputVectors) {
  const std::string file =
      testkit::slurp(testkit::tests_path("data/fortran-io/output-vectors.tsv"));
  ASSERT_FALSE(file.empty());
  std::istringstream in(file);
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("descriptor\t", 0) == 0) continue;
    const std::vector<std::string> col = split(line, '\t');
    // Descriptor, value as text, barred record, and the bits of a REAL in hexadecimal.
    ASSERT_EQ(col.size(), 4u) << line;
    const std::string& desc = col[0];
    // Declared outside the switch so that the characters behind the string_view last until the
    // write.
    std::string text;
    std::vector<Value> v;
    switch (desc[0]) {
      case 'F':
      case 'E':
        // REALs come from their bits and not from the decimal text, so no second rounding can
        // change the value: 3f800000 is exactly 1.0.
        v.emplace_back(
            std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(col[3], nullptr, 16))));
        break;
      case 'I':
        v.emplace_back(static_cast<std::int32_t>(std::stol(col[1])));
        break;
      default:
        text = unbar(col[1]);
        v.emplace_back(std::string_view(text));
    }
    const std::string want = unbar(col[2]);
    const std::vector<std::string> got = write("(" + desc + ")", v);
    EXPECT_EQ(got, std::vector<std::string>{want})
        << "(" << desc << ") of " << col[1] << "\n  want: |" << want << "|\n  got:" << shown(got);
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

// The worked examples: "### `layout`", then "N values:" and the records in a ``` block.
struct Example {
  std::string layout;
  int count = 0;
  std::vector<std::string> records;
};

// A small state machine over the lines: the latest heading and count are kept, and an opening
// fence starts an example with both. One layout can thus have several blocks, each with its own
// count.
std::vector<Example> reversion_examples() {
  std::istringstream in(
      testkit::slurp(testkit::tests_path("data/fortran-io/reversion-examples.md")));
  std::vector<Example> out;
  std::string layout;
  int count = 0;
  bool block = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("### `", 0) == 0 && line.back() == '`') {
      // The heading mark with its backquote is 5 characters and the closing backquote 1: for the
      // layout (I5) the line has 10, and the 4 from position 5 on are the layout.
      layout = line.substr(5, line.size() - 6);
    } else if (line == "```") {
      if (!block) out.push_back(Example{layout, count, {}});
      block = !block;
    } else if (block) {
      out.back().records.push_back(unbar(line));
    } else if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
               line.back() == ':') {
      count = std::stoi(line);  // "12 values:"
    }
  }
  return out;
}

// The examples write REALs when the layout has an F field, else INTEGERs.
bool writes_reals(const std::string& layout) {
  // The quote character that opened the current text, or 0 outside one: an F inside a text is no
  // field. A doubled quote, as in 'it''s', closes and reopens at once, which gives the right
  // answer without a special case.
  char quote = 0;
  for (char c : layout) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == 'F') {
      return true;
    }
  }
  return false;
}

TEST(FormatWrite, ReversionExamples) {
  const std::vector<Example> examples = reversion_examples();
  ASSERT_FALSE(examples.empty());
  for (const Example& ex : examples) {
    std::vector<Value> v;
    for (int i = 1; i <= ex.count; ++i) {
      if (writes_reals(ex.layout)) {
        v.emplace_back(0.1f * static_cast<float>(i));  // REAL x = 0.1*i
      } else {
        v.emplace_back(static_cast<std::int32_t>(i));
      }
    }
    const std::vector<std::string> got = format_write(Layout::get(ex.layout), v);
    EXPECT_EQ(got, ex.records) << ex.layout << " with " << ex.count
                               << " values\n  want:" << shown(ex.records)
                               << "\n  got:" << shown(got);
  }
}

std::vector<Value> ints(int n) {
  std::vector<Value> v;
  for (int i = 1; i <= n; ++i) v.emplace_back(static_cast<std::int32_t>(i));
  return v;
}

TEST(FormatWrite, Items) {
  struct Case {
    std::string layout;
    std::vector<Value> values;
    std::vector<std::string> want;
  };
  const std::string caption = " for exposure times (years) ";
  const std::string exposures = "(\"" + caption + "\",10I5/5X,10I5/)";
  const std::string line1 = caption + "    1    2    3    4    5    6    7    8    9   10";
  const std::string line2 = "        11   12";
  const std::string line2full = "        11   12   13   14   15   16   17   18   19   20";
  // Output stops at the first field that finds no value. So 10 values with exposures end in an
  // empty record: the slash has opened it, and the pending 5X adds no blanks. With 20 values the
  // last slash is reached as well. Texts before the stopping field are still written, unless a
  // colon comes first. In the case with "<" and 5 values, two rounds of the group use 4; reversion
  // then restarts at that group and not at 1X, so the second record begins with "<" in column 1.
  const Case cases[] = {
      {R"((" a ""box"" b"))", {}, {" a \"box\" b"}},
      {R"(('it''s',"'",'"'))", {}, {"it's'\""}},
      {R"(("a",3X))", {}, {"a"}},
      {R"(("a",3X,"b"))", {}, {"a   b"}},
      {R"(("x",/))", {}, {"x", ""}},
      {R"((/,"y"))", {}, {"", "y"}},
      {R"(("a"2/"b"))", {}, {"a", "", "b"}},
      {R"(("a",T10,"b",T3,"c"))", {}, {"a c      b"}},
      {"()", {}, {""}},
      {"(I5)", {}, {""}},
      {"( 1x , i3 , f5.1 , a )", {Value(7), Value(2.5f), Value("z")}, {"   7  2.5z"}},
      {"(A4,I3,E10.3)", {Value("ab"), Value(-5), Value(-1.5f)}, {"  ab -5-0.150E+01"}},
      {"(I2,:,\"x\")", ints(2), {" 1x", " 2"}},
      {"(2(I2,:,\",\"))", ints(3), {" 1, 2,", " 3"}},
      {"(1X,2(\"<\",2(I1),\">\"))", ints(5), {" <12><34>", "<5"}},
      {exposures, ints(3), {caption + "    1    2    3"}},
      {exposures, ints(10), {line1, ""}},
      {exposures, ints(12), {line1, line2}},
      {exposures, ints(20), {line1, line2full, ""}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = write(c.layout, c.values);
    EXPECT_EQ(got, c.want) << c.layout << " with " << c.values.size()
                           << " values\n  want:" << shown(c.want) << "\n  got:" << shown(got);
  }
}

TEST(FormatWrite, ValueOfTheWrongKindIsAFault) {
  const std::vector<Value> one_int{Value(1)};
  const std::vector<Value> one_real{Value(1.0f)};
  const std::vector<Value> one_text{Value("x")};
  // A value is not converted to suit the descriptor, not even an integer to a REAL.
  EXPECT_THROW(write("(F5.2)", one_int), std::logic_error);
  EXPECT_THROW(write("(E10.3)", one_text), std::logic_error);
  EXPECT_THROW(write("(I5)", one_real), std::logic_error);
  EXPECT_THROW(write("(A)", one_int), std::logic_error);
  // The check is per value, also after reversion.
  EXPECT_THROW(write("(I3)", {Value(1), Value(2.0f)}), std::logic_error);
}

TEST(FormatWrite, ValuesWithNoFieldLeftAreAFault) {
  EXPECT_THROW(write("(\"abc\")", ints(1)), std::logic_error);
  // Reversion goes to ("x"), which takes no value: it must not loop for ever.
  EXPECT_THROW(write("(I2,(\"x\"))", ints(2)), std::logic_error);
}

TEST(Layout, MalformedLayoutsAreFaults) {
  // Covers missing or surplus parentheses, widths and decimals that are absent, zero or too large,
  // repeat counts of zero or where none may stand, stray commas and descriptors not supported. Two
  // fields need a comma between them, even when one is a quoted text.
  const char* bad[] = {
      "",        "I5",    "(I5",       "I5)",      "(I5))",   "(I5)x", "((I5)",
      "(F5)",    "(F5.)", "(F.2)",     "(F0.0)",   "(E10.0)", "(I)",   "(I0)",
      "(X)",     "(0X)",  "(0I5)",     "(3)",      "(2'x')",  "(2:)",  "('abc)",
      "(I5,)",   "(,I5)", "(I5,,I5)",  "(I5 I5)",  "(I5'x')", "(())",  "(Q5)",
      "(G10.3)", "(L2)",  "(1P,F5.2)", "(I99999)", "(T0)",    "(3T5)",
  };
  for (const char* text : bad) {
    // The braces matter: Layout(text) as a statement would declare a variable named text instead
    // of parsing the string.
    EXPECT_THROW(Layout{text}, std::logic_error) << text;
  }
}

TEST(Layout, GetParsesOnceAndCachesOnlyGoodLayouts) {
  const std::string text = "(1X,I3)";
  const Layout& first = Layout::get(text);
  // A separate string object with the same characters has to find the same Layout, so the key is
  // the content and not the address.
  EXPECT_EQ(&first, &Layout::get(std::string("(1X,I3)")));
  EXPECT_EQ(first.text(), text);
  EXPECT_THROW(Layout::get("(I3"), std::logic_error);
  // The second try has to throw again: a failed parse may leave nothing behind for get to return.
  EXPECT_THROW(Layout::get("(I3"), std::logic_error);
}

// Fw.d is written without printf where |x| 10^d is exact in a double: the digits must be
// printf's own for every float, ties (x 10^d exactly half-way) included, across magnitudes
// and decimals, with the point, the sign of -0 and the dropped leading zero as before.
TEST(FormatWrite, FixedWithoutPrintfHasPrintfsDigits) {
  std::uint32_t state = 12345u;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  std::vector<float> xs = {0.0f,   -0.0f,   0.5f,     -0.5f,   2.5f,    0.125f,
                           0.375f, 1.0e-7f, 99999.9f, 1.0e15f, 3.0e16f, -1.5e-3f};
  // The mask keeps sign and mantissa; the biased exponent runs from 97 to 176, thus -30 to 49, and
  // stays clear of 255, so no NaN or Infinity turns up.
  for (int n = 0; n < 200000; ++n) {
    // Exponents from about 2^-30 to 2^50, random mantissas and signs.
    const std::uint32_t bits = (next() & 0x807fffffu) | ((97u + next() % 80u) << 23);
    xs.push_back(std::bit_cast<float>(bits));
  }
  for (std::size_t n = 0; n < xs.size(); ++n) {
    const float x = xs[n];
    const int d = static_cast<int>(n % 13);
    char want[80];
    // The # flag keeps the point when d is 0, as Fw.0 writes it: 3 gives "3.". The conversion to
    // double is exact, so printf rounds the float's true value.
    std::snprintf(want, sizeof want, "%#.*f", d, static_cast<double>(x));
    std::string w(want);
    // The width is the length of printf's text, so the field is just filled: 0.5 with 2 decimals
    // is "0.50" under F4.2, with its leading zero and no padding.
    const std::string layout = "(F" + std::to_string(w.size()) + "." + std::to_string(d) + ")";
    const Value v(x);
    const std::vector<std::string> got = format_write(Layout::get(layout), {&v, 1});
    ASSERT_EQ(1u, got.size());
    ASSERT_EQ(w, got[0]) << "x=" << x << " d=" << d;
  }
}
// A field placed in its columns (the report's table rows, and a write's field at the end of
// its record) is what a write puts over text already in the record, its other way: digits,
// the dropped zero, asterisks, NaN and Infinity, in narrow and wide fields.
TEST(FormatWrite, FieldPlacedInItsColumnsIsTheFieldWrittenOverText) {
  std::vector<float> xs = {0.0f,
                           -0.0f,
                           99999.9f,
                           1.0e6f,
                           -0.04f,
                           0.5f,
                           123456.7f,
                           -1.0e-9f,
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  std::uint32_t state = 99u;
  for (int n = 0; n < 20000; ++n) {
    state = state * 1664525u + 1013904223u;
    // Biased exponents 100 to 149 give magnitudes from 2^-27 to just under 2^23.
    xs.push_back(std::bit_cast<float>((state & 0x807fffffu) | ((100u + state % 50u) << 23)));
  }
  const int fields[][2] = {{8, 4}, {8, 2}, {9, 5}, {8, 1},  {12, 4}, {12, 2},
                           {3, 1}, {4, 0}, {7, 3}, {16, 5}, {17, 6}, {24, 12}};
  std::string out, form;
  for (const float x : xs) {
    for (const auto& f : fields) {
      const Value v(x);
      // A mark past the field, then back to column 1 for the field itself.
      const std::string layout = "(T" + std::to_string(f[0] + 1) + ",'|',T1,F" +
                                 std::to_string(f[0]) + "." + std::to_string(f[1]) + ")";
      // A column that place_f left alone would still hold its question mark and fail the
      // comparison.
      out.assign(static_cast<std::size_t>(f[0]), '?');
      place_f(out.data(), x, f[0], f[1], form);
      // For F8.4 the layout is (T9,'|',T1,F8.4): the mark makes the record nine long first, so the
      // field is written over columns that exist.
      ASSERT_EQ(format_write(Layout::get(layout), {&v, 1})[0], out + "|") << "x=" << x << layout;
    }
  }
}

// The table's fields with their width and decimals fixed when compiled write what place_f
// writes: around the rounding to W - 1 digits (asterisks past it), ties, signs, NaN, infinity,
// the smallest and largest floats.
template <std::int32_t W, std::int32_t D>
void expect_fixed_field_as_place_f(const std::vector<float>& xs) {
  std::string want(W, '?'), got(W, '?'), form;
  for (const float x : xs) {
    place_f(want.data(), x, W, D, form);
    place_f<W, D>(got.data(), x, form);
    ASSERT_EQ(want, got) << "x=" << x << " F" << W << "." << D;
  }
}

TEST(FormatWrite, FixedFieldsKnownWhenCompiledAreThoseOfPlaceF) {
  std::vector<float> xs = {0.0f,
                           -0.0f,
                           0.25f,  // ties at one decimal: 2.5 and 7.5 tenths
                           0.75f,
                           5.0e-6f,
                           99999.9f,
                           -1.5f,
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  // Floats on both sides of where each field's digits reach its width.
  for (const float edge : {999.999995f, 999999.95f, 99999.9995f, 9999999.95f, 9.9999995f, 999.5f}) {
    float x = edge;
    for (int k = 0; k < 40; ++k) x = std::nextafter(x, 0.0f);
    for (int k = 0; k < 80; ++k, x = std::nextafter(x, 2.0f * edge)) xs.push_back(x);
  }
  std::uint32_t state = 2027u;
  for (int n = 0; n < 100000; ++n) {
    state = state * 1664525u + 1013904223u;
    xs.push_back(std::bit_cast<float>((state & 0x807fffffu) | ((100u + state % 40u) << 23)));
  }
  expect_fixed_field_as_place_f<9, 5>(xs);
  expect_fixed_field_as_place_f<8, 1>(xs);
  expect_fixed_field_as_place_f<8, 3>(xs);
  expect_fixed_field_as_place_f<8, 6>(xs);
  expect_fixed_field_as_place_f<12, 4>(xs);
  expect_fixed_field_as_place_f<16, 12>(xs);
}

// A write kept as text gives what the write of its layout gives, call after call: reals that
// change or not (NaN, -0, asterisks, signs), integers that change the text anew, and a layout
// repeated in a group and over records.
TEST(FormatWrite, KeptWriteGivesTheWritesRecords) {
  std::uint32_t state = 7u;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  const float specials[] = {0.0f,
                            -0.0f,
                            1.0e9f,
                            -123.456f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
  const auto real = [&](float was) {
    const std::uint32_t r = next() % 8;
    if (r < 3) return was;  // the same as the last call
    if (r == 3) return specials[next() % 6];
    return std::bit_cast<float>((next() & 0x807fffffu) | ((110u + next() % 30u) << 23));
  };
  struct Case {
    const char* layout;
    std::string kinds;  // r: a real, i: an integer
  };
  const Case cases[] = {
      {"(' site at long ',F8.3,', lat ',F8.3)", "rr"},
      {"('   total yearly events ',F10.5,12X,'   total yearly events ',F10.5//"
       "10X,'zero attenuation variability',18X,'variability in atten, sigma=',F4.2)",
       "rrr"},
      {"(F10.3,' ext prob =',F7.3,' for ',I5,' years',19X,F7.3,' for ',I4,' years')", "rriri"},
      {"('   ratio',I5,' yr',F6.3,' extreme value to',I5,' yr val   =',F7.2,7X,F7.2)", "irirr"},
      {"(2('    g.m.   occ/yr    exc/yr  r(events) r(yrs) '))", ""},
      {"(1X,2(F6.2,I3),' end')", "ririririri"},  // three records, the last cut short
  };
  for (const Case& c : cases) {
    KeptWrite kept(c.layout);
    std::vector<Value> values;
    for (const char k : c.kinds) values.push_back(k == 'r' ? Value(0.5f) : Value(std::int32_t{1}));
    for (int call = 0; call < 3000; ++call) {
      for (Value& v : values) {
        if (v.kind() == Value::Kind::real) {
          v = real(v.real());
        } else if (next() % 50 == 0) {
          v = static_cast<std::int32_t>(next() % 200000) - 100000;
        }
      }
      std::string want;
      format_write(Layout::get(c.layout), values, want);
      ASSERT_EQ(want, kept.records(values)) << c.layout << " call " << call;
    }
  }
  EXPECT_THROW(KeptWrite("(T5,F6.2)"), std::logic_error);
  EXPECT_THROW(KeptWrite("(A,F6.2)"), std::logic_error);
  EXPECT_THROW(KeptWrite("(E10.3)"), std::logic_error);
}

}  // namespace
}  // namespace hazbox

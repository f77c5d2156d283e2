/*
 * Checks CSV and JSON quoting against tables of literal inputs and expected texts, and reads each
 * CSV field back through csv_unquoted.
 */
#include "quoting.h"

#include <gtest/gtest.h>

namespace hazbox {
namespace {

TEST(Quoting, CsvFieldsQuotedOnlyWhenTheyWouldSplitTheLine) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"ARE1", "ARE1"},
      {"", ""},
      {"A,\"B\"", "\"A,\"\"B\"\"\""},
      {"\"RE1", "\"\"\"RE1\""},  // a quote alone is quoted too
      {"a\nb", "\"a\nb\""},
      {"a\rb", "\"a\rb\""},
      {"a b;c", "a b;c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, csv_field(c.text));
    EXPECT_EQ(c.text, csv_unquoted(csv_field(c.text)));  // read back as written
  }
  // csv_quoted adds the quotes regardless of content, while csv_field leaves both of these texts
  // bare.
  EXPECT_EQ("\"\"", csv_quoted(""));
  EXPECT_EQ("\"ARE1\"", csv_quoted("ARE1"));
}

TEST(Quoting, JsonStringsEscapeQuotesBackslashesAndControlBytes) {
  struct Case {
    // Held as std::string with a given length because a C string would end the five-byte case
    // after "nul".
    std::string text;
    const char* want;
  };
  const Case cases[] = {
      {"w001", "\"w001\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\decks", "\"C:\\\\decks\""},
      {"a\nb\tc", "\"a\\u000Ab\\u0009c\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001F\\u007F\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // UTF-8 passes as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, json_quoted(c.text));
  }
}

}  // namespace
}  // namespace hazbox

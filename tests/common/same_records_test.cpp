// The work-file comparison of the golden tests must point at the record that differs.
#include <gtest/gtest.h>

#include <string>

#include "testkit.h"

namespace hazbox {
namespace {

// Wraps data in its length, four bytes low byte first, before and after, so a record takes size +
// 8 bytes. "abcd" and "efgh" fill 12 each, which puts record 2 at byte 12, record 3 at 24 and the
// end at 34.
std::string frame(const std::string& data) {
  std::string n(4, '\0');
  for (int k = 0; k < 4; ++k) n[k] = static_cast<char>(data.size() >> (8 * k) & 0xff);
  return n + data + n;
}

TEST(SameRecords, NamesTheFirstDifferingRecordAndItsByte) {
  const std::string want = frame("abcd") + frame("efgh") + frame("ij");
  struct Case {
    std::string got;
    const char* message;  // empty: the same
  };
  // Data bytes count from 0: "efXh" differs from "efgh" at byte 2, 'g' (0x67) against 'X' (0x58).
  // The cut file keeps 12 bytes of record 1, then a length and "ef", so byte 2 is its end.
  const Case cases[] = {
      {want, ""},
      {frame("abcd") + frame("efXh") + frame("ij"),
       "aux03 record 2 (at byte 12 of the file), data byte 2: want 0x67, got 0x58"},
      {frame("abcd") + frame("efgh"), "aux03: want a record 3 at byte 24 of the file, got none"},
      {want + frame("k"), "aux03: want no record 4 at byte 34 of the file, got one"},
      {frame("abcd") + frame("efghi") + frame("ij"),
       "aux03 record 2 (at byte 12 of the file), its leading length: want 0x04, got 0x05"},
      {frame("abcd") + frame("efgh").substr(0, 6),  // a file cut inside a record
       "aux03 record 2 (at byte 12 of the file), data byte 2: want 0x67, got <end>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const testing::AssertionResult r = testkit::SameRecords("aux03", want, c.got);
    EXPECT_EQ(c.message[0] == '\0', static_cast<bool>(r));
    if (!r) {
      EXPECT_EQ(c.message, std::string(r.message()));
    }
  }
}

}  // namespace
}  // namespace hazbox

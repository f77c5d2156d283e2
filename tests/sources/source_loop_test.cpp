#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace hazbox {
namespace {

using namespace testing_sources;

TEST(BeginSource, EchoesTheHeaderAfterAnEmptyLine) {
  Harness h(header_line(1, 100.0f, 2, "ARE1") + "\n");
  Source src;
  ASSERT_TRUE(begin_source(h.deck, h.rep, src));
  EXPECT_EQ("\nyrnoc=   100. iprint= 2 for area ARE1\n", h.report());
  EXPECT_EQ(0, src.ifault);
  EXPECT_EQ(100.0f, src.header.yrnoc);
}

TEST(BeginSource, EndRulesAndTheSwitchToFaults) {
  struct Case {
    const char* what;
    int ifault_before, icode;
    float yrnoc;
    bool goes_on;
    int ifault_after;
  };
  const Case cases[] = {
      {"area mode, end record", 0, 99, 0.0f, false, 0},
      {"area mode, 99 with years is the first fault", 0, 99, 50.0f, true, 1},
      {"area mode, ordinary source", 0, 1, 1.0f, true, 0},
      {"area mode, smoothed source", 0, 98, 1.0f, true, 0},
      {"fault mode, 99 ends whatever its yrnoc", 1, 99, 50.0f, false, 1},
      {"fault mode, 99 with yrnoc 0 ends", 1, 99, 0.0f, false, 1},
      {"fault mode, 98 is an ordinary fault", 1, 98, 1.0f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(header_line(c.icode, c.yrnoc, 0, "SRC1") + "\n");
    Source src;
    src.ifault = c.ifault_before;
    EXPECT_EQ(c.goes_on, begin_source(h.deck, h.rep, src));
    EXPECT_EQ(c.ifault_after, src.ifault);
    EXPECT_EQ(c.goes_on, !h.report().empty());
  }
}

TEST(BeginSource, YrnocZeroOnASourceIsAnInputError) {
  for (int ifault : {0, 1}) {
    Harness h("\n" + header_line(1, 0.0f, 0, "AREA") + "\n");
    h.deck.record("the line before");
    Source src;
    src.ifault = ifault;
    EXPECT_EQ(
        "input error: deck line 2: source AREA: yrnoc is 0 but this header does not end "
        "the deck",
        input_error([&] { begin_source(h.deck, h.rep, src); }));
  }
}

TEST(BeginSource, TheDeckMustEndWithTheEndRecord) {
  Harness h("");
  Source src;
  EXPECT_NE("", input_error([&] { begin_source(h.deck, h.rep, src); }));
}

}  // namespace
}  // namespace hazbox

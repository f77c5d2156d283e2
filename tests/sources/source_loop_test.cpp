/*
 * Tests the loop that walks through the sources of a deck. The first tests call begin_source alone
 * and check when it goes on, ends or throws, which depends on the header and on the ifault mode
 * held in Source. The last test runs the whole cycle, begin_source, read_source and build_tables,
 * with one Source kept for all passes, since the fault mode and the rupture parameters must carry
 * over from one source to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
  // The same code 99 has three outcomes. In area mode it ends the deck when yrnoc is 0, and
  // otherwise starts the faults and sets ifault to 1. In fault mode it ends the deck whatever
  // yrnoc is.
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
    // An end record must leave the report empty, without even the blank line that precedes a
    // source.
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

// Running out of lines is an error and not a quiet end, so a deck cut short cannot pass for a
// complete one. Any InputError text satisfies the check.
TEST(BeginSource, TheDeckMustEndWithTheEndRecord) {
  Harness h("");
  Source src;
  EXPECT_NE("", input_error([&] { begin_source(h.deck, h.rep, src); }));
}

}  // namespace
}  // namespace hazbox

namespace hazbox {
namespace {

using namespace testing_sources;

TEST(SourceLoop, AreaThenFaultsToTheEndRecord) {
  // The four headers cover the mode change: 98 is a smoothed area, 99 with yrnoc 1 is the first
  // fault, code 1 is then a further fault, and the last 99 ends the deck in spite of its yrnoc of
  // 5.
  const std::string deck = header_line(98, 10.0f, 0, "ARE1") + "\n" +
                           "2 1 1\n30.0 0.0 31.0 0.0\n30.0 1.0 31.0 1.0\n"
                           "   5.0   1.0\n   5.0   5.5\n" +
                           header_line(99, 1.0f, 0, "FLT1", 0.0f, 0.0f, 0.0f, 5.0f) + "\n" +
                           "2 1 1\n30.0 0.0\n30.5 0.0\n"
                           "   0.1  0.05\n   5.0   5.5\n" +
                           header_line(1, 1.0f, 0, "FLT2") + "\n" +
                           "3 1 1\n30.0 0.0 30.5 0.0 30.5 0.5\n"
                           "   0.1\n   5.0\n" +
                           header_line(99, 5.0f, 0, "END ") + "\n";
  Harness h(deck);
  Atten at;
  at.jent = 2;
  at.mdis = 2;
  // Magnitudes run from the largest down, and acc holds logarithms indexed by distance, then
  // magnitude.
  at.amag(1) = 7.0f;
  at.amag(2) = 5.0f;
  at.dist(1) = 1.0f;
  at.dist(2) = 100.0f;
  for (std::int32_t k = 1; k <= 2; ++k) {
    at.acc(1, k) = std::log(0.5f);
    at.acc(2, k) = std::log(0.01f);
  }
  Boxlev bl;
  Nbox nb;
  // The box levels must be set up before the loop, as build_tables reads them for every source.
  BOX(1.0f, 0.5f, bl, nb);
  const Roteqr frame = identity_frame();
  // Declared outside the loop on purpose: a new Source per pass would be back in area mode, and
  // the final 99 with yrnoc 5 would be taken for a fault.
  Source src;
  std::vector<std::string> names;
  while (begin_source(h.deck, h.rep, src)) {
    names.push_back(src.header.aname);
    read_source(h.deck, h.rep, scale_record(), frame, src);
    build_tables(h.rep, at, bl, nb, src);
  }
  EXPECT_EQ((std::vector<std::string>{"ARE1", "FLT1", "FLT2"}), names);
  EXPECT_EQ(1, src.ifault);
  // One newline per deck line, so this shows that the end record was read and no line was left
  // over.
  EXPECT_EQ(static_cast<std::int32_t>(std::count(deck.begin(), deck.end(), '\n')), h.deck.line());
  // The geometry is that of FLT2 alone, with its three points; the two points of FLT1 have been
  // replaced.
  EXPECT_EQ(1, src.faults.nflt);
  EXPECT_EQ(3, src.faults.npt(1));
  EXPECT_EQ(5, src.breaks.nbrk);  // the defaults of FLT1, kept

  // The report in order, each line by its start.
  std::vector<std::string> starts;
  const std::string text = h.report();
  // Cuts the report at each newline and keeps at most 14 characters, enough to tell the lines
  // apart without pinning their numbers. Text after the last newline would be dropped.
  for (std::size_t b = 0, e; (e = text.find('\n', b)) != std::string::npos; b = e + 1) {
    starts.push_back(text.substr(b, std::min<std::size_t>(e - b, 14)));
  }
  // Two lines appear only once: "before normal" for ARE1, whose yrnoc is not 1, and "fault
  // rupture" for FLT1, because FLT2 keeps its parameters and prints none.
  const std::vector<std::string> want = {
      "",
      "yrnoc=    10. ",
      " smooth for ea",
      "     30.000   ",
      "     30.000   ",
      " nr of levels ",
      " ARE1 beta= -3",
      " before normal",
      " occurrences= ",
      " earthquake ra",
      " occurrences= ",
      "  magnitudes= ",
      " ARE1 area=   ",
      "",
      "yrnoc=     1. ",
      " Distance betw",
      " fault  1 of  ",
      "      30.00   ",
      " nr of levels ",
      " FLT1 beta= -1",
      " earthquake ra",
      " occurrences= ",
      "  magnitudes= ",
      " fault rupture",
      "",
      "yrnoc=     1. ",
      " Distance betw",
      " fault  1 of  ",
      "      30.00   ",
      " nr of levels ",
      " FLT2 beta= -2",
      " earthquake ra",
      " occurrences= ",
      "  magnitudes= ",
  };
  EXPECT_EQ(want, starts) << text;
}

}  // namespace
}  // namespace hazbox

/*
 * Reads the first three deck records (title, run mode and exposure data), echoes them to the
 * report and derives the logarithms of the probability. Each function takes the next record of the
 * deck, so they must be called in the order they stand in here.
 */
#include <cmath>

#include "deck.h"
#include "stop.h"

namespace hazbox {

void read_title(Deck& deck, ReportFile& rep, Head& head) {
  head.title = deck.record("the title line").substr(0, 80);
  // The title is exactly 80 characters from here on: a title of 4 gets 76 blanks.
  head.title.resize(80, ' ');
  rep.line("\f" + head.title);  // a new page starts with the title
}

void read_run_mode(Deck& deck, ReportFile& rep, Head& head) {
  FreeRead r = deck.free("run-mode record: isw, sigmax");
  head.isw = r.integer("isw");
  head.sigmax = r.real("sigmax");
  if (head.isw == 0) rep.write("(' isw=0: new run--no previous results included')");
  if (head.isw == 1) rep.write("(' isw=1: run continuation; add to previous results')");
}

void read_exposure(Deck& deck, ReportFile& rep, Extprb& extprb, Exptim& exptim) {
  FreeRead r = deck.free("exposure record: prob, nexp, exposure times");
  extprb.prob = r.real("prob");
  exptim.nexp = r.integer("nexp");
  // Checked before the loop, which uses nexp as the index limit of iexp.
  if (exptim.nexp < 1 || exptim.nexp > kExposures) {
    deck.fail("nexp = " + std::to_string(exptim.nexp) +
              ": between 1 and 20 exposure times expected");
  }
  const std::int32_t line = deck.line();
  for (std::int32_t j = 1; j <= exptim.nexp; ++j) {
    const Deck::Counted c(deck,
                          "exposure time " + std::to_string(j) + " of the " +
                              std::to_string(exptim.nexp) +
                              " that nexp = " + std::to_string(exptim.nexp) + " at deck line " +
                              std::to_string(line) + " asks for",
                          line);
    exptim.iexp(j) = r.integer("exposure time " + std::to_string(j));
  }
  if (extprb.prob >= 1.0f) {
    rep.write("(' prob =',F8.3,' must be decimal less than one')", extprb.prob);
    stop(5555);
  }
  // Catches 0, negative values and NaN. Together with the test above it leaves 0 < prob < 1, where
  // both logarithms below exist: prob = 1 would give aprob = 0.
  if (!(extprb.prob > 0.0f)) {
    deck.fail("prob = " + shown(extprb.prob) + ": a probability above 0 expected");
  }
  rep.write("(' extreme probability ',F6.3)", extprb.prob);
  rep.write("('   for exposure times (years) ',10I5/5X,10I5/)", exptim.iexp.first(exptim.nexp));
  // For prob = 0.9, aprob is 0.1054 and alprob is -2.250.
  extprb.aprob = -std::log(extprb.prob);
  extprb.alprob = std::log(extprb.aprob);
  for (std::int32_t j = 1; j <= exptim.nexp; ++j) {
    exptim.texp(j) = static_cast<float>(exptim.iexp(j));
  }
}

}  // namespace hazbox

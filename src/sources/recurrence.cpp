#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "sources.h"
#include "stop.h"

namespace hazbox {

namespace {

// The first n values of a 12F6.2 record.
template <std::int32_t N>
void read_levels(Deck& deck, const SourceHeader& h, const char* what, Vec<float, N>& v,
                 std::int32_t n) {
  std::vector<Target> targets;
  for (std::int32_t i = 1; i <= n; ++i) targets.emplace_back(v(i));
  deck.read_fixed("(12F6.2)", what, targets);
  for (std::int32_t i = 1; i <= n; ++i) {
    if (!std::isfinite(v(i))) {
      deck.fail(source_label(h) + ": " + what + ": value " + std::to_string(i) +
                " is not a finite number");
    }
  }
}

void write_occurrences(ReportFile& rep, const Recur& rc) {
  rep.write("(' occurrences=',12F10.6)", rc.occ.first(rc.nlev));
}

void write_magnitudes(ReportFile& rep, const Recur& rc) {
  rep.write("('  magnitudes=',12F10.2)", rc.xmag.first(rc.nlev));
}

}  // namespace

void read_recurrence(Deck& deck, ReportFile& rep, const SourceHeader& h, std::int32_t isplit,
                     Recur& rc) {
  read_levels(deck, h, "occurrence record", rc.occ, 12);
  for (std::int32_t i = 1; i <= 12; ++i) {
    if (rc.occ(i) < 0.0f) {
      deck.fail(source_label(h) + ": occurrence " + std::to_string(i) + " = " + shown(rc.occ(i)) +
                ": a yearly count cannot be negative");
    }
  }
  // Zeros before the last nonzero occurrence stay levels.
  rc.nlev = 12;
  while (rc.nlev > 0 && rc.occ(rc.nlev) == 0.0f) rc.nlev -= 1;
  if (rc.nlev == 0) {
    rep.write("(' apparent input err for no of occurrences at each level')");
    stop(7777);
  }
  rep.write("(' nr of levels of seismicity = ',I2)", rc.nlev);
  const std::int32_t line = deck.line();
  {
    const Deck::Counted c(deck,
                          "the magnitude record, with the magnitudes of the " +
                              std::to_string(rc.nlev) + " levels that the occurrence record " +
                              "at deck line " + std::to_string(line) + " asks for",
                          line + 1);
    read_levels(deck, h, "magnitude record", rc.xmag, rc.nlev);
    // A header in its place: its kind and yrnoc give a first magnitude without a point (" 1"
    // or "99" in columns 1-6), which a magnitude record has not; a note after the magnitudes
    // may hold letters where a header holds its name.
    const std::string& text = deck.last_text();
    if (looks_like_header(text) && text.substr(0, 6).find('.') == std::string::npos) {
      deck.fail_counted(source_label(h) + ": the magnitude record is missing");
    }
  }

  if (rc.nlev != 1 && rc.xmag(2) <= rc.xmag(1)) {
    for (std::int32_t i = 1; i <= rc.nlev / 2; ++i) {
      const std::int32_t o = rc.nlev + 1 - i;
      std::swap(rc.xmag(i), rc.xmag(o));
      std::swap(rc.occ(i), rc.occ(o));
    }
  }

  if (rc.nlev == 1) {
    rc.beta = -2.0f;
    rc.xmag(2) = rc.xmag(1) + 0.6f;
  } else {
    // beta, and later the level width, come from levels 1 and 2 alone.
    if (!(rc.occ(1) > 0.0f && rc.occ(2) > 0.0f)) {
      deck.fail(source_label(h) + ": levels 1 and 2 need positive occurrences for beta (" +
                shown(rc.occ(1)) + ", " + shown(rc.occ(2)) + ")");
    }
    if (rc.xmag(1) == rc.xmag(2)) {
      deck.fail(source_label(h) + ": levels 1 and 2 have the same magnitude " + shown(rc.xmag(1)) +
                ", so beta has no value");
    }
    rc.beta = std::log(rc.occ(2) / rc.occ(1)) / std::fabs(rc.xmag(1) - rc.xmag(2));
  }
  // Each level spans the magnitudes up to the next one: they must rise from level to level.
  for (std::int32_t i = 2; i <= rc.nlev; ++i) {
    if (!(rc.xmag(i) > rc.xmag(i - 1))) {
      deck.fail(source_label(h) +
                ": magnitude record: the magnitudes of the levels must rise "
                "(or all fall) from level to level; " +
                shown(rc.xmag(i - 1)) + " is followed by " + shown(rc.xmag(i)));
    }
  }
  rep.write("(1X,A4,' beta=',F8.4)", h.aname, rc.beta);

  if (h.yrnoc != 1.0f) {
    rep.write("(' before normalizing to rate/year')");
    write_occurrences(rep, rc);
    for (std::int32_t i = 1; i <= rc.nlev; ++i) rc.occ(i) = rc.occ(i) / h.yrnoc;
  }
  rep.write("(' earthquake rate / year')");
  write_occurrences(rep, rc);
  write_magnitudes(rep, rc);

  rc.tot1 = 0.0f;
  for (std::int32_t i = 1; i <= rc.nlev; ++i) rc.tot1 = rc.tot1 + rc.occ(i);

  if (isplit != 1) return;
  // Every half-level gets 1/r of the one below it: an exponential decay from level 1 alone.
  const float half = (rc.xmag(2) - rc.xmag(1)) / 2.0f;
  const float r = std::exp(std::fabs(rc.beta) * half);
  rc.occ(1) = rc.occ(1) * r / (1.0f + r);
  rc.tot2 = rc.occ(1);
  rc.nlev = 2 * rc.nlev;
  rc.xmag(1) = rc.xmag(1) - half / 2.0f;
  for (std::int32_t i = 2; i <= rc.nlev; ++i) {
    rc.xmag(i) = rc.xmag(i - 1) + half;
    rc.occ(i) = rc.occ(i - 1) / r;
    rc.tot2 = rc.tot2 + rc.occ(i);
  }
  rep.write("(' total eqs=',2E12.5)", rc.tot1, rc.tot2);
  write_occurrences(rep, rc);
  write_magnitudes(rep, rc);
}

}  // namespace hazbox

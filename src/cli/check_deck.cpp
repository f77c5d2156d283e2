/*
 * Reads a deck without computing hazard, prints a summary of its grid, attenuation table and
 * sources, and writes the warnings found on the way. check_deck drives check_pass, which reads the
 * head and then the sources in deck order. The watch callbacks set there feed each record, as it
 * is read, to TrapWatch and to one shared LevelsRead, which holds the levels of the source in
 * hand. A window too large for one run makes check_deck throw away the first pass and read the
 * deck again with the site limit lifted.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "check.h"
#include "cli.h"
#include "regions.h"

namespace hazbox {

namespace {

// Takes blanks off the end only. A text of blanks alone becomes empty, which summarise_source
// prints as "(no name)".
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string range(std::int32_t a, std::int32_t b) {
  return std::to_string(a) + "-" + std::to_string(b);
}

void summarise_grid(const RunModel& b, std::ostream& out) {
  const Grid& g = b.grid;
  out << "title: " << trimmed(b.head.title) << '\n';
  // The border widens only the upper ends: a window read as rows 1-21 and columns 1-24 with border
  // 2 becomes 1-25 and 1-28, so 700 grid sites.
  if (g.has_grid()) {
    out << "grid: " << g.nrows << " rows x " << g.ncols << " columns with a border of " << g.nbord
        << "; window rows " << range(g.irow1, g.irow2) << ", columns " << range(g.icol1, g.icol2)
        << " with the border (as read: rows " << range(g.irow1, g.irow2in) << ", columns "
        << range(g.icol1, g.icol2in) << "): " << g.nsite << " grid sites\n";
  } else {
    out << "grid: no grid sites (window row or column 0)\n";
  }
  out << "line sites: " << g.npts << '\n';
  out << "in all: " << site_count(g) << '\n';
}

void summarise_table(const RunModel& b, std::ostream& out) {
  out << "attenuation table: " << b.atten.jent << " magnitudes x " << b.atten.mdis << " distances ("
      << trimmed(b.atten.atname) << "), " << shown(b.atten.dist(1)) << " to "
      << shown(b.atten.dist(b.atten.mdis)) << " km\n";
}

std::string kind(const Source& s) {
  if (s.ifault == 1) return "fault";
  if (s.header.icode == 98)
    return "area with location smoothing (sigma " + shown(s.header.sigs) + " km)";
  return "area";
}

std::string geometry(const Source& s) {
  if (s.ifault == 1)
    return std::to_string(s.faults.nflt) + " fault" + (s.faults.nflt == 1 ? "" : "s");
  std::int32_t n = 0;
  // An index for which across(k) holds is not counted, so the number printed can be below nquad.
  for (std::int32_t k = 1; k <= s.area.nquad; ++k) n += s.area.across(k) ? 0 : 1;
  return std::to_string(n) + " quadrilateral" + (n == 1 ? "" : "s");
}

void summarise_source(std::int32_t n, const Source& s, const LevelsRead& lv, std::ostream& out) {
  const std::size_t last = lv.occurrence.size() - 1;
  // Occurrences are counts over yrnoc years: 60 in 1000 years prints as 0.06. keep_levels has put
  // the levels in increasing magnitude, so rate(0) belongs to the smallest.
  const auto rate = [&](std::size_t k) {
    return shown(lv.occurrence[k] / s.header.yrnoc) + " (magnitude " + shown(lv.magnitude[k]) + ")";
  };
  const std::string name = trimmed(s.header.aname);
  out << "source " << n << ": " << kind(s) << ", " << (name.empty() ? "(no name)" : name) << ", "
      << lv.occurrence.size() << " level" << (last == 0 ? "" : "s") << ", yearly rates " << rate(0);
  if (last > 0) out << " to " << rate(last);
  out << ", " << geometry(s) << '\n';
}

// Keeps the levels of the source in hand from its occurrence and magnitude records, as read.
void keep_levels(const FixedRead& r, LevelsRead& lv) {
  // The occurrence record has to come before the magnitude record of the same source, because the
  // reversal below turns both lists at once.
  if (r.what == "occurrence record") {
    lv.line = r.lines.front().first;
    lv.occurrence.clear();
    for (const Target& t : r.targets) lv.occurrence.push_back(t.real());
    while (!lv.occurrence.empty() && lv.occurrence.back() == 0.0f) lv.occurrence.pop_back();
  } else if (r.what == "magnitude record") {
    lv.magnitude.clear();
    for (const Target& t : r.targets) lv.magnitude.push_back(t.real());
    // The run takes the levels in increasing magnitude.
    if (lv.magnitude.size() > 1 && lv.magnitude[1] <= lv.magnitude[0]) {
      // Both lists turn together to keep the pairs: magnitudes 6.5, 6.0, 5.5 with occurrences 1,
      // 2, 4 become 5.5, 6.0, 6.5 with 4, 2, 1.
      std::reverse(lv.magnitude.begin(), lv.magnitude.end());
      std::reverse(lv.occurrence.begin(), lv.occurrence.end());
    }
  }
}

// `lv` is filled by the deck's watch callback while read_source runs, so it may be used only after
// that call and before the next source is read.
void check_sources(Deck& deck, ReportFile& rep, const RunModel& m, const LevelsRead& lv,
                   Warnings& w, TrapWatch& traps, std::ostream& out) {
  const auto src = std::make_unique<Source>();
  std::int32_t n = 0;
  while (begin_source(deck, rep, *src)) {
    // Taken before read_source moves the deck on, so that the warnings point at the source's
    // header.
    const std::int32_t line = deck.line();
    read_source(deck, rep, m.scale, m.roteqr, *src);
    build_tables(rep, m.atten, m.boxlev, m.nbox, *src);
    summarise_source(++n, *src, lv, out);
    traps.source_read(m, *src, line);
    warn_rates(source_label(src->header), lv, w);
    warn_reach(*src, line, m.grid, m.atten, w);
  }
  out << "sources: " << n << ", end record at deck line " << deck.line() << '\n';
}

// A window of more sites than one run holds: how hazbox-split would cut it.
void summarise_split(const Grid& g, std::ostream& out) {
  out << "one run holds " << kSites << " sites: ";
  try {
    const std::vector<regions::Window> windows = regions::plan_windows(g, regions::Shape{});
    // The two maxima are taken separately and may come from different windows, since only windows
    // with line_sites set carry the line sites.
    std::int32_t inner = 0, most = 0;
    for (const regions::Window& win : windows) {
      inner = std::max(inner, win.rows() * win.cols());
      most = std::max(most, win.run_sites(g.nbord, win.line_sites ? g.npts : 0));
    }
    out << "hazbox-split DECK OUTDIR cuts the window into " << windows.size()
        << " windows of up to " << inner << " inner sites (up to " << most
        << " sites of a run with the border and the line sites)\n";
  } catch (const regions::RegionError& e) {
    out << "hazbox-split cannot cut it: " << e.what() << '\n';
  }
}

// Reads the deck, summarises it and warns. With `whole` the window may hold more sites than
// one run; otherwise such a window ends the pass at the run's stop 9999, with its reason in
// `too_many`.
int check_pass(const std::string& path, std::ostream& out, std::ostream& warn, bool whole,
               std::string& too_many) {
  // Made outside the try block, as are the deck and the report, because the handlers below still
  // need the grid, the position and the last words.
  auto b = std::make_unique<RunModel>();
  Deck deck;
  std::ostream discard(nullptr);  // the report's lines go nowhere
  ReportFile rep;
  rep.attach(discard);
  Warnings w(warn);
  TrapWatch traps(w);
  LevelsRead levels;
  deck.watch([&](const FixedRead& r) {
    traps.fixed_read(r);
    keep_levels(r, levels);
  });
  deck.watch_free([&](const FreeValue& v) { traps.free_value(v); });
  try {
    deck.open(path);
    out << "deck: " << path << '\n';
    HeadSteps steps;
    steps.max_sites = whole ? std::numeric_limits<std::int32_t>::max() : kSites;
    // Handles only a window over the limit; one that fits is summarised after read_head, so the
    // grid is never printed twice.
    steps.grid_read = [&out](const RunModel& m) {
      if (!over_one_run(m.grid)) return;
      summarise_grid(m, out);
      summarise_split(m.grid, out);
    };
    read_head(deck, rep, *b, steps);
    if (!over_one_run(b->grid)) summarise_grid(*b, out);
    summarise_table(*b, out);
    warn_window(b->grid, w);
    warn_atten(b->atten, w);
    traps.head_read(*b);
    check_sources(deck, rep, *b, levels, w, traps, out);
  } catch (const Stop& s) {
    // The grid test tells a window that is too large from a stop 9999 with another cause, which
    // ends the check like any other stop.
    if (s.code == 9999 && over_one_run(b->grid) && !whole) {
      too_many = rep.last_words();
      return 1;
    }
    // Past the window the run would not have come so far: said, not its ending.
    if (whole) {
      // Padded to four digits, so code 22 would show as 0022.
      char code[8];
      std::snprintf(code, sizeof code, "%04d", static_cast<int>(s.code));
      w.add("the runs of the split windows would stop with " + std::string(code) + ": " +
            rep.last_words());
      return 1;
    }
    return end_with_stop(s, rep);
  } catch (const RunError& e) {
    if (whole) {
      w.add("the runs of the split windows would end with " + std::string(e.what()));
      return 2;
    }
    return end_with_error(e, deck, rep);
  }
  out << "warnings: " << w.count() << '\n';
  return 0;
}

}  // namespace

int check_deck(const std::string& path, std::ostream& out, std::ostream& warn) {
  std::string too_many;
  // The first pass writes to buffers because its output is wanted only if the window fits.
  // Otherwise the second pass writes the whole summary anew, and printing both would repeat the
  // deck's opening lines and warnings.
  std::ostringstream first_out, first_warn;
  const int status = check_pass(path, first_out, first_warn, false, too_many);
  if (too_many.empty()) {
    out << first_out.str();
    warn << first_warn.str();
    return status;
  }
  // The whole deck, read past the window that one run cannot hold; then the run's stop.
  check_pass(path, out, warn, true, too_many);
  std::ostream discard(nullptr);
  ReportFile rep;
  rep.attach(discard);
  // Gives a fresh report the reason kept from the first pass, since the second pass has a report
  // of its own that ended elsewhere. The second pass's status is ignored: the check ends as the
  // run would, with 9999.
  rep.line(" " + too_many);
  return end_with_stop(Stop{9999}, rep, kSplitAdvice);
}

}  // namespace hazbox

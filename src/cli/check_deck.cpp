#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "check.h"
#include "cli.h"

namespace hazbox {

namespace {

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string range(std::int32_t a, std::int32_t b) {
  return std::to_string(a) + "-" + std::to_string(b);
}

void summarise_head(const DeckBlocks& b, std::ostream& out) {
  const Grid& g = b.grid;
  out << "title: " << trimmed(b.head.title) << '\n';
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
  for (std::int32_t k = 1; k <= s.area.nquad; ++k) n += s.area.across(k) ? 0 : 1;
  return std::to_string(n) + " quadrilateral" + (n == 1 ? "" : "s");
}

void summarise_source(std::int32_t n, const Source& s, const LevelsRead& lv, std::ostream& out) {
  const std::size_t last = lv.occurrence.size() - 1;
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
      std::reverse(lv.magnitude.begin(), lv.magnitude.end());
      std::reverse(lv.occurrence.begin(), lv.occurrence.end());
    }
  }
}

void check_sources(Deck& deck, ReportFile& rep, DeckBlocks& b, const LevelsRead& lv, Warnings& w,
                   std::ostream& out) {
  std::int32_t n = 0;
  while (begin_source(deck, rep, b.src)) {
    const std::int32_t line = deck.line();
    read_source(deck, rep, b.scale, b.roteqr, b.src);
    build_tables(rep, b.atten, b.boxlev, b.nbox, b.src);
    summarise_source(++n, b.src, lv, out);
    warn_rates(source_label(b.src.header), lv, w);
    warn_reach(b.src, line, b.grid, b.atten, w);
    warn_shapes(b.src, w);
  }
  out << "sources: " << n << ", end record at deck line " << deck.line() << '\n';
}

}  // namespace

int check_deck(const std::string& path, std::ostream& out, std::ostream& warn) {
  auto b = std::make_unique<DeckBlocks>();
  Deck deck;
  std::ostream discard(nullptr);  // the report's lines go nowhere
  ReportFile rep;
  rep.attach(discard);
  Warnings w(warn);
  LevelsRead levels;
  deck.watch([&](const FixedRead& r) {
    warn_fixed_fields(r, w);
    keep_levels(r, levels);
  });
  try {
    deck.open(path);
    out << "deck: " << path << '\n';
    read_title(deck, rep, b->head);
    read_run_mode(deck, rep, b->head);
    read_exposure(deck, rep, b->extprb, b->exptim);
    read_grid(deck, rep, b->head.sigmax, b->scale, b->roteqr, b->sincos, b->grid);
    read_atten(deck, rep, b->atten);
    BOX(b->scale.scale, b->scale.sigma, b->boxlev, b->nbox);
    fill_sincos(rep, b->grid, b->sincos);
    summarise_head(*b, out);
    warn_window(b->grid, w);
    warn_atten(b->atten, w);
    check_sources(deck, rep, *b, levels, w, out);
  } catch (const Stop& s) {
    return end_with_stop(s, rep);
  } catch (const RunError& e) {
    return end_with_error(e, deck, rep);
  }
  out << "warnings: " << w.count() << '\n';
  return 0;
}

}  // namespace hazbox

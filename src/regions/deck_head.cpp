#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>

#include "collect.h"
#include "regions.h"
#include "site_order.h"
#include "stop.h"
#include "tables.h"

namespace hazbox::regions {

namespace {

// The last `n` lines of a report text, each without its first (carriage-control) blank.
std::string last_lines(const std::string& text, int n) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && (l[0] == ' ' || l[0] == '\f')) l.erase(0, 1);
    if (!l.empty()) lines.push_back(l);
  }
  std::string out;
  // Comparing sizes before subtracting keeps the unsigned difference from wrapping: 5 lines with n
  // = 2 start at index 3, while 1 line starts at 0.
  for (std::size_t i = lines.size() > std::size_t(n) ? lines.size() - n : 0; i < lines.size(); ++i)
    out += "\n  " + lines[i];
  return out;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The deck's text cut at its line ends; the last piece is what follows the last line end.
std::vector<std::string> pieces(const std::string& bytes) {
  // Starting with one piece and adding one per line end makes the cut reversible: "a\n" gives "a"
  // and "", and joining them with '\n' restores the text. A '\r' stays in its piece.
  std::vector<std::string> out(1);
  for (char c : bytes) {
    if (c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Deck lines first..last (from 1) become `text` and then empty lines.
void replace_lines(std::vector<std::string>& lines, std::int32_t first, std::int32_t last,
                   const std::string& text) {
  // Emptying the surplus lines instead of erasing them keeps later line numbers valid, so
  // window_deck can replace the site lines after the window record. A line number outside the deck
  // makes at() throw.
  for (std::int32_t l = first; l <= last; ++l) lines.at(l - 1) = l == first ? text : "";
}

}  // namespace

namespace {

// The sources after the head, read with nothing written.
void read_sources(Deck& deck, const RunModel& m, std::vector<exporting::PageSource>& out) {
  std::ostream nowhere(nullptr);
  ReportFile rep;
  rep.attach(nowhere);
  try {
    auto src = std::make_unique<Source>();
    while (begin_source(deck, rep, *src)) {
      read_source(deck, rep, m.scale, m.roteqr, *src);
      out.push_back(exporting::page_source(*src, m.roteqr));
    }
  } catch (const Stop&) {
    out.clear();
  } catch (const RunError&) {
    out.clear();
  }
}

}  // namespace

DeckHead read_head(const std::string& path, std::vector<exporting::PageSource>* sources) {
  auto model = std::make_shared<RunModel>();
  Deck deck;
  deck.open(path);
  std::ostringstream echo;
  ReportFile rep;
  rep.attach(echo);
  HeadSteps steps;
  steps.max_sites = std::numeric_limits<std::int32_t>::max();
  steps.table = false;
  try {
    hazbox::read_head(deck, rep, *model, steps);
  } catch (const Stop& s) {
    throw RegionError(path + ": a run of this deck stops in its head with code " +
                      std::to_string(s.code) + ":" + last_lines(echo.str(), 2));
  }
  // The box levels of the curves, from the scale record alone.
  BOX(model->scale.scale, model->scale.sigma, model->boxlev, model->nbox);
  // Only the merge's GIS files and report page use the table; one that does not read is the
  // windows' runs' to report.
  std::string atname;
  bool table = false;
  try {
    auto atten = std::make_unique<Atten>();
    read_atten(deck, rep, *atten);
    atname = atten->atname;
    table = true;
  } catch (const Stop&) {
  } catch (const RunError&) {
  }
  if (sources != nullptr && table) read_sources(deck, *model, *sources);
  // Read whole only once its head has read as a deck's (a device without line ends has not).
  return DeckHead{read_bytes(path), std::move(model), std::move(atname)};
}

// With 10 rows, 20 columns and nbord 2 the grid part is 14 x 24 = 336 sites. A window without a
// grid must give 0 here, or its border alone would be counted as sites.
std::int32_t Window::run_sites(std::int32_t nbord, std::int32_t npts) const {
  const std::int32_t grid =
      rows() == 0 || cols() == 0 ? 0 : (rows() + 2 * nbord) * (cols() + 2 * nbord);
  return grid + (line_sites ? npts : 0);
}

std::string window_deck(const DeckHead& head, const Window& w) {
  const Grid& g = head.model->grid;
  std::vector<std::string> lines = pieces(head.bytes);
  replace_lines(lines, g.window_line1, g.window_line2,
                std::to_string(w.row1) + " " + std::to_string(w.row2) + " " +
                    std::to_string(w.col1) + " " + std::to_string(w.col2));
  if (!w.line_sites) replace_lines(lines, g.lines_line1, g.lines_line2, "0");
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

}  // namespace hazbox::regions

namespace hazbox::regions {

Grid whole_grid(const DeckHead& head, const Window& whole, Sincos& sincos) {
  Grid g = head.model->grid;
  g.irow1 = whole.row1;
  g.irow2 = whole.row2 + 2 * g.nbord;
  g.icol1 = whole.col1;
  g.icol2 = whole.col2 + 2 * g.nbord;
  g.irows = g.has_grid() ? g.irow2 - g.irow1 + 1 : 0;
  g.icols = g.has_grid() ? g.icol2 - g.icol1 + 1 : 0;
  g.nsite = g.irows * g.icols;
  std::ostringstream ignored;
  ReportFile rep;
  rep.attach(ignored);
  fill_sincos(rep, g, sincos);
  return g;
}

std::map<std::int32_t, std::pair<std::string, std::string>> whole_coordinates(const DeckHead& head,
                                                                              const Window& whole) {
  auto sincos = std::make_unique<Sincos>();
  const Grid g = whole_grid(head, whole, *sincos);
  std::map<std::int32_t, std::pair<std::string, std::string>> out;
  const SiteOrder order(g, head.model->roteqr, *sincos);
  for (std::int32_t n = 0; n < order.size(); ++n) {
    const PlacedSite s = order.at(n);
    out[s.isite] = {exporting::number(s.lon), exporting::number(s.lat)};
  }
  return out;
}

}  // namespace hazbox::regions

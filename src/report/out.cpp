#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fixed_field.h"
#include "report.h"

namespace hazbox {

namespace {

// An occurrence or exceedance column, F9.5: most rows of a table have none (+0).
void place_rate(char* at, float x, std::string& form) {
  if (std::bit_cast<std::uint32_t>(x) == 0) {
    std::memcpy(at, "  0.00000", 9);
  } else {
    place_f<9, 5>(at, x, form);
  }
}

// A return period column, F8.1: most rows of a table have none.
void place_period(char* at, float x, std::string& form) {
  if (x == kNoPeriod) {
    std::memcpy(at, " 99999.9", 8);
  } else {
    place_f<8, 1>(at, x, form);
  }
}

// The two level columns of row k (F8.d and F12.d of box(k) at columns 2 and 44), kept in texts
// from one site's table to the next, since every site has the same levels.
void place_levels(char* row, std::int32_t k, float level, float level2, std::int32_t decimals,
                  Vec<LevelText, kLevels>& texts, std::string& form) {
  LevelText& t = texts(k);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(level);
  const bool same = std::bit_cast<std::uint32_t>(level2) == bits;
  if (same && t.bits == bits && t.decimals == decimals) {
    std::memcpy(row + 1, t.text, 8);
    std::memcpy(row + 43, t.text + 8, 12);
    return;
  }
  place_f(row + 1, level, 8, decimals, form);
  place_f(row + 43, level2, 12, decimals, form);
  if (!same) return;
  std::memcpy(t.text, row + 1, 8);
  std::memcpy(t.text + 8, row + 43, 12);
  t.bits = bits;
  t.decimals = decimals;
}

// Writes the buffered table rows, of the levels from first on, one line each, as the layout
// (1X,F8.d,2F9.5,2F8.1,F12.d,2F9.5,2F8.1) with d = levels writes them, field by field.
void flush_rows(ReportFile& rep, std::int32_t levels, std::int32_t first, OutWork& w,
                std::int32_t nrows) {
  constexpr std::size_t kRow = 90;  // the blank, the fields and the line end
  w.line.resize(kRow * static_cast<std::size_t>(nrows));
  char* at = w.line.data();
  for (std::int32_t r = 1; r <= nrows; ++r) {
    at[0] = ' ';
    place_levels(at, first + r - 1, w.rows(1, r), w.rows(6, r), levels, w.level_texts, w.form);
    place_rate(at + 9, w.rows(2, r), w.form);
    place_rate(at + 18, w.rows(3, r), w.form);
    place_period(at + 27, w.rows(4, r), w.form);
    place_period(at + 35, w.rows(5, r), w.form);
    place_rate(at + 55, w.rows(7, r), w.form);
    place_rate(at + 64, w.rows(8, r), w.form);
    place_period(at + 73, w.rows(9, r), w.form);
    place_period(at + 81, w.rows(10, r), w.form);
    at[89] = '\n';
    at += kRow;
  }
  rep.lines(w.line);
}

// The table rows k = 5..104, written 14 at a time. A group's last row ends the table only on
// the end mark (no exceedances left on either side); any other row ends it when both of its
// r(events) columns show 99999.9.
void table(const SiteCurve& c, std::int32_t ndig, const Boxlev& b, const Nbox& nb, ReportFile& rep,
           OutWork& w) {
  const std::int32_t levels = ndig > 3 ? 4 : 2;  // decimals of the level columns
  w.iend = 0;  // clear per site: a mark left by the last site would cut this table at row 14
  std::int32_t nrows = 0, first = 5;  // rows waiting, from level first
  for (std::int32_t k = 5; k <= nb.nball; ++k) {
    // Above level 54 no box lies on the zero-variability side.
    const bool boxed = k <= nb.nbscl;
    const float occq = !boxed ? 0.0f : (k == 5 ? c.first_occq : c.occq(k));
    const float excq = boxed ? c.excq(k) : 0.0f;
    if (c.excv(k) == 0.0f && (!boxed || excq == 0.0f)) w.iend = 1;
    const float r1 = c.eventsq(k), r3 = c.eventsv(k);

    ++nrows;
    const float row[10] = {
        b.box(k),  occq, excq,       r1, c.yearsq(k), b.box(k), k == 5 ? c.first_occv : c.occv(k),
        c.excv(k), r3,   c.yearsv(k)};
    for (std::int32_t v = 1; v <= 10; ++v) w.rows(v, nrows) = row[v - 1];
    if (nrows == 14) {
      flush_rows(rep, levels, first, w, nrows);
      nrows = 0;
      first = k + 1;
      if (w.iend != 0) break;
    } else if (r1 == kNoPeriod && r3 == kNoPeriod) {
      break;
    }
  }
  flush_rows(rep, levels, first, w, nrows);
}

void note(LevelNote n, ReportFile& rep) {
  if (n == LevelNote::no_solution) rep.write("(' sol not obtained for time=')");
  if (n == LevelNote::linear) rep.write("(' log interpolation fails--use linear')");
}

}  // namespace

void OUT(const Ebox& ebox, std::int32_t ndig, float lon, float lat, float sigma, float sdist,
         std::int32_t iprint, const RunModel& model, ReportFile& rep, OutWork& w) {
  const Extprb& extprb = model.extprb;
  const Exptim& exptim = model.exptim;
  const Boxlev& boxlev = model.boxlev;
  const Nbox& nbox = model.nbox;
  OutWrites& kept = w.writes;
  if (iprint <= 2) {
    rep.write(kept.site, lon, lat);
    rep.write(kept.fault, sdist);
    rep.write(kept.sigma, sigma);
    rep.write(kept.columns);
  }
  SiteCurve& c = w.curve;
  site_curve(ebox, sigma, model, w.shares, c);
  if (!c.events) {
    if (iprint >= 2) {
      rep.write("(' no acceleration events accumulated. statistics calc.     bypassed')");
    }
  } else {
    if (iprint != 3) table(c, ndig, boxlev, nbox, rep, w);
    if (iprint <= 2) {
      rep.write(kept.totals, c.totq, c.totv, sigma);
      for (std::int32_t j = 1; j <= exptim.nexp; ++j) {
        note(c.noteq(j), rep);
        note(c.notev(j), rep);
        rep.write(kept.level[j - 1], extprb.prob, c.gmq(j), exptim.iexp(j), c.gmv(j),
                  exptim.iexp(j));
      }
    }
  }
  if (iprint <= 2) {
    rep.write(kept.ratio, exptim.iexp(exptim.nexp), extprb.prob, exptim.iexp(1), c.ratq, c.ratv);
  }
}

}  // namespace hazbox

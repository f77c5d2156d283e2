// The values of two runs side by side: differences, ratios, and the tolerance.
#include <cmath>

#include "compare.h"
#include "tables.h"

namespace hazbox::compare {

namespace {

// Each site of A with the same site of B.
std::vector<std::pair<const Site*, const Site*>> pairs(const Export& a, const Export& b) {
  // The pairs point into a.sites and b.sites, so both exports must outlive them unchanged. at()
  // throws for a site that B lacks; incompatibilities must have come back empty first.
  std::map<std::int32_t, const Site*> in_b;
  for (const Site& s : b.sites) in_b[s.site] = &s;
  std::vector<std::pair<const Site*, const Site*>> out;
  for (const Site& s : a.sites) out.emplace_back(&s, in_b.at(s.site));
  return out;
}

// The curve column `k`'s group: "exc" or "exc_sigma".
std::string curve_group(const std::string& column) {
  return column.starts_with("exc_sigma_") ? "exc_sigma" : "exc";
}

void take(ColumnSummary& c, std::size_t site, const std::string& column, const Value& a,
          const Value& b) {
  if (a.empty || b.empty) return;
  const double d = static_cast<double>(b.v) - static_cast<double>(a.v);
  ++c.count;
  c.sum_sq += d * d;
  // Strictly greater, so the first of equal differences keeps its place, and a column without any
  // difference keeps an empty abs_column.
  if (std::fabs(d) > c.max_abs) {
    c.max_abs = std::fabs(d);
    c.abs_site = site;
    c.abs_column = column;
  }
  if (a.v != 0 && std::fabs(d) / std::fabs(a.v) > c.max_rel) {
    c.max_rel = std::fabs(d) / std::fabs(a.v);
    c.rel_site = site;
    c.rel_column = column;
  }
}

std::string text(const Value& v) { return v.empty ? "" : exporting::number(v.v); }

// One line of compare.csv. With A = 0 and B = 0.5 the difference is written and only the ratio
// stays blank; with either value empty both are blank.
void row(std::ostream& out, const Site& s, const std::string& column, const Value& a,
         const Value& b, const Tolerance& t) {
  const bool both = !a.empty && !b.empty;
  out << s.site << ',' << s.lon << ',' << s.lat << ',' << column << ',' << text(a) << ',' << text(b)
      << ',' << (both ? exporting::number(b.v - a.v) : "") << ','
      << (both && a.v != 0 ? exporting::number(b.v / a.v) : "") << ',' << (agrees(a, b, t) ? 1 : 0)
      << '\n';
}

std::string tolerance_text(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

}  // namespace

// With the default tolerances and A = 2 the limit is 1e-9 + 2e-5 = 0.000020001. It scales with A
// alone, so swapping the runs can change the answer, and where A is 0 only atol counts. A NaN on
// either side fails the comparison and so does not agree.
bool agrees(const Value& a, const Value& b, const Tolerance& t) {
  if (a.empty || b.empty) return a.empty && b.empty;
  const double d = std::fabs(static_cast<double>(b.v) - static_cast<double>(a.v));
  return d <= t.atol + t.rtol * std::fabs(static_cast<double>(a.v));
}

Comparison compare_runs(const Export& a, const Export& b, const Tolerance& t) {
  Comparison c;
  std::map<std::string, std::size_t> group;
  for (const std::string& m : a.map_columns) {
    // The map columns come first, so map column k is also summary k, which the loop over the sites
    // uses directly. The two curve groups follow them.
    group[m] = c.columns.size();
    c.columns.emplace_back().name = m;
  }
  for (const char* g : {"exc", "exc_sigma"}) {
    group[g] = c.columns.size();
    c.columns.emplace_back().name = g;
  }
  const auto ps = pairs(a, b);
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const auto& [sa, sb] = ps[i];
    // One flag for each summary, fresh for each site: a site with five box levels beyond the
    // tolerance adds one, not five, to the "exc" group's count.
    std::vector<bool> beyond(c.columns.size(), false);
    const auto one = [&](std::size_t g, const std::string& column, const Value& x, const Value& y) {
      take(c.columns[g], i, column, x, y);
      if (!agrees(x, y, t)) beyond[g] = true;
    };
    for (std::size_t k = 0; k < a.map_columns.size(); ++k) {
      one(k, a.map_columns[k], sa->map[k], sb->map[k]);
    }
    for (std::size_t k = 0; k < a.curve_columns.size(); ++k) {
      const std::string& name = a.curve_columns[k];
      one(group[curve_group(name)], name, sa->curve[k], sb->curve[k]);
    }
    for (std::size_t g = 0; g < beyond.size(); ++g) {
      if (beyond[g]) {
        ++c.columns[g].beyond;
        c.all_agree = false;
      }
    }
  }
  return c;
}

void write_compare_csv(std::ostream& out, const Export& a, const Export& b, const Tolerance& t) {
  out << "# hazbox-compare " << HAZBOX_VERSION << ", a=" << exporting::quoted(a.dir)
      << ", a_title=" << exporting::quoted(a.title) << ", a_deck=" << exporting::quoted(a.deck)
      << ", a_sha256=" << a.sha256 << ", b=" << exporting::quoted(b.dir)
      << ", b_title=" << exporting::quoted(b.title) << ", b_deck=" << exporting::quoted(b.deck)
      << ", b_sha256=" << b.sha256 << ", rtol=" << tolerance_text(t.rtol)
      << ", atol=" << tolerance_text(t.atol) << '\n';
  out << "site,lon,lat,column,a,b,b_minus_a,b_over_a,agrees\n";
  // Each row carries A's coordinates, also where B's differ by less than the limit of the site
  // check.
  for (const auto& [sa, sb] : pairs(a, b)) {
    for (std::size_t k = 0; k < a.map_columns.size(); ++k) {
      row(out, *sa, a.map_columns[k], sa->map[k], sb->map[k], t);
    }
    for (std::size_t k = 0; k < a.curve_columns.size(); ++k) {
      row(out, *sa, a.curve_columns[k], sa->curve[k], sb->curve[k], t);
    }
  }
}

}  // namespace hazbox::compare

// The summary a comparison prints.
#include <cmath>
#include <cstdio>

#include "compare.h"

namespace hazbox::compare {

namespace {

// Keeps four significant digits, switching to an exponent for very large or small values:
// 0.0123456 prints as 0.01235 and 1234567 as 1.235e+06.
std::string g(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4g", v);
  return b;
}

// "site 109 (14.361 41.512)", with the source of the largest share in B where sources.csv
// gives it.
std::string where(const Export& b, const Site& s, const std::string& column) {
  std::string out = "site " + std::to_string(s.site) + " (" + s.lon + " " + s.lat + ")";
  const auto top = b.top_source.find(s.site);
  // A site with no entry in top_source stops the loop before its first pass. The shares are
  // matched to map_columns by position, so entry m of the site must belong to column m.
  for (std::size_t m = 0; top != b.top_source.end() && m < b.map_columns.size(); ++m) {
    if (b.map_columns[m] == column && !top->second[m].empty()) {
      out += " largest share in B: " + top->second[m];
    }
  }
  return out;
}

}  // namespace

void write_summary(std::ostream& out, const Export& a, const Export& b, const Comparison& c,
                   const Tolerance& t) {
  out << "A: " << a.dir << " (" << a.title << ")\nB: " << b.dir << " (" << b.title << ")\n"
      << a.sites.size() << " sites; B agrees with A where |B - A| <= " << g(t.atol) << " + "
      << g(t.rtol) << " |A|\n";
  std::size_t columns_beyond = 0;
  for (const ColumnSummary& s : c.columns) {
    out << s.name << ": ";
    // The RMS below divides by the count, so a column without values leaves here. It is still part
    // of the total in the last line.
    if (s.count == 0) {
      out << "no values\n";
      continue;
    }
    const double rms = std::sqrt(s.sum_sq / static_cast<double>(s.count));
    out << "largest |B - A| " << g(s.max_abs);
    // When the largest difference is 0 there is no site to point to, so the place is left out.
    if (s.max_abs > 0) {
      out << " at " << where(b, a.sites[s.abs_site], s.abs_column);
      if (s.abs_column != s.name) out << " " << s.abs_column;
    }
    out << "; largest |B - A| / |A| " << g(s.max_rel);
    if (s.max_rel > 0) {
      out << " at " << where(b, a.sites[s.rel_site], s.rel_column);
      if (s.rel_column != s.name) out << " " << s.rel_column;
    }
    out << "; RMS " << g(rms) << "; " << s.beyond << " sites beyond the tolerance\n";
    // Counts columns, not sites: two columns with 3 and 5 sites beyond add 2.
    if (s.beyond > 0) ++columns_beyond;
  }
  if (columns_beyond == 0) {
    out << "every value agrees within the tolerance\n";
  } else {
    out << columns_beyond << " of " << c.columns.size() << " columns differ beyond the tolerance\n";
  }
}

}  // namespace hazbox::compare

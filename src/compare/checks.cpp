// Whether two runs can be compared at all: the same sites, box levels, exposure times and
// probability.
#include <cmath>
#include <set>

#include "compare.h"

namespace hazbox::compare {

namespace {

constexpr double kSiteApart = 1e-4;  // degrees
constexpr std::size_t kListed = 10;  // sites named one by one, the others counted

// Builds the text that the checks both compare and print. An empty list reads "none", so a message
// still shows a value for that run.
std::string joined(const std::vector<std::string>& v, const char* sep) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : sep) + s;
  return out.empty() ? "none" : out;
}

// Compares the texts as the files write them, not as numbers: "0.1" and "0.10" count as different.
// Equal texts add nothing, so a list that stays empty means no difference was found.
void same(const char* what, const std::string& a, const std::string& b,
          std::vector<std::string>& out) {
  if (a != b) out.push_back(std::string(what) + ": A " + a + ", B " + b);
}

// The box levels of a curve header: its exc_G columns.
std::string levels(const std::vector<std::string>& columns) {
  std::vector<std::string> g;
  for (const std::string& c : columns) {
    // The sigma columns begin with "exc_" too, so they have to be ruled out by name. "exc_0.2"
    // gives the level "0.2".
    if (c.starts_with("exc_") && !c.starts_with("exc_sigma_")) g.push_back(c.substr(4));
  }
  if (g.empty()) return "none";
  return std::to_string(g.size()) + " from " + g.front() + " to " + g.back();
}

double degrees(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Matches sites by number, so the two runs may list them in different orders. The first pass over
// A finds sites that B lacks or places elsewhere; the second needs in_a to find those that only B
// has.
void same_sites(const Export& a, const Export& b, std::vector<std::string>& out) {
  std::map<std::int32_t, const Site*> in_b;
  for (const Site& s : b.sites) in_b[s.site] = &s;
  std::set<std::int32_t> in_a;
  std::vector<std::string> lines;
  std::size_t more = 0;
  const auto note = [&](std::string line) {
    if (lines.size() < kListed) {
      lines.push_back(std::move(line));
    } else {
      ++more;
    }
  };
  for (const Site& s : a.sites) {
    in_a.insert(s.site);
    const auto it = in_b.find(s.site);
    const std::string name = "site " + std::to_string(s.site);
    if (it == in_b.end()) {
      note(name + " at " + s.lon + " " + s.lat + ": in A only");
    } else if (std::fabs(degrees(s.lon) - degrees(it->second->lon)) > kSiteApart ||
               std::fabs(degrees(s.lat) - degrees(it->second->lat)) > kSiteApart) {
      note(name + ": A at " + s.lon + " " + s.lat + ", B at " + it->second->lon + " " +
           it->second->lat + " (more than 1e-4 degrees apart)");
    }
  }
  for (const Site& s : b.sites) {
    if (!in_a.contains(s.site)) {
      note("site " + std::to_string(s.site) + " at " + s.lon + " " + s.lat + ": in B only");
    }
  }
  // The totals go ahead of the site lines, which were held back in `lines` for this.
  if (a.sites.size() != b.sites.size()) {
    out.push_back("sites: A " + std::to_string(a.sites.size()) + ", B " +
                  std::to_string(b.sites.size()));
  }
  out.insert(out.end(), lines.begin(), lines.end());
  if (more > 0) out.push_back("and " + std::to_string(more) + " more sites unlike");
}

}  // namespace

// An empty result is what compare_runs and write_compare_csv build on: they index B's values by
// A's columns and look up each site of A in B.
std::vector<std::string> incompatibilities(const Export& a, const Export& b) {
  std::vector<std::string> out;
  same("prob", a.prob, b.prob, out);
  same("exposure times", joined(a.exposure, " "), joined(b.exposure, " "), out);
  same("scale", a.scale, b.scale, out);
  same("sigma", a.sigma, b.sigma, out);
  same("box levels", levels(a.curve_columns), levels(b.curve_columns), out);
  // levels() gives only the count and the two ends, so 0.1 0.2 0.5 and 0.1 0.3 0.5 both read "3
  // from 0.1 to 0.5"; the full column lists tell them apart. Where the short texts differ already,
  // the long lists are left out.
  if (levels(a.curve_columns) == levels(b.curve_columns)) {
    same("curve columns", joined(a.curve_columns, " "), joined(b.curve_columns, " "), out);
  }
  // With unlike exposure times the runs are already refused by the line above, so the map columns
  // are compared only when the times match.
  if (a.exposure == b.exposure) {
    same("map columns", joined(a.map_columns, " "), joined(b.map_columns, " "), out);
  }
  same_sites(a, b, out);
  return out;
}

}  // namespace hazbox::compare

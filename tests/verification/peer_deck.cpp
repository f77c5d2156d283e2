// Deck generator of the area-source verification case. The law and the unit conversions are
// evaluated in double: they are the case's inputs, written out with more digits than the
// program reads, not part of the program's single-precision arithmetic.
#include "peer_deck.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "json.h"
#include "testkit.h"

namespace hazbox::verification {

namespace {

std::string fmt(const char* layout, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, layout, v);
  return buf;
}

// One 6-column field of a 12F6.2 record, with a written point and as many decimals as fit.
std::string f6(double v) {
  for (int d = 5; d >= 0; --d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%#6.*f", d, v);
    if (std::string(buf).size() == 6) return buf;
  }
  throw std::runtime_error("value " + std::to_string(v) + " does not fit a 6-column field");
}

}  // namespace

double RockPgaLaw::ln_pga(double m, double rrup_km) const {
  return c1 + c2 * m + c3 * std::pow(8.5 - m, 2.5) +
         c4 * std::log(rrup_km + std::exp(c5 + c6 * m)) + c7 * std::log(rrup_km + 2.0);
}

double km_per_degree() { return 6378.0 * std::acos(-1.0) / 180.0; }

AreaCase load_area_case(const std::string& json_path) {
  const std::string text = testkit::slurp(json_path);
  if (text.empty()) throw std::runtime_error("cannot read " + json_path);
  const Json doc = Json::parse(text);
  const Json& def = doc["definition"];
  AreaCase c;

  const Json& chords = def["source"]["section_lines_plane_km"];
  for (std::size_t i = 0; i < chords.size(); ++i) {
    const Json& p = chords[i];
    c.chords_km.push_back({p[0][0].number(), p[0][1].number(), p[1][0].number(), p[1][1].number()});
    c.radius_km = std::fmax(c.radius_km, std::hypot(p[0][0].number(), p[0][1].number()));
  }
  const Json& levels = def["recurrence"]["levels_10"];
  for (std::size_t i = 0; i < levels.size(); ++i) {
    c.level_mags.push_back(levels[i]["m_centre"].number());
    c.level_rates.push_back(levels[i]["rate_per_yr"].number());
  }
  for (std::size_t i = 1; i < c.level_mags.size(); ++i) {
    if (!(c.level_mags[i] > c.level_mags[i - 1])) {
      throw std::runtime_error("levels_10 must run from the smallest magnitude up");
    }
  }
  const Json& sites = def["sites"];
  for (std::size_t i = 0; i < sites.size(); ++i) {
    c.sites_km.push_back({sites[i]["plane_km"][0].number(), sites[i]["plane_km"][1].number()});
  }
  c.depth_km = def["depth_km"].number();

  // Every level lies below M 6.5, so one coefficient set serves the whole table.
  if (c.level_mags.back() > 6.5) throw std::runtime_error("a level above M 6.5");
  const Json& k = def["gmpe"]["coefficients_M_le_6.5"];
  c.law = {k["C1"].number(), k["C2"].number(), k["C3"].number(), k["C4"].number(),
           k["C5"].number(), k["C6"].number(), k["C7"].number()};

  const Json& ref = doc["reference"][0];
  c.imls_g = ref["imls_g"].numbers();
  for (std::size_t s = 0; s < c.sites_km.size(); ++s) {
    c.poe.push_back(ref["poe"][std::to_string(s + 1)].numbers());
    if (c.poe.back().size() != c.imls_g.size()) {
      throw std::runtime_error("site " + std::to_string(s + 1) + ": one poe per iml expected");
    }
  }
  return c;
}

std::string area_case_deck(const AreaCase& c, const DeckLayout& layout) {
  const double per_km = 1.0 / km_per_degree();
  const double lon0 = layout.centre_lon_deg;
  auto lon = [&](double x_km) { return fmt("%.7f", lon0 + x_km * per_km); };
  auto lat = [&](double y_km) { return fmt("%.7f", y_km * per_km); };
  if (layout.table_km.size() > 20 || c.level_mags.size() > 10 || c.chords_km.size() > 50 ||
      layout.chords_per_half > 25) {
    throw std::runtime_error("the case does not fit the deck's limits");
  }

  std::string d;
  d += "PEER Set 1 Case 10: area source, point sources at 5 km depth, sigma 0\n";
  d += "0 0.0\n";             // new run, no location smoothing
  d += "0.5 1 50\n";          // the extreme-probability lines are not compared
  d += "0.5 0 0.0 0\n";       // scale 0.5, decimal degrees, sigma 0, no split
  d += "10.0 0.0 0.0 0.0\n";  // new frame = geographic frame: x east, y north
  d += fmt("%.1f", lon0 - 1.5) + " 1.5 " + fmt("%.1f", lon0 + 1.5) + " -1.5 0.5\n";
  d += "0 0 0 0\n";  // no grid sites: the case's sites are line sites
  d += std::to_string(c.sites_km.size()) + "\n1\n";
  for (const auto& s : c.sites_km) {
    d += lon(s[0]) + " " + lat(s[1]) + " " + lon(s[0]) + " " + lat(s[1]) + "\n";
  }

  // Attenuation table at the level centres, largest first, so that each level is a column.
  const std::size_t nmag = c.level_mags.size();
  d += std::to_string(nmag) + " " + std::to_string(layout.table_km.size()) + "\n";
  d += "SADIGH97";
  for (std::size_t j = nmag; j-- > 0;) d += " " + fmt("%.3f", c.level_mags[j]);
  d += "\n";
  for (const double r : layout.table_km) {
    const double rrup = std::sqrt(r * r + c.depth_km * c.depth_km);
    d += fmt("%.1f", r);
    for (std::size_t j = nmag; j-- > 0;) {
      d += " " + fmt("%.7e", std::exp(c.law.ln_pga(c.level_mags[j], rrup)));
    }
    d += "\n";
  }

  // Source header: I2,F10.0,I2,F10.2,A4 (kind, yrnoc, iprint, ddum, name).
  char header[64];
  std::snprintf(header, sizeof header, "%2d%10.1f%2d%10s%-4s", 1, layout.yrnoc, layout.iprint, "",
                "AR10");
  d += header;
  d += "\n";
  auto line = [&](double x1, double y1, double x2, double y2) {
    d += lon(x1) + " " + lat(y1) + " " + lon(x2) + " " + lat(y2) + "\n";
  };
  if (layout.chords_per_half == 0) {
    d += std::to_string(c.chords_km.size()) + " 1 1\n";
    for (const auto& ch : c.chords_km) line(ch[0], ch[1], ch[2], ch[3]);
  } else {
    // Chords at polar angles (k + 0.5) 180/n degrees from north, as the case file's 50 are.
    const int n = layout.chords_per_half;
    const double pi = std::acos(-1.0);
    for (int part = 1; part <= 2; ++part) {
      d += std::to_string(n) + " " + std::to_string(part) + " 2\n";
      for (int k = 0; k < n; ++k) {
        const double th = (k + 0.5) * pi / n;
        const double x = c.radius_km * std::sin(th), y = c.radius_km * std::cos(th);
        if (part == 1) {
          line(-x, y, 0.0, y);
        } else {
          line(0.0, y, x, y);
        }
      }
    }
  }
  for (const double rate : c.level_rates) d += f6(rate * layout.yrnoc);
  d += "\n";
  for (const double m : c.level_mags) d += fmt("%6.3f", m);
  d += "\n";
  d += "99       0.0\n";
  return d;
}

}  // namespace hazbox::verification

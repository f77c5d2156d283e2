/*
 * Makes the text of the exports: numbers, the metadata line, column names, and whole tables as CSV
 * or GeoJSON. The name functions return lists whose order the value columns have to follow, and
 * they number or lengthen names that would otherwise clash. Both table writers walk the same
 * MapTable and pair keys and values with their names by position, so each row must be as long as
 * its name lists. A NaN value means that there is none.
 */
#include "tables.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace hazbox::exporting {

std::string number(float v) {
  char b[32];
  // to_chars writes no terminating zero, so the string is cut at r.ptr. The shortest form of a
  // float is well within 32 characters.
  const auto r = std::to_chars(b, b + sizeof b, v);
  return std::string(b, r.ptr);
}

std::string quoted(const std::string& text) {
  std::string one_line;
  for (const char c : text) {
    // Where char is signed, a byte above 0x7f would be negative and pass for a control byte; as
    // unsigned it is copied unchanged.
    const auto b = static_cast<unsigned char>(c);
    // A tab becomes \x09. The backslash becomes \x5C, so a written escape cannot be confused with
    // the same characters in the text.
    if (b < 0x20 || b == 0x7f || c == '\\') {
      char x[8];
      std::snprintf(x, sizeof x, "\\x%02X", static_cast<unsigned>(b));
      one_line += x;
    } else {
      one_line += c;
    }
  }
  return csv_quoted(one_line);
}

std::string metadata(const Fields& fields) {
  // No line end is added, and values go in as they are: a text must pass through quoted first, or
  // a comma in it would look like the next field.
  std::string line = std::string("# hazbox ") + HAZBOX_VERSION;
  for (const auto& [key, value] : fields) line += ", " + key + "=" + value;
  return line;
}

Fields run_fields(const Head& head, const Extprb& extprb, const Scale& scale,
                  const std::string& deck) {
  // Trailing blanks must go before quoting, since afterwards the last character is a quote.
  std::string title = head.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  return {{"title", quoted(title)},
          {"prob", number(extprb.prob)},
          {"sigma", number(scale.sigma)},
          {"scale", number(scale.scale)},
          {"deck", quoted(deck)}};
}

std::vector<std::int32_t> curve_levels(const Boxlev& boxlev, const Nbox& nbox) {
  // Level 5 is kept without a test. Each later one is compared with its direct neighbour below, so
  // the first of a run stays: boxes 0.1, 0.2, 0.2, 0.3 at 5 to 8 give 5, 6, 8.
  std::vector<std::int32_t> k{5};
  for (std::int32_t i = 6; i <= nbox.nball; ++i) {
    if (boxlev.box(i) != boxlev.box(i - 1)) k.push_back(i);
  }
  return k;
}

std::vector<std::string> level_names(const Boxlev& boxlev, const std::vector<std::int32_t>& k) {
  std::vector<std::string> names;
  // All names are made again with one more decimal until they differ: 0.00012 and 0.00014 are both
  // 0.0001 at four decimals and separate at five. At twelve the names are returned as they are.
  for (int decimals = 4; decimals <= 12; ++decimals) {
    names.clear();
    std::set<std::string> seen;
    for (const std::int32_t i : k) {
      char b[48];
      std::snprintf(b, sizeof b, "%.*f", decimals, static_cast<double>(boxlev.box(i)));
      names.emplace_back(b);
      seen.insert(names.back());
    }
    if (seen.size() == names.size()) break;
  }
  return names;
}

std::vector<std::string> exposure_labels(const std::vector<std::int32_t>& iexp) {
  std::vector<std::string> labels;
  std::map<std::int32_t, int> seen;
  for (const std::int32_t t : iexp) {
    // A new time starts from 0 in the map, so its first count is 1 and adds no suffix: 50, 100, 50
    // give 50yr, 100yr, 50yr_2.
    const int n = ++seen[t];
    labels.push_back(std::to_string(t) + "yr" + (n > 1 ? "_" + std::to_string(n) : ""));
  }
  return labels;
}

// Gives twice as many names as times: 50 and 100 with prefix gm_ become gm_50yr, gm_100yr,
// gm_50yr_sigma, gm_100yr_sigma.
std::vector<std::string> exposure_names(const std::vector<std::int32_t>& iexp,
                                        const std::string& prefix) {
  std::vector<std::string> names;
  for (const char* side : {"", "_sigma"}) {
    for (const std::string& t : exposure_labels(iexp)) names.push_back(prefix + t + side);
  }
  return names;
}

namespace {

void csv_header(std::ostream& out, const MapTable& t) {
  out << t.meta << '\n';
  // Each key brings its own comma because lon and lat follow in every table.
  for (const std::string& k : t.key_names) out << k << ',';
  out << "lon,lat";
  for (const std::string& v : t.value_names) out << ',' << v;
  out << '\n';
}

}  // namespace

void write_map_csv(std::ostream& out, const MapTable& t) {
  csv_header(out, t);
  for (const MapRow& r : t.rows) {
    for (const std::int32_t k : r.keys) out << k << ',';
    out << number(r.lon) << ',' << number(r.lat);
    for (const float v : r.values) out << ',' << (std::isnan(v) ? "" : number(v));
    out << '\n';
  }
}

// Longitudes are written as given, so the caller must already have them positive to the east.
void write_map_geojson(std::ostream& out, const MapTable& t) {
  out << "{\"type\": \"FeatureCollection\", \"features\": [";
  const char* sep = "\n";
  for (const MapRow& r : t.rows) {
    out << sep << "{\"type\": \"Feature\", \"geometry\": {\"type\": \"Point\", \"coordinates\": ["
        << number(r.lon) << ", " << number(r.lat) << "]}, \"properties\": {";
    // Shared by both loops, so the comma between the last key and the first value is right even
    // when a row has no keys.
    const char* psep = "";
    for (std::size_t i = 0; i < r.keys.size(); ++i) {
      out << psep << json_quoted(t.key_names[i]) << ": " << r.keys[i];
      psep = ", ";
    }
    for (std::size_t i = 0; i < r.values.size(); ++i) {
      const float v = r.values[i];
      // JSON has no NaN, so a missing value is written as null.
      out << psep << json_quoted(t.value_names[i]) << ": " << (std::isnan(v) ? "null" : number(v));
      psep = ", ";
    }
    out << "}}";
    sep = ",\n";
  }
  out << "\n]}\n";
}

}  // namespace hazbox::exporting

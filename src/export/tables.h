// Shared pieces of the export writers: number and field formatting, column names, and the
// CSV and GeoJSON writers of a table of numbers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "deck.h"
#include "quoting.h"

namespace hazbox::exporting {

// The shortest decimal that reads back as exactly v ("0.02", "1.5e-07").
std::string number(float v);
// A text of the metadata line, in double quotes with inner quotes doubled, and control bytes
// and the backslash written \xNN as the messages write them, so that the line stays one line.
std::string quoted(const std::string& text);

// "# hazbox VERSION, key=value, ..." with the values already formatted.
using Fields = std::vector<std::pair<std::string, std::string>>;
std::string metadata(const Fields& fields);
// title, prob, sigma, scale and deck: the metadata of a run's exports.
Fields run_fields(const Head& head, const Extprb& extprb, const Scale& scale,
                  const std::string& deck);

// Box levels k = 5 .. nball of the curves, a level equal to the one below left out (it has
// the same exceedance), and their names with 4 decimals, or more when two would coincide.
std::vector<std::int32_t> curve_levels(const Boxlev& boxlev, const Nbox& nbox);
std::vector<std::string> level_names(const Boxlev& boxlev, const std::vector<std::int32_t>& k);

// "50yr" for each exposure time; a time given again is "50yr_2", so that no two columns share
// a name.
std::vector<std::string> exposure_labels(const std::vector<std::int32_t>& iexp);
// "gm_50yr" for each exposure time, then "gm_50yr_sigma" for each.
std::vector<std::string> exposure_names(const std::vector<std::int32_t>& iexp,
                                        const std::string& prefix);

// A table of numbers: leading key columns (integers), lon, lat, then values.
struct MapRow {
  std::vector<std::int32_t> keys;
  float lon = 0, lat = 0;
  std::vector<float> values;
};
struct MapTable {
  std::string meta;                    // the metadata line
  std::vector<std::string> key_names;  // e.g. "site", or "block", "record"
  std::vector<std::string> value_names;
  std::vector<MapRow> rows;
};
void write_map_csv(std::ostream& out, const MapTable& t);
// A FeatureCollection of Points [lon, lat], keys and values as properties (RFC 7946).
void write_map_geojson(std::ostream& out, const MapTable& t);

}  // namespace hazbox::exporting

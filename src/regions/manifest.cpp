#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "json.h"
#include "regions.h"

namespace hazbox::regions {

namespace {

constexpr char kFormat[] = "hazbox-split manifest 1";

// A JSON string; control bytes as \u00XX.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) {
      char x[8];
      std::snprintf(x, sizeof x, "\\u%04X", static_cast<unsigned>(b));
      out += x;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string window_fields(const Window& w) {
  std::ostringstream o;
  o << "\"rows\": [" << w.row1 << ", " << w.row2 << "], \"cols\": [" << w.col1 << ", " << w.col2
    << "], \"inner_sites\": " << w.rows() * w.cols()
    << ", \"line_sites\": " << (w.line_sites ? "true" : "false");
  return o.str();
}

std::int32_t whole_number(const Json& v) {
  const double d = v.number();
  if (d != static_cast<double>(static_cast<std::int32_t>(d))) {
    throw std::runtime_error("json: not a whole number");
  }
  return static_cast<std::int32_t>(d);
}

Window read_window(const Json& j) {
  Window w;
  w.row1 = whole_number(j["rows"][0]);
  w.row2 = whole_number(j["rows"][1]);
  w.col1 = whole_number(j["cols"][0]);
  w.col2 = whole_number(j["cols"][1]);
  w.line_sites = j["line_sites"].boolean();
  return w;
}

}  // namespace

std::string manifest_json(const Manifest& m) {
  std::ostringstream o;
  o << "{\n  \"format\": " << quoted(kFormat) << ",\n  \"deck\": " << quoted(m.deck)
    << ",\n  \"deck_sha256\": " << quoted(m.deck_sha256) << ",\n  \"title\": " << quoted(m.title)
    << ",\n  \"nbord\": " << m.nbord << ",\n  \"line_sites\": " << m.npts << ",\n  \"window\": {"
    << window_fields(m.whole) << "},\n  \"windows\": [";
  for (std::size_t i = 0; i < m.windows.size(); ++i) {
    const ManifestWindow& w = m.windows[i];
    o << (i == 0 ? "\n" : ",\n") << "    {\"name\": " << quoted(w.name) << ", "
      << window_fields(w.window) << ", \"run_sites\": " << w.run_sites
      << ", \"deck\": " << quoted(w.deck) << ", \"deck_sha256\": " << quoted(w.deck_sha256) << "}";
  }
  o << "\n  ]\n}\n";
  return o.str();
}

Manifest read_manifest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RegionError(path + ": no manifest (is this the folder of a split?)");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Manifest m;
  try {
    const Json doc = Json::parse(text);
    if (doc["format"].text() != kFormat) throw std::runtime_error("json: not a split manifest");
    m.deck = doc["deck"].text();
    m.deck_sha256 = doc["deck_sha256"].text();
    m.title = doc["title"].text();
    m.nbord = whole_number(doc["nbord"]);
    m.npts = whole_number(doc["line_sites"]);
    m.whole = read_window(doc["window"]);
    const Json& ws = doc["windows"];
    for (std::size_t i = 0; i < ws.size(); ++i) {
      ManifestWindow w;
      w.name = ws[i]["name"].text();
      w.window = read_window(ws[i]);
      w.run_sites = whole_number(ws[i]["run_sites"]);
      w.deck = ws[i]["deck"].text();
      w.deck_sha256 = ws[i]["deck_sha256"].text();
      m.windows.push_back(w);
    }
  } catch (const std::runtime_error& e) {
    throw RegionError(path + ": not a manifest of hazbox-split (" + e.what() + ")");
  }
  if (m.windows.empty()) throw RegionError(path + ": the manifest lists no window");
  return m;
}

}  // namespace hazbox::regions

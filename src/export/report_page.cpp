/*
 * Builds a self-contained HTML page by putting a run's data, as one JSON object, into a template
 * carried by the program. Short facts go in as plain JSON numbers and strings; long arrays are
 * turned into little-endian bytes, compressed when large, and written as base64 with their type
 * and count. Text is brought to UTF-8 before it is quoted for its place. The finished object then
 * goes to the template writer, which takes any title and data and replaces the marks in one
 * forward pass.
 */
#include "report_page.h"

#include <zlib.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "quoting.h"
#include "tables.h"

namespace hazbox::exporting {

// Read as zero-terminated strings when they become string views, so the arrays must end in a NUL
// and hold none earlier.
extern const char kPageHtml[];
extern const char kPageCss[];
extern const char kPageJs[];

namespace {

// Exactly 65536 bytes still go in uncompressed; the test is for more than this.
constexpr std::size_t kGzipAbove = 64u << 10;

// Each 3 bytes become 4 digits of 6 bits. A rest of 1 or 2 bytes is padded with '=': "Ma" gives 77
// >> 2 = 19 'T', then 22 'W', then 4 'E', so "TWE=", and "M" alone gives "TQ==".
std::string base64(std::string_view bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 4 bytes need 6 / 3 * 4 = 8 digits.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Through unsigned char, because a negative char would index outside the digit table.
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const auto c = static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[a >> 2];
    out += kDigits[((a & 3) << 4) | (b >> 4)];
    out += kDigits[((b & 15) << 2) | (c >> 6)];
    out += kDigits[c & 63];
  }
  if (i < bytes.size()) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const bool two = i + 1 < bytes.size();
    const auto b = two ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    out += kDigits[a >> 2];
    out += kDigits[((a & 3) << 4) | (b >> 4)];
    out += two ? kDigits[(b & 15) << 2] : '=';
    out += '=';
  }
  return out;
}

// A gzip stream of `bytes` (no name, time 0: the same bytes every run).
std::string gzip(std::string_view bytes) {
  z_stream z{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer in place of its own.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("report page: the compressor did not start");
  }
  // deflateBound gives room for the worst case, so a single call with Z_FINISH can complete the
  // stream.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  // zlib's input pointer is not const by default, but deflate only reads through it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // Ends the stream before the status is tested, so that its memory is released when the exception
  // is thrown too.
  deflateEnd(&z);
  if (status != Z_STREAM_END) throw std::runtime_error("report page: compression failed");
  return out;
}

// {"t":TYPE,"z":0 or 1,"n":COUNT,"b":BASE64}; COUNT of values, or of bytes for a text.
std::string packed(const char* type, std::size_t n, std::string bytes) {
  // Decided on the raw size, before bytes is replaced. The flag z tells the page whether to
  // inflate, and n always counts the raw content.
  const bool z = bytes.size() > kGzipAbove;
  if (z) bytes = gzip(bytes);
  return std::string("{\"t\":\"") + type + "\",\"z\":" + (z ? "1" : "0") +
         ",\"n\":" + std::to_string(n) + ",\"b\":\"" + base64(bytes) + "\"}";
}

// Takes the value's bits apart from the lowest byte up, so the result is little-endian on any
// machine: 1.0f is 3f800000 and becomes 00 00 80 3f. No rounding takes place.
template <class T>
std::string array(const char* type, const std::vector<T>& v) {
  static_assert(sizeof(T) == 4);
  std::string bytes(v.size() * 4, '\0');
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto u = std::bit_cast<std::uint32_t>(v[i]);
    for (int k = 0; k < 4; ++k, u >>= 8) bytes[4 * i + k] = static_cast<char>(u & 0xff);
  }
  return packed(type, v.size(), std::move(bytes));
}

std::string f32(const std::vector<float>& v) { return array("f32", v); }
std::string i32(const std::vector<std::int32_t>& v) { return array("i32", v); }

// Length of the UTF-8 sequence at s[i], or 0 when it is not a well-formed one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // Bytes 80 to bf only continue a sequence, and c0 and c1 could only start an overlong one, so
  // they count as no start.
  const std::size_t n = b < 0x80                 ? 1
                        : b >= 0xc2 && b < 0xe0  ? 2
                        : b >= 0xe0 && b < 0xf0  ? 3
                        : b >= 0xf0 && b <= 0xf4 ? 4
                                                 : 0;
  // Also covers a sequence cut off by the end of the text, before the loop reads past it.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 0;
  }
  return n;
}

// The text as UTF-8: a byte that starts no well-formed sequence (a deck written in Latin-1)
// becomes that Latin-1 letter.
std::string as_utf8(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_length(s, i);
    if (n > 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    // Only bytes from 80 up get here, as an ASCII byte is a sequence of its own. e9 becomes c3 a9.
    // One byte is consumed, so the next is examined afresh.
    const auto b = static_cast<unsigned char>(s[i++]);
    out += static_cast<char>(0xc0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3f));
  }
  return out;
}

// A JSON string that is safe inside a script element: the characters that could end the
// element escaped too.
std::string json_text(std::string_view text) { return script_json_quoted(as_utf8(text)); }

// A number as the CSV files write it; JSON has no NaN or infinity, so those are null.
std::string json_number(float v) {
  const std::string s = number(v);
  // "nan" and "inf" contain one of these letters; a decimal number, even with an exponent,
  // contains neither.
  return s.find_first_of("ni") == std::string::npos ? s : "null";
}

// Joins what `each` returns as a JSON array, so `each` must yield finished JSON. An empty vector
// gives [].
template <class T, class F>
std::string list(const std::vector<T>& v, F each) {
  std::string out = "[";
  for (std::size_t i = 0; i < v.size(); ++i) out += (i > 0 ? "," : "") + each(v[i]);
  return out + "]";
}

std::string texts(const std::vector<std::string>& v) {
  return list(v, [](const std::string& s) { return json_text(s); });
}

// Each site's text as UTF-8, joined by NUL bytes.
std::string joined_text(const std::vector<std::string>& v) {
  std::string bytes;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // The separator is written for empty texts too, which keeps the position of a text equal to
    // that of its site: "a", "", "b" become a NUL NUL b.
    if (i > 0) bytes += '\0';
    bytes += as_utf8(v[i]);
  }
  // Taken beforehand, because the order in which arguments are evaluated is not fixed and bytes is
  // moved from in the same call.
  const std::size_t n = bytes.size();
  return packed("txt", n, std::move(bytes));
}

std::string summary(const ReportPage& p) {
  const std::string ints = list(p.iexp, [](std::int32_t t) { return std::to_string(t); });
  return "{\"title\":" + json_text(p.title) + ",\"deck\":" + json_text(p.deck) +
         ",\"sha256\":" + json_text(p.deck_sha256) + ",\"version\":" + json_text(p.version) +
         ",\"prob\":" + json_number(p.prob) + ",\"sigma\":" + json_number(p.sigma) +
         ",\"scale\":" + json_number(p.scale) + ",\"iexp\":" + ints +
         ",\"rows\":" + std::to_string(p.rows) + ",\"cols\":" + std::to_string(p.cols) +
         ",\"nbord\":" + std::to_string(p.nbord) + ",\"step\":" + json_number(p.step) +
         ",\"step_km\":" + json_number(p.step_km) +
         ",\"grid_sites\":" + std::to_string(p.grid_sites) +
         ",\"line_sites\":" + std::to_string(p.line_sites) + ",\"warnings\":" + texts(p.warnings) +
         "}";
}

std::string sources(const ReportPage& p) {
  return list(p.sources, [](const PageSource& s) {
    return "{\"kind\":" + json_text(s.kind) + ",\"name\":" + json_text(s.name) +
           ",\"levels\":" + std::to_string(s.levels) + ",\"rate\":" + json_number(s.rate) +
           ",\"line\":" + std::to_string(s.line) +
           ",\"parts\":" + list(s.parts, [](const std::vector<float>& v) { return f32(v); }) + "}";
  });
}

std::string shares(const ReportPage& p) {
  if (p.share_ids.empty()) return "null";
  // "slots" gives the page the number of places per site, which it needs to cut the flat arrays
  // into sites.
  return "{\"ids\":" + list(p.share_ids, [](std::int32_t i) { return std::to_string(i); }) +
         ",\"names\":" + texts(p.share_names) + ",\"slots\":" + std::to_string(kPageParts) +
         ",\"which\":" + i32(p.share_which) + ",\"values\":" + f32(p.shares) +
         ",\"curves\":" + f32(p.source_curves) + "}";
}

// The sites of --deagg; null without them.
std::string deagg(const ReportPage& p) {
  if (p.deagg.empty()) return "null";
  return list(p.deagg, [](const PageDeagg& g) {
    return "{\"isite\":" + std::to_string(g.isite) + ",\"cells\":" + f32(g.cells) +
           ",\"summary\":" + f32(g.summary) + "}";
  });
}

// "values" lists its arrays in the order of "blocks", so the two match by position. Free text
// passes through json_text and arrays are base64, which has no '<', as write_page requires of its
// data.
std::string data(const ReportPage& p) {
  std::string d = "{\"summary\":" + summary(p);
  d += ",\"maps\":" + texts(p.maps);
  d += ",\"breaks\":" + list(p.breaks, json_number);
  d += ",\"blocks\":" + list(p.blocks, [](const PageBlock& b) {
         return "{\"number\":" + std::to_string(b.number) + ",\"name\":" + json_text(b.name) + "}";
       });
  d += ",\"site\":{\"n\":" + std::to_string(p.isite.size()) + ",\"isite\":" + i32(p.isite) +
       ",\"row\":" + i32(p.row) + ",\"col\":" + i32(p.col) + ",\"lon\":" + f32(p.lon) +
       ",\"lat\":" + f32(p.lat) + ",\"sdmin\":" + f32(p.sdmin) + ",\"cell\":" + f32(p.cell) + "}";
  d += ",\"values\":" + list(p.blocks, [](const PageBlock& b) { return f32(b.values); });
  d += ",\"levels\":" + f32(p.levels) + ",\"curves\":" + f32(p.curves);
  d += ",\"shares\":" + shares(p);
  d += ",\"deagg\":" + deagg(p);
  d += ",\"text\":" + (p.text.empty() ? "null" : joined_text(p.text));
  d += ",\"window\":" + f32(p.window) + ",\"sources\":" + sources(p) + "}";
  return d;
}

// Text for the page's HTML: the five special characters as entities.
std::string html_text(std::string_view s) {
  std::string out;
  // One pass over the input, so the '&' of an inserted entity is not escaped again. Bytes of
  // multi-byte letters pass unchanged.
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

void write_report_page(std::ostream& out, const ReportPage& page) {
  write_page(out, page.title, "report", page.run_times, data(page));
}

void write_page(std::ostream& out, std::string_view title, std::string_view kind,
                std::string_view run_times, std::string_view data) {
  const std::string head =
      (title.empty() ? "hazbox" : html_text(as_utf8(title))) + " — hazbox " + std::string(kind);
  const std::string times = html_text(run_times);
  // The marks must stand in the template in this order, since each search starts behind the one
  // before. Inserted text is not searched, so a mark that happens to occur in the data stays as it
  // is. The views refer to head and times, which have to live until the loop ends.
  const std::pair<std::string_view, std::string_view> fills[] = {{"@TITLE@", head},
                                                                 {"@CSS@", kPageCss},
                                                                 {"@RUN_TIMES@", times},
                                                                 {"@DATA@", data},
                                                                 {"@JS@", kPageJs}};
  std::string_view html = kPageHtml;
  for (const auto& [mark, text] : fills) {
    const std::size_t at = html.find(mark);
    // The parts before a missing mark have already gone to the stream when this is thrown.
    if (at == std::string_view::npos)
      throw std::logic_error("report page: no mark " + std::string(mark));
    out << html.substr(0, at) << text;
    html.remove_prefix(at + mark.size());
  }
  out << html;
}

std::string run_times_text(double cpu, double wall) {
  char b[64];
  std::snprintf(b, sizeof b, "cpu %.2f s, wall %.2f s", cpu, wall);
  return b;
}

}  // namespace hazbox::exporting

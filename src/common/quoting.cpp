/*
 * Builds each quoted text byte by byte in a new string; the script form runs over the finished
 * JSON string and replaces three characters that JSON escaping leaves alone.
 */
#include "quoting.h"

#include <cstdio>

namespace hazbox {

std::string csv_quoted(std::string_view text) {
  std::string q = "\"";
  for (const char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + '"';
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  return csv_quoted(text);
}

std::string json_quoted(std::string_view text) {
  std::string q = "\"";
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte is negative and would pass for a control byte below 0x20.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7f) {
      char x[8];
      std::snprintf(x, sizeof x, "\\u%04X", static_cast<unsigned>(b));
      q += x;
      continue;
    }
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + '"';
}

std::string csv_unquoted(std::string_view field) {
  if (field.size() < 2 || field.front() != '"') return std::string(field);
  std::string text;
  // Runs between the outer quotes; after an inner quote the second of its pair is stepped over, so
  // "a""b" gives a"b.
  for (std::size_t i = 1; i + 1 < field.size(); ++i) {
    text += field[i];
    if (field[i] == '"') ++i;
  }
  return text;
}

std::string script_json_quoted(std::string_view text) {
  std::string out;
  for (const char c : json_quoted(text)) {
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace hazbox

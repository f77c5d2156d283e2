// Texts quoted for the files that other programs read: CSV fields and JSON strings.
#pragma once

#include <string>
#include <string_view>

namespace hazbox {

// A CSV field in double quotes, an inner quote doubled.
std::string csv_quoted(std::string_view text);
// A CSV field as it stands, or quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);
// A CSV field's text: a quoted one without its quotes, its inner quotes undoubled.
std::string csv_unquoted(std::string_view field);
// A JSON string in double quotes: a quote and a backslash escaped, the control bytes (and DEL)
// written \u00XX.
std::string json_quoted(std::string_view text);

// json_quoted for a script element of a page: '<', '>' and '&' as \u003c, \u003e, \u0026
// too, so that no text can end the element.
std::string script_json_quoted(std::string_view text);

}  // namespace hazbox

/*
 * Cuts the data block and the run times out of a report page by searching for the exact tags
 * around them, without parsing the HTML. A missing tag or a piece that fails its check gives an
 * empty string.
 */
#include "page_data.h"

#include <stdexcept>

#include "json.h"

namespace hazbox::compare {

namespace {

// The result is a view into text, so it lasts only as long as text does.
std::string_view between(std::string_view text, std::string_view open, std::string_view close) {
  const std::size_t at = text.find(open);
  if (at == std::string_view::npos) return {};
  const std::size_t end = text.find(close, at + open.size());
  if (end == std::string_view::npos) return {};
  return text.substr(at + open.size(), end - at - open.size());
}

}  // namespace

std::string page_data(std::string_view html) {
  const std::string data(
      between(html, "<script id=\"hazbox-data\" type=\"application/json\">", "</script>"));
  if (data.empty() || data.find('<') != std::string::npos) return {};
  try {
    // Parsed only as a check; the caller gets the original text.
    if (Json::parse(data).kind() != Json::Kind::kObject) return {};
  } catch (const std::runtime_error&) {
    return {};
  }
  return data;
}

std::string page_run_times(std::string_view html) {
  const std::string_view t = between(html, "<span id=\"run-times\">", "</span>");
  return t.find('<') == std::string_view::npos ? std::string(t) : std::string();
}

}  // namespace hazbox::compare

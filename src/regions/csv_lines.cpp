/*
 * Cuts export text into lines and lines into fields without copying: both functions only return
 * positions in the caller's text.
 */
#include "csv_lines.h"

#include <algorithm>

namespace hazbox::regions {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < text.size();) {
    // Without the min, a last line without a line end would give npos, and end + 1 would wrap to 0
    // and start over.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

void fields(std::string_view line, Spans& out) {
  out.clear();
  std::size_t at = 0;
  for (;;) {
    const std::size_t begin = at;
    bool quoted = false;
    while (at < line.size() && (quoted || line[at] != ',')) {
      // Quotes stay inside the span. A doubled quote flips the state twice and so changes nothing.
      if (line[at] == '"') quoted = !quoted;
      ++at;
    }
    out.emplace_back(begin, at);
    if (at == line.size()) return;
    ++at;
  }
}

}  // namespace hazbox::regions

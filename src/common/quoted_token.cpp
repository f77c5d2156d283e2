/*
 * Renders a token for messages in double quotes, writing control, non-ASCII, quote and backslash
 * bytes as \xHH, and marks with "..." a token cut after 40 bytes.
 */
#include <cstdio>

#include "format.h"

namespace hazbox {

std::string quoted_token(std::string_view token) {
  constexpr std::size_t kShown = 40;
  std::string s = "\"";
  for (std::size_t i = 0; i < token.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(token[i]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", static_cast<unsigned>(c));
      s += b;
    } else {
      s += static_cast<char>(c);
    }
  }
  s += token.size() > kShown ? "\"..." : "\"";
  return s;
}

}  // namespace hazbox

// SHA-256, for the checksums of decks that the exports and the split name.
#pragma once

#include <string>
#include <string_view>

namespace hazbox {

// SHA-256 of `bytes` as 64 lower-case hex digits, as sha256sum prints it.
std::string sha256_hex(std::string_view bytes);

}  // namespace hazbox

// SHA-256 of a file's bytes: the checksum by which decks and their results are matched.
#pragma once

#include <string>
#include <string_view>

namespace hazbox {

// SHA-256 of `bytes` as 64 lower-case hex digits, as sha256sum prints it.
std::string sha256_hex(std::string_view bytes);

}  // namespace hazbox

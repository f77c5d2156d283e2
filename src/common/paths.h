// What a file name leads to, before the file is opened or made.
#pragma once

#include <string>

namespace hazbox {

// The name after every symbolic link of its last component has been followed, dangling ones
// too (at most 40; a relative link is taken from the link's folder); the name itself when it
// is no link.
std::string followed_links(const std::string& path);

// Every byte of the file; "" where it cannot be opened.
std::string file_text(const std::string& path);

}  // namespace hazbox

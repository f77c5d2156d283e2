/*
 * Follows links by hand, one lstat and one read per hop, so that a link to a file not yet made
 * still yields its target's name.
 */
#include "paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace hazbox {

std::string followed_links(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::error_code ec;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    // A link /a/l that holds ../b gives /a/../b; the dots are kept.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p.string();
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace hazbox

// The files of a fuzz target: a folder of its own for the whole process, and whole files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fuzzing {

// /tmp/hazbox-fuzz-NAME-XXXXXX, made at the first call.
inline std::string work_dir(const char* name) {
  static const std::string dir = [name] {
    std::string pattern = std::string("/tmp/hazbox-fuzz-") + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return dir;
}

inline void spit(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace fuzzing

#include "testkit.h"

#include <fstream>
#include <sstream>

namespace hazbox::testkit {

std::string tests_path(const std::string& relative) {
  return std::string(HAZBOX_TESTS_DIR) + "/" + relative;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace hazbox::testkit

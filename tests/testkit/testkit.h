// Helpers shared by the test programs.
#pragma once

#include <string>

namespace hazbox::testkit {

// Absolute path of a file below tests/ (e.g. "data/fortran-io/output-vectors.tsv").
std::string tests_path(const std::string& relative);
// Whole contents of a file; empty when it does not exist.
std::string slurp(const std::string& path);

}  // namespace hazbox::testkit

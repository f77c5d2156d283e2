// Fuzz target: hazbox-export's readers of the work files. The first byte of the input chooses
// the reader (even: aux file 02, odd: aux file 03), the rest is the file. Every input must end
// in its export files or in one file error naming the file and the record; a file that is
// exported must give finite numbers only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export.h"
#include "fuzz_files.h"
#include "stop.h"

namespace {

// Numbers of the CSV files are written by the exporter; "nan" and "inf" are never valid.
void check_finite(const std::string& path) {
  const std::string text = fuzzing::slurp(path);
  const std::size_t header = text.find('\n', text.find('\n') + 1);
  if (header == std::string::npos) return;
  const std::string rows = text.substr(header);
  if (rows.find("nan") != std::string::npos || rows.find("inf") != std::string::npos) {
    std::fprintf(stderr, "FINDING: %s holds a NaN or an infinity\n", path.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string dir = fuzzing::work_dir("work-files"), file = dir + "/work", out = dir + "/out";
  const bool aux02 = data[0] % 2 == 0;
  fuzzing::spit(file, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  for (const char* f : {"/aux02.csv", "/aux02.geojson", "/aux03.csv"}) {
    std::remove((out + f).c_str());
  }
  try {
    if (aux02) {
      hazbox::export_aux02(file, out);
    } else {
      hazbox::export_aux03(file, out);
    }
  } catch (const hazbox::FileError&) {
    return 0;  // one message naming the file and the record; anything else is a finding
  }
  check_finite(out + (aux02 ? "/aux02.csv" : "/aux03.csv"));
  return 0;
}

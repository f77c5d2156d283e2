// Fuzz target: one whole run of the program on a deck made of the input, in a folder of its
// own. The input is the deck; a line "#AUX03" ends it, and the bytes after that line are aux
// file 03 at the start of the run. Every input must end in the normal end, a stop code or a
// clear input or file error; a run that ends normally must leave only finite, non-negative
// counts in aux file 03 and no NaN or infinity in the report.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "fuzz_files.h"

namespace {

using fuzzing::slurp;
using fuzzing::spit;

[[noreturn]] void finding(const std::string& what, const std::string& err) {
  std::fprintf(stderr, "FINDING: %s\nstandard error of the run:\n%s\n", what.c_str(), err.c_str());
  std::abort();
}

// Messages that only a fault of the program itself can give, at the start of a line (a
// deck's own text, quoted in a message, may hold the same words).
void check_messages(const std::string& err) {
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    for (const char* internal : {"internal fault", "index out of range", "arithmetic error"}) {
      if (line.rfind(internal, 0) == 0) finding(std::string("internal fault: ") + line, err);
    }
  }
}

void check_aux03(const std::string& aux03, const std::string& err) {
  if (aux03.size() % 228 != 0) finding("aux file 03 is not whole records of 55 reals", err);
  for (std::size_t r = 0; r < aux03.size(); r += 228) {
    for (std::size_t k = 0; k < 55; ++k) {
      float v;
      std::memcpy(&v, aux03.data() + r + 4 + 4 * k, 4);
      if (!std::isfinite(v) || v < 0.0f)
        finding("aux file 03 holds a NaN, infinite or negative count", err);
    }
  }
}

// The report's numbers are written by the program; the deck's own texts (the title, the
// attenuation function's name, the sources' names) are echoed, and are taken out of every line
// before it is searched for NaN or infinity.
void check_report(const std::string& report, const std::string& err) {
  std::istringstream in(report);
  std::string line;
  std::getline(in, line);
  std::vector<std::string> texts{line.substr(line.empty() ? 0 : 1)};  // the title, after \f
  const std::string area = " for area ";
  for (std::istringstream scan(report); std::getline(scan, line);) {
    const std::size_t at = line.find(area);
    if (at != std::string::npos) texts.push_back(line.substr(at + area.size(), 4));
  }
  while (std::getline(in, line)) {
    if (line.rfind(" attenuation function ", 0) == 0) continue;
    for (const std::string& t : texts) {
      if (t.empty()) continue;
      for (std::size_t at; (at = line.find(t)) != std::string::npos;) line.erase(at, t.size());
    }
    if (line.find("NaN") != std::string::npos || line.find("Inf") != std::string::npos) {
      finding("report line with a NaN or infinity: " + line, err);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = fuzzing::work_dir("deck");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.find("\n#AUX03\n");
  const std::string deck_path = dir + "/input.deck", aux03_path = dir + "/aux03";
  spit(deck_path, input.substr(0, mark));
  for (const char* f : {"/report.txt", "/aux02", "/aux03", "/aux03.tmp"})
    std::remove((dir + f).c_str());
  if (mark != std::string_view::npos) spit(aux03_path, input.substr(mark + 8));

  const hazbox::Files files{deck_path, dir + "/report.txt", dir + "/aux02", aux03_path};
  std::ostringstream err;
  std::streambuf* const cerr_buf = std::cerr.rdbuf(err.rdbuf());
  // One thread keeps the fuzzer fast; every eighth input (by its length, so that a finding
  // replays the same way) runs on three, so that the threaded site loop and its replay in site
  // order are fuzzed too.
  hazbox::RunOptions options;
  options.threads = size % 8 == 0 ? 3 : 1;
  const int status = hazbox::run_program(files, options);
  std::cerr.rdbuf(cerr_buf);

  const std::string e = err.str();
  if (status < 0 || status > 2) finding("exit status " + std::to_string(status), e);
  check_messages(e);
  if (status == 0) {
    check_aux03(slurp(aux03_path), e);
    check_report(slurp(dir + "/report.txt"), e);
  }
  return 0;
}

// compare.html: the report page's template over both runs' pages, which its script shows side
// by side with their difference and ratio.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compare.h"
#include "page_data.h"
#include "paths.h"
#include "quoting.h"
#include "report_page.h"

namespace hazbox::compare {

namespace {

namespace fs = std::filesystem;

// Seventeen significant digits bring back the same double when the page's script reads the number.
std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

}  // namespace

bool write_compare_page(std::ostream& out, const Export& a, const Export& b, const Tolerance& t) {
  const std::string page_a = file_text((fs::path(a.dir) / "report.html").string());
  const std::string page_b = file_text((fs::path(b.dir) / "report.html").string());
  const std::string data_a = page_data(page_a), data_b = page_data(page_b);
  // Returns before anything is written to out, so a false result leaves the stream untouched.
  if (data_a.empty() || data_b.empty()) return false;
  // The two data blocks go in as they stand, as nested objects, which works because page_data has
  // checked that each parses as a JSON object. The folder names are free text and so have to be
  // quoted for a script.
  const std::string data = "{\"compare\":{\"a\":" + data_a + ",\"b\":" + data_b + ",\"names\":[" +
                           script_json_quoted(a.dir) + "," + script_json_quoted(b.dir) +
                           "],\"rtol\":" + number(t.rtol) + ",\"atol\":" + number(t.atol) + "}}";
  const std::string times = "A: " + page_run_times(page_a) + "; B: " + page_run_times(page_b);
  exporting::write_page(out, a.title + " / " + b.title, "compare", times, data);
  return true;
}

}  // namespace hazbox::compare

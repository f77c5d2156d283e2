// compare.html: the report page's template over both runs' pages, which its script shows side
// by side with their difference and ratio.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compare.h"
#include "page_data.h"
#include "quoting.h"
#include "report_page.h"

namespace hazbox::compare {

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A JSON string that is safe inside a script element: no '<' left.
std::string json_safe(const std::string& text) {
  std::string out;
  for (const char c : json_quoted(text)) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

}  // namespace

bool write_compare_page(std::ostream& out, const Export& a, const Export& b, const Tolerance& t) {
  const std::string page_a = read_text(fs::path(a.dir) / "report.html");
  const std::string page_b = read_text(fs::path(b.dir) / "report.html");
  const std::string data_a = page_data(page_a), data_b = page_data(page_b);
  if (data_a.empty() || data_b.empty()) return false;
  const std::string data = "{\"compare\":{\"a\":" + data_a + ",\"b\":" + data_b + ",\"names\":[" +
                           json_safe(a.dir) + "," + json_safe(b.dir) +
                           "],\"rtol\":" + number(t.rtol) + ",\"atol\":" + number(t.atol) + "}}";
  const std::string times = "A: " + page_run_times(page_a) + "; B: " + page_run_times(page_b);
  exporting::write_page(out, a.title + " / " + b.title, "compare", times, data);
  return true;
}

}  // namespace hazbox::compare

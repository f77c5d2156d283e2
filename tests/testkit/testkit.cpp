/*
 * Runs the hazbox executable in a folder, gathers what it wrote, and compares results so that a
 * failure names the first difference. run_deck prepares a new folder and hands over to run_in_dir,
 * which saves the prompt answers; that and run_args both end in run_hazbox, which goes through the
 * shell and loads the files into an Outcome. The comparisons succeed at once on equal bytes and
 * search for a position only otherwise.
 */
#include "testkit.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string fresh_dir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::current_path() / ("run-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

Outcome run_deck(const std::string& name, const std::string& deck_text,
                 const std::string* aux03_before, const std::string& names) {
  // The folder is emptied first, so the aux03 written below is the only one the run can find.
  const std::string dir = fresh_dir(name);
  spit(dir + "/input.deck", deck_text);
  if (aux03_before != nullptr) spit(dir + "/aux03", *aux03_before);
  return run_in_dir(dir, names);
}

namespace {

// Runs `hazbox ARGS < input` in dir and collects what it left.
Outcome run_hazbox(const std::string& dir, const std::string& args, const std::string& input) {
  Outcome o;
  o.dir = dir;
  // The redirections belong to the command after cd, so `input` and both output names resolve
  // inside the run's folder.
  const std::string command = "cd '" + o.dir + "' && '" + HAZBOX_EXE + "' " + args + " < " + input +
                              " > stdout.txt 2> stderr.txt";
  const int raw = std::system(command.c_str());
  // -1 stands for a shell that did not exit normally.
  o.exit_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // A file the run did not write reads as empty, but one left in the folder by an earlier run is
  // picked up.
  o.report = slurp(o.dir + "/report.txt");
  o.aux02 = slurp(o.dir + "/aux02");
  o.aux03 = slurp(o.dir + "/aux03");
  o.out = slurp(o.dir + "/stdout.txt");
  o.err = slurp(o.dir + "/stderr.txt");
  return o;
}

}  // namespace

Outcome run_in_dir(const std::string& dir, const std::string& names) {
  spit(dir + "/names", names);
  return run_hazbox(dir, "", "names");
}

Outcome run_args(const std::string& dir, const std::string& args) {
  return run_hazbox(dir, args, "/dev/null");
}

std::string without_deck_warnings(const std::string& err) {
  std::istringstream in(err);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 matches only at the start of the line.
    if (line.rfind("warning: deck line", 0) != 0) kept += line + "\n";
  }
  return kept;
}

testing::AssertionResult SameLines(const std::string& label, const std::string& want,
                                   const std::string& got) {
  if (want == got) return testing::AssertionSuccess();
  std::istringstream w(want), g(got);
  std::string a, b;
  for (int line = 1;; ++line) {
    const bool more_w = static_cast<bool>(std::getline(w, a));
    const bool more_g = static_cast<bool>(std::getline(g, b));
    if (!more_w && !more_g) break;
    if (!more_w || !more_g || a != b) {
      return testing::AssertionFailure()
             << label << " line " << line << "\n  want: [" << (more_w ? a : "<end>") << "]\n"
             << "  got:  [" << (more_g ? b : "<end>") << "]";
    }
  }
  // Reached when getline yields equal lines from unequal texts: "a\n" and "a" differ only in the
  // final newline.
  return testing::AssertionFailure() << label << ": same lines, different line ends";
}

namespace {

// Bytes of the record framed at `at`: its two lengths and its data; 0 when `file` ends before
// the whole frame.
std::size_t frame_size(const std::string& file, std::size_t at) {
  // Needs at <= file.size(), or the unsigned difference wraps.
  if (file.size() - at < 4) return 0;
  std::uint32_t n = 0;
  // The length is little-endian, so the highest byte goes in first: dc 00 00 00 gives 220, and a
  // frame of 228 bytes.
  for (int k = 3; k >= 0; --k) n = n << 8 | static_cast<unsigned char>(file[at + k]);
  const std::size_t size = std::size_t{n} + 8;
  return file.size() - at < size ? 0 : size;
}

std::string byte_text(const std::string& file, std::size_t at) {
  if (at >= file.size()) return "<end>";
  char b[8];
  // Going through unsigned char stops a byte such as 0xff from being sign-extended past two
  // digits.
  std::snprintf(b, sizeof b, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(file[at])));
  return b;
}

// Where byte k of a frame of `size` bytes lies, as the record's reader sees it.
std::string place_in_frame(std::size_t k, std::size_t size) {
  if (k < 4) return "its leading length";
  if (size != 0 && k >= size - 4) return "its trailing length";
  return "data byte " + std::to_string(k - 4);
}

}  // namespace

testing::AssertionResult SameRecords(const std::string& label, const std::string& want,
                                     const std::string& got) {
  if (want == got) return testing::AssertionSuccess();
  std::size_t at = 0;
  for (int record = 1;; ++record) {
    const std::size_t w = frame_size(want, at), g = frame_size(got, at);
    if (at == want.size() || at == got.size()) {
      return testing::AssertionFailure()
             << label << ": want " << (at == want.size() ? "no" : "a") << " record " << record
             << " at byte " << at << " of the file, got " << (at == got.size() ? "none" : "one");
    }
    // All bytes before `at` are already known to be equal, so the search starts there.
    std::size_t k = at;
    const std::size_t common = std::min(want.size(), got.size());
    while (k < common && want[k] == got[k]) ++k;
    if (w == 0 || g == 0 || k < at + w) {
      return testing::AssertionFailure()
             << label << " record " << record << " (at byte " << at << " of the file), "
             << place_in_frame(k - at, w != 0 ? w : g) << ": want " << byte_text(want, k)
             << ", got " << byte_text(got, k);
    }
    // Both files share this whole frame, length included, so one step keeps them aligned.
    at += w;
  }
}

std::string without_run_times(std::string html) {
  const std::string open = "<span id=\"run-times\">";
  const std::size_t at = html.find(open);
  if (at == std::string::npos) return html;
  const std::size_t from = at + open.size();
  // Only the text between the tags goes; without a closing tag the count runs past the end and
  // erase removes the rest.
  return html.erase(from, html.find("</span>", from) - from);
}

}  // namespace hazbox::testkit

#include <filesystem>
#include <memory>
#include <vector>

#include "new_file.h"
#include "regions.h"

namespace hazbox::regions {

namespace fs = std::filesystem;

namespace {

// A file of the split, written whole under its temporary name; the split renames them all
// once every one is written.
std::unique_ptr<NewFile> written(const fs::path& path, const std::string& bytes, const char* role) {
  auto f = std::make_unique<NewFile>(path.string(), role);
  f->out() << bytes;
  f->close();
  return f;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string window_name(std::size_t n, std::size_t count) {
  std::string digits = std::to_string(n);
  // Names of one split share a width, so they sort in window order: 7 of 12 gives w007, 7 of 1200
  // gives w0007. n must not exceed count, or width - digits.size() wraps around.
  const std::size_t width = std::max<std::size_t>(3, std::to_string(count).size());
  return "w" + std::string(width - digits.size(), '0') + digits;
}

// One job: the window's run in argument form on `threads` threads (the jobs run side by side,
// so one each keeps the cores from being oversubscribed), exporting into the window's folder;
// standard error is kept there, where the merge reads how the run ended.
std::string job_line(const SplitOptions& opt, const fs::path& dir, const std::string& deck) {
  auto w = [&](const std::string& name) { return " " + shell_word((dir / name).string()); };
  return shell_word(opt.hazbox) + " -j " + std::to_string(opt.threads) + " --export " +
         shell_word(dir.string()) + (opt.west_positive ? " --west-positive" : "") + w(deck) +
         w("report") + w("aux02") + w("aux03") + " 2>" + shell_word((dir / "stderr.txt").string());
}

}  // namespace

// Makes s a single shell word. An empty s becomes '' so that the argument does not vanish, and a
// quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shell_word(std::string_view s) {
  bool plain = !s.empty();
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ':' ||
                    c == '=' || c == ',';
    plain = plain && ok;
  }
  if (plain) return std::string(s);
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Manifest split(const std::string& deck_path, const std::string& outdir, const SplitOptions& opt) {
  const DeckHead head = read_head(deck_path);
  const Grid& g = head.model->grid;
  if (head.model->head.isw != 0) {
    throw RegionError(deck_path + ": isw = " + std::to_string(head.model->head.isw) +
                      ": a continuation adds to an aux file 03 of the whole window, which no "
                      "window's run can read; split the deck with isw 0");
  }
  const std::vector<Window> windows = plan_windows(g, opt.shape);
  const fs::path out = fs::absolute(outdir).lexically_normal();
  // The jobs file holds one command a line.
  if (out.string().find_first_of("\n\r") != std::string::npos ||
      opt.hazbox.find_first_of("\n\r") != std::string::npos) {
    throw RegionError("a line end in the name of the folder or of the program: " + out.string());
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) throw RegionError("cannot make the folder " + out.string() + ": " + ec.message());

  Manifest m;
  m.deck = fs::absolute(deck_path).lexically_normal().string();
  m.deck_sha256 = sha256_hex(head.bytes);
  m.title = trimmed(head.model->head.title);
  m.nbord = g.nbord;
  m.npts = g.npts;
  m.whole = Window{g.irow1, g.irow2in, g.icol1, g.icol2in, true};
  std::string jobs;
  std::vector<std::unique_ptr<NewFile>> files;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    ManifestWindow w;
    w.name = window_name(i + 1, windows.size());
    w.window = windows[i];
    w.run_sites = w.window.run_sites(m.nbord, m.npts);
    const std::string text = window_deck(head, w.window);
    w.deck_sha256 = sha256_hex(text);
    // The checksum in the name reaches the export's metadata line, so the merge can tell
    // the results of this deck from those of another one left in the same folder.
    w.deck = w.name + "-" + w.deck_sha256.substr(0, 16) + ".deck";
    const fs::path dir = out / w.name;
    fs::create_directories(dir, ec);
    if (ec) throw RegionError("cannot make the folder " + dir.string() + ": " + ec.message());
    files.push_back(written(dir / w.deck, text, "window deck"));
    jobs += job_line(opt, dir, w.deck) + "\n";
    m.windows.push_back(w);
  }
  files.push_back(written(out / "jobs", jobs, "jobs file"));
  files.push_back(written(out / "manifest.json", manifest_json(m), "manifest"));
  for (const auto& f : files) f->commit();
  return m;
}

}  // namespace hazbox::regions

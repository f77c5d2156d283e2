// hazbox-split DECK [--sites N | --rows R --cols C] [--slots S] [--threads T] [--hazbox PROGRAM]
//              [--west-positive] OUTDIR
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "regions.h"
#include "sizes.h"
#include "stop.h"

namespace {

constexpr char kUsage[] =
    "usage: hazbox-split DECK [--sites N | --rows R --cols C] [--slots S] [--threads T]\n"
    "                    [--hazbox PROGRAM] [--west-positive] OUTDIR\n"
    "  Cuts the window of DECK into windows of at most N inner sites (default: as many as\n"
    "  one run holds with the border), or of at most R rows and C columns, and writes into OUTDIR\n"
    "  a deck per window (OUTDIR/wNNN/), OUTDIR/jobs (one hazbox --export command line per\n"
    "  window) and OUTDIR/manifest.json. --slots S makes the window count a multiple of S, so\n"
    "  that S jobs at a time run in even waves. Each job runs on T threads (default 1: the jobs\n"
    "  share the cores). PROGRAM is the hazbox the job lines run (default: the one beside\n"
    "  hazbox-split). --west-positive passes that switch to every job (the deck's longitudes\n"
    "  count west). Run the jobs, e.g.\n"
    "    parallel -j 8 --joblog OUTDIR/joblog < OUTDIR/jobs\n"
    "  then join them with hazbox-merge OUTDIR.\n";

int usage_error(const std::string& why) {
  std::cerr << "hazbox-split: " << why << "\n" << kUsage;
  return 2;
}

bool count(const std::string& text, std::int32_t& v) {
  return hazbox::parse_integer(text, v) && v >= 1;
}

std::string beside_me(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  const std::filesystem::path sibling = self.parent_path() / "hazbox";
  return std::filesystem::exists(sibling, ec) ? sibling.string() : std::string("hazbox");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  hazbox::regions::SplitOptions opt;
  opt.hazbox = beside_me(argv[0]);
  std::vector<std::string> names;
  bool by_sites = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--west-positive") {
      opt.west_positive = true;
      continue;
    }
    if (a == "--sites" || a == "--rows" || a == "--cols" || a == "--slots" || a == "--threads" ||
        a == "--hazbox") {
      if (i + 1 == args.size()) return usage_error(a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--hazbox") {
        opt.hazbox = v;
        continue;
      }
      std::int32_t n = 0;
      if (!count(v, n)) return usage_error(a + " needs a whole number of 1 or more, not " + v);
      if (a == "--sites") opt.shape.sites = n, by_sites = true;
      if (a == "--rows") opt.shape.rows = n;
      if (a == "--cols") opt.shape.cols = n;
      if (a == "--slots") opt.shape.slots = n;
      if (a == "--threads") {
        if (n > hazbox::kMaxThreads) {
          return usage_error("--threads needs at most " + std::to_string(hazbox::kMaxThreads) +
                             " threads, as hazbox -j takes, not " + v);
        }
        opt.threads = n;
      }
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option " + a);
    } else {
      names.push_back(a);
    }
  }
  if (names.size() != 2) return usage_error("give a deck and an output folder");
  if (by_sites && (opt.shape.rows > 0 || opt.shape.cols > 0)) {
    return usage_error("give --sites or --rows and --cols, not both");
  }
  if (opt.shape.slots > 0 && (opt.shape.rows > 0 || opt.shape.cols > 0)) {
    return usage_error("give --slots or --rows and --cols, not both");
  }
  try {
    const hazbox::regions::Manifest m = hazbox::regions::split(names[0], names[1], opt);
    std::cout << m.windows.size() << " window(s) of " << m.grid_sites() << " inner sites";
    if (m.npts > 0) std::cout << " and " << m.npts << " line sites";
    std::cout << " in " << names[1] << "\n";
    return 0;
  } catch (const hazbox::RunError& e) {
    std::cerr << e.what() << std::endl;
  } catch (const hazbox::regions::RegionError& e) {
    std::cerr << "hazbox-split: " << e.what() << std::endl;
  } catch (const std::bad_alloc&) {
    std::cerr << "hazbox-split: " << names[0] << ": out of memory" << std::endl;
  }
  return 2;
}

// hazbox-split DECK [--sites N | --rows R --cols C] [--slots S] [--threads T] [--hazbox PROGRAM]
//              [--west-positive] OUTDIR
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "option_table.h"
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

// Returns the exit status as well as printing, so that main can end with a single return
// statement.
int usage_error(const std::string& why) {
  std::cerr << "hazbox-split: " << why << "\n" << kUsage;
  return 2;
}

// What the command line asks for.
struct SplitLine {
  // by_sites records that --sites was given, which shape_error() needs to tell a conflict with
  // --rows or --cols.
  hazbox::regions::SplitOptions opt;
  bool by_sites = false;
  bool help = false;
};

// Shared by the numeric options, so that zero, negative numbers and text that is no integer all
// end in the same UsageError. The option's name is passed in only for the message.
std::int32_t count(std::string_view option, std::string_view text) {
  std::int32_t v = 0;
  if (!hazbox::parse_integer(text, v) || v < 1) {
    throw hazbox::UsageError(std::string(option) + " needs a whole number of 1 or more, not " +
                             std::string(text));
  }
  return v;
}

void set_sites(SplitLine& l, std::string_view v) {
  l.opt.shape.sites = count("--sites", v);
  l.by_sites = true;
}
void set_rows(SplitLine& l, std::string_view v) { l.opt.shape.rows = count("--rows", v); }
void set_cols(SplitLine& l, std::string_view v) { l.opt.shape.cols = count("--cols", v); }
void set_slots(SplitLine& l, std::string_view v) { l.opt.shape.slots = count("--slots", v); }
void set_threads(SplitLine& l, std::string_view v) {
  const std::int32_t n = count("--threads", v);
  // The limit is checked while the command line is read, so a thread count that hazbox -j would
  // refuse does not get into the job lines.
  if (n > hazbox::kMaxThreads) {
    throw hazbox::UsageError("--threads needs at most " + std::to_string(hazbox::kMaxThreads) +
                             " threads, as hazbox -j takes, not " + std::string(v));
  }
  l.opt.threads = n;
}
void set_hazbox(SplitLine& l, std::string_view v) { l.opt.hazbox = v; }
void set_west_positive(SplitLine& l, std::string_view) { l.opt.west_positive = true; }
void set_help(SplitLine& l, std::string_view) { l.help = true; }

// The usage text above says what each does.
const hazbox::OptionRow<SplitLine> kOptions[] = {
    {"", "--sites", "N", "", set_sites},
    {"", "--rows", "R", "", set_rows},
    {"", "--cols", "C", "", set_cols},
    {"", "--slots", "S", "", set_slots},
    {"", "--threads", "T", "", set_threads},
    {"", "--hazbox", "PROGRAM", "", set_hazbox},
    {"", "--west-positive", "", "", set_west_positive},
    {"-h", "--help", "", "", set_help},
};

// What the names and the shape options leave wrong; empty when nothing.
std::string shape_error(const SplitLine& l, std::size_t names) {
  const hazbox::regions::Shape& s = l.opt.shape;
  if (names != 2) return "give a deck and an output folder";
  // count() lets no value below 1 through, so a number above 0 in rows or cols means that the
  // option was given. Giving just one of the two is already a conflict with --sites.
  if (l.by_sites && (s.rows > 0 || s.cols > 0))
    return "give --sites or --rows and --cols, not both";
  if (s.slots > 0 && (s.rows > 0 || s.cols > 0))
    return "give --slots or --rows and --cols, not both";
  return {};
}

// Finds the default program for the job lines. On Linux /proc/self/exe links to the running
// program, so /opt/bin/hazbox-split gives /opt/bin/hazbox. Where the link cannot be read, the
// folder is taken from argv[0].
std::string beside_me(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = argv0;
  const std::filesystem::path sibling = self.parent_path() / "hazbox";
  // With ec passed, exists() reports a failed lookup as false instead of throwing. The fallback is
  // the bare name "hazbox", which leaves it to the shell that runs the jobs to find the program on
  // its path.
  return std::filesystem::exists(sibling, ec) ? sibling.string() : std::string("hazbox");
}

}  // namespace

int main(int argc, char** argv) {
  // The views point into argv, which lives as long as main, so no copies are needed.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  SplitLine line;
  // Set before the options are applied, so that --hazbox can replace it.
  line.opt.hazbox = beside_me(argv[0]);
  std::vector<std::string> names;
  try {
    names = hazbox::apply_options<SplitLine>(args, kOptions, line);
  } catch (const hazbox::UsageError& e) {
    return usage_error(e.what());
  }
  // Help is answered before the names are counted; otherwise "hazbox-split --help" would fail for
  // want of a deck and a folder.
  if (line.help) {
    std::cout << kUsage;
    return 0;
  }
  if (const std::string why = shape_error(line, names.size()); !why.empty())
    return usage_error(why);
  const hazbox::regions::SplitOptions& opt = line.opt;
  try {
    // names holds exactly two entries here, the deck and the output folder, because shape_error()
    // has refused any other count.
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
  // Failures in the split itself give the same status as a usage error, but without the usage
  // text.
  return 2;
}

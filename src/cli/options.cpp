/*
 * Turns the program's arguments into a CommandLine and derives the output names for a run given
 * only its deck. apply_options looks up each option in kOptions and calls that row's setter, which
 * stores a value in the CommandLine or throws UsageError. The arguments left over become the file
 * names. check_names runs last, because whether a combination is valid can be judged only once
 * every option has been applied.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "cli.h"
#include "extras.h"
#include "threads.h"

namespace hazbox {

namespace {

void set_verbose(CommandLine& cl, std::string_view) { cl.run.verbose = true; }
void set_export(CommandLine& cl, std::string_view dir) {
  // An empty folder name must be refused here, since check_names takes an empty export_dir to mean
  // that --export was not given.
  if (dir.empty()) throw UsageError("option '--export' needs a folder name (DIR)");
  cl.run.export_dir = dir;
}
void set_all_blocks(CommandLine& cl, std::string_view) { cl.run.all_blocks = true; }
void set_netcdf(CommandLine& cl, std::string_view) { cl.run.netcdf = true; }
void set_cells(CommandLine& cl, std::string_view) { cl.run.cells = true; }
void set_west_positive(CommandLine& cl, std::string_view) { cl.run.west_positive = true; }
// Turns the parser's invalid_argument into a UsageError with the same text, so that a bad list is
// treated like other command line errors.
std::vector<float> number_list(std::string_view option, std::string_view text) {
  try {
    return exporting::positive_numbers(option, text);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
}
void set_return_periods(CommandLine& cl, std::string_view v) {
  cl.run.return_periods = number_list("--return-periods", v);
}
void set_levels(CommandLine& cl, std::string_view v) { cl.run.levels = number_list("--levels", v); }
void set_units(CommandLine& cl, std::string_view v) {
  if (v.empty()) throw UsageError("option '--units' needs a text (UNITS)");
  cl.run.units = v;
}
// Rising positive numbers, comma-separated.
void set_map_breaks(CommandLine& cl, std::string_view list) {
  // Declared outside the try block so that a list that fails to parse leaves it empty. The test
  // below then gives the same message for unreadable, empty and badly ordered lists.
  std::vector<float> breaks;
  try {
    breaks = exporting::positive_numbers("--map-breaks", list);
  } catch (const std::invalid_argument&) {
  }
  // With less_equal a repeated value counts as out of order, so 0.1,0.2 passes and 0.1,0.2,0.2 is
  // refused.
  if (breaks.empty() || !std::is_sorted(breaks.begin(), breaks.end(), std::less_equal<float>())) {
    throw UsageError("option '--map-breaks' needs rising positive numbers separated by " +
                     std::string("commas, not '") + std::string(list) + "'");
  }
  cl.run.map_breaks = breaks;
}
// Site numbers, each once: those curves.csv gives the run's sites.
void set_deagg(CommandLine& cl, std::string_view list) {
  std::vector<std::int32_t> sites;
  std::string_view rest = list;
  while (true) {
    // The item runs to the next comma, or to the end of the text when none is left.
    const std::string_view item = rest.substr(0, rest.find(','));
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    // Comparing end with the item's end refuses trailing characters such as "3x", and ec catches
    // empty items and numbers too large for 32 bits. The search through sites refuses repeats.
    if (ec != std::errc() || end != item.data() + item.size() || v < 1 ||
        std::find(sites.begin(), sites.end(), v) != sites.end()) {
      throw UsageError("option '--deagg' needs site numbers from 1, each once, separated by " +
                       std::string("commas, not '") + std::string(list) + "'");
    }
    sites.push_back(v);
    // An item as long as the rest means that no comma followed, so it was the last. After "3," the
    // rest is empty but the loop runs once more, and the empty item is refused.
    if (item.size() == rest.size()) break;
    rest.remove_prefix(item.size() + 1);
  }
  // The list is stored only after every item has passed, and a later --deagg replaces an earlier
  // one.
  cl.run.deagg = sites;
}
void set_threads(CommandLine& cl, std::string_view n) {
  std::int32_t v = 0;
  if (!parse_threads(n, v)) {
    throw UsageError("option '-j' needs a whole number of threads from 1 to 256, not '" +
                     std::string(n) + "'");
  }
  cl.run.threads = v;
}
// Modes rank run < check < version < help: --help wins over everything.
void set_mode(CommandLine& cl, CommandLine::Mode m) { cl.mode = std::max(cl.mode, m); }
void set_check(CommandLine& cl, std::string_view) { set_mode(cl, CommandLine::Mode::check); }
void set_help(CommandLine& cl, std::string_view) { set_mode(cl, CommandLine::Mode::help); }
void set_version(CommandLine& cl, std::string_view) { set_mode(cl, CommandLine::Mode::version); }

// Columns are short name, long name, value, help text and setter. An empty value column marks a
// switch: apply_options then refuses "--opt=V" and passes the setter an empty text. With a value
// column filled in, the option takes the next argument when there is no "=". An empty name never
// matches, because a looked-up name begins with '-'.
const Option kOptions[] = {
    {"", "--check", "", "read DECK as a run would: summary and warnings; no hazard, no file",
     set_check},
    {"-v", "--verbose", "", "at the normal end, one line: sites, sources, reports, times",
     set_verbose},
    {"", "--export", "DIR", "at the normal end, the curves, maps, sources and report.html into DIR",
     set_export},
    {"", "--all-blocks", "", "with --export, also one map per report block", set_all_blocks},
    {"", "--netcdf", "", "with --export, also hazard.nc: maps and curves on the turned grid",
     set_netcdf},
    {"", "--cells", "", "with --export, also cells.geojson: each grid site's cell as a polygon",
     set_cells},
    {"", "--west-positive", "",
     "with --export, the deck's longitudes count west: GeoJSON and netCDF get them negated",
     set_west_positive},
    {"", "--return-periods", "R,...",
     "with --export, the maps also hold the level of each return period R (years)",
     set_return_periods},
    {"", "--levels", "G,...",
     "with --export, the maps also hold the yearly rate and return period of each ground motion",
     set_levels},
    {"", "--units", "UNITS",
     "with --export, the units of the attenuation table's ground motions (default: table units)",
     set_units},
    {"", "--map-breaks", "LIST",
     "with --export, the colour breaks of report.html's map (e.g. 0.05,0.1,0.2)", set_map_breaks},
    {"", "--deagg", "SITE,...",
     "with --export, deagg.csv: magnitude-distance disaggregation at these sites (curves.csv's "
     "numbers)",
     set_deagg},
    {"-j", "--threads", "N",
     "run the site loop on N threads (default: HAZBOX_THREADS, else every usable core)",
     set_threads},
    {"-h", "--help", "", "this text", set_help},
    {"", "--version", "", "the program's version", set_version},
};

// Does the count of names fit the mode? (--help and --version take none and win.)
void check_names(const CommandLine& cl) {
  const std::size_t n = cl.names.size();
  switch (cl.mode) {
    case CommandLine::Mode::help:
    case CommandLine::Mode::version:
      return;
    case CommandLine::Mode::check:
      // Check mode looks only at the count of names; the rules below that tie options to --export
      // apply to run mode alone.
      if (n != 1) throw UsageError("--check takes one deck, not " + std::to_string(n) + " names");
      return;
    case CommandLine::Mode::run:
      // These switches only modify an export, so giving one without a folder is an error rather
      // than being silently ignored.
      for (const auto& [set, name] : {std::pair{cl.run.all_blocks, "--all-blocks"},
                                      {cl.run.netcdf, "--netcdf"},
                                      {cl.run.cells, "--cells"},
                                      {cl.run.west_positive, "--west-positive"}}) {
        if (set && cl.run.export_dir.empty())
          throw UsageError(std::string(name) + " needs --export DIR");
      }
      if (cl.run.export_dir.empty()) {
        // Options with values have no flag of their own, so a list counts as given when it is not
        // empty, and units when they differ from the default.
        for (const auto& [set, name] :
             {std::pair{!cl.run.return_periods.empty(), "--return-periods"},
              {!cl.run.levels.empty(), "--levels"},
              {cl.run.units != RunOptions{}.units, "--units"}}) {
          if (set) throw UsageError(std::string(name) + " needs --export DIR");
        }
        if (!cl.run.map_breaks.empty()) throw UsageError("--map-breaks needs --export DIR");
        if (!cl.run.deagg.empty()) throw UsageError("--deagg needs --export DIR");
      }
      // Catches "--export DECK", where the deck's name was taken as the folder. Without this test
      // the count of 0 would pass below as a run without names.
      if (n == 0 && !cl.run.export_dir.empty()) {
        throw UsageError("option '--export' took '" + cl.run.export_dir +
                         "' as its folder and no deck is named: give --export DIR DECK");
      }
      // No names leads to the prompts, one is a deck whose other names are derived, and four name
      // every file.
      if (n != 0 && n != 1 && n != 4) {
        throw UsageError("give the deck alone or all four names (DECK REPORT AUX02 AUX03), not " +
                         std::to_string(n));
      }
      return;
  }
}

}  // namespace

std::span<const Option> options() { return kOptions; }

CommandLine parse_command_line(std::span<const std::string_view> args) {
  CommandLine cl;
  // The setters write to mode and run but not to names, so assigning the returned names afterwards
  // overwrites nothing they have set.
  cl.names = apply_options(args, options(), cl);
  // Checking after the whole line has been read makes the order of options free: "--cells --export
  // out deck" is accepted although --cells comes first.
  check_names(cl);
  return cl;
}

Files derived_names(const std::string& deck) {
  const auto with = [&](const char* extension) {
    // Only the last extension is replaced, so "site.v2.dat" gives "site.v2.report"; a name without
    // an extension gets one added.
    return std::filesystem::path(deck).replace_extension(extension).string();
  };
  Files f{deck, with(".report"), with(".aux02"), with(".aux03")};
  // A deck called "x.report" would share its name with its own report, so input and output would
  // be the same file. The message names the extension without its dot, here "report".
  for (const std::string* n : {&f.report, &f.aux02, &f.aux03}) {
    if (*n == deck) {
      throw UsageError("the deck '" + deck + "' has the name its " + n->substr(n->rfind('.') + 1) +
                       " would get: give all four names");
    }
  }
  return f;
}

}  // namespace hazbox

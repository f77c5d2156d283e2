// hazbox-merge [--netcdf] [--cells] [--return-periods R,...] [--levels G,...] OUTDIR: joins the
// exports of the windows of a split into OUTDIR/merged/.
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "extras.h"
#include "regions.h"
#include "stop.h"

namespace {

constexpr char kUsage[] =
    "usage: hazbox-merge [--netcdf] [--cells] [--return-periods R,...] [--levels G,...] OUTDIR\n";

// OUTDIR and the options; false, with the fault in `fault`, for anything else.
bool parse(int argc, char** argv, std::string& dir, hazbox::regions::MergeOptions& options,
           std::string& fault) {
  // dir must come in empty: its being set is how the loop knows that a folder was already given.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], value;
    const std::size_t eq = a.find('=');
    if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      // After the cut a holds the bare name, so the tests below work for both spellings:
      // "--levels=0.1,0.2" leaves a as "--levels" and value as "0.1,0.2". eq keeps its old value
      // and still tells that a "=" was there.
      a.resize(eq);
    } else if ((a == "--return-periods" || a == "--levels") && i + 1 < argc) {
      value = argv[++i];
    }
    try {
      // The switches take no value. "--netcdf=1" fails this test, matches no later name and is
      // reported as an unknown option.
      if (a == "--netcdf" && eq == std::string::npos) {
        options.netcdf = true;
      } else if (a == "--cells" && eq == std::string::npos) {
        options.cells = true;
      } else if (a == "--return-periods") {
        options.return_periods = hazbox::exporting::positive_numbers(a, value);
      } else if (a == "--levels") {
        options.levels = hazbox::exporting::positive_numbers(a, value);
      } else if (a.empty() || a[0] == '-' || !dir.empty()) {
        // Three cases share this branch: an empty argument, an unknown option and a second folder.
        // Only a text that starts with "-" is called an unknown option.
        fault = a.empty() || a[0] != '-' ? "one OUTDIR only" : "unknown option '" + a + "'";
        return false;
      } else {
        dir = a;
      }
    } catch (const std::invalid_argument& e) {
      // A list that positive_numbers rejects with invalid_argument becomes an ordinary fault, so
      // main prints it together with the usage line.
      fault = e.what();
      return false;
    }
  }
  // Options alone are not enough; the loop can end without a fault and still have no folder.
  if (dir.empty()) fault = "no OUTDIR";
  return !dir.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc == 2 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::cout
        << kUsage
        << "  Joins the exports of every window of the split in OUTDIR into OUTDIR/merged/\n"
           "  (curves.csv, map.csv, map.geojson, sources.csv, report.html; sources.geojson),\n"
           "  each site once, in grid order. Refuses, with exit status 2 and naming them,\n"
           "  windows that are missing, failed or from another deck, and writes the job lines of\n"
           "  those missing or failed to OUTDIR/jobs.failed.\n"
           "  --netcdf  also OUTDIR/merged/hazard.nc: maps and curves on the turned grid\n"
           "  --cells   also OUTDIR/merged/cells.geojson: each grid site's cell as a polygon\n"
           "  --return-periods R,..., --levels G,...  the merged maps' columns of these\n"
           "            options of hazbox, worked out from each window's aux file 03\n";
    return 0;
  }
  std::string a, fault;
  hazbox::regions::MergeOptions options;
  // parse() fills the folder and the options together, so nothing is merged unless the whole
  // command line was understood.
  if (!parse(argc, argv, a, options, fault)) {
    std::cerr << "hazbox-merge: " << fault << "\n" << kUsage;
    return 2;
  }
  try {
    hazbox::regions::merge(a, options);
    std::cout << "merged into " << a << "/merged\n";
    return 0;
  } catch (const hazbox::regions::RegionError& e) {
    // RegionError comes first because its text is printed without the folder in front; the
    // handlers below add the folder themselves.
    std::cerr << "hazbox-merge: " << e.what() << std::endl;
  } catch (const std::bad_alloc&) {
    std::cerr << "hazbox-merge: " << a << ": out of memory" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "hazbox-merge: " << a << ": " << e.what() << std::endl;
  } catch (const hazbox::Stop& s) {
    // A Stop is reported by its numeric code, as the merge can meet one from the deck itself.
    std::cerr << "hazbox-merge: " << a << ": the windows' deck stops with code " << s.code
              << std::endl;
  }
  // Reached only after one of the handlers above; a finished merge has already returned 0.
  return 2;
}

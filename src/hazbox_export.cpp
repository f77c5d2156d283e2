// hazbox-export: the work files of earlier runs as CSV and GeoJSON, without the deck.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "export.h"
#include "stop.h"

namespace {

constexpr char kUsage[] =
    "usage: hazbox-export aux02 FILE DIR   aux file 02 to DIR/aux02.csv and DIR/aux02.geojson\n"
    "       hazbox-export aux03 FILE DIR   aux file 03 to DIR/aux03.csv\n"
    "  --west-positive (with aux02): the run's longitudes count west; the GeoJSON gets them\n"
    "  negated, the CSV keeps them and says so\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  bool west_positive = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The switch may stand anywhere on the line; what is left must be exactly kind, file and
    // folder, in that order.
    if (a == "--west-positive") {
      west_positive = true;
    } else {
      args.push_back(a);
    }
  }
  const std::string kind = args.empty() ? "" : args[0];
  if (args.size() == 1 && (kind == "--help" || kind == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  // The switch is refused with aux03 instead of being ignored, since only export_aux02 takes it.
  // An empty command line has an empty kind and ends here as well.
  if (args.size() != 3 || (kind != "aux02" && kind != "aux03") ||
      (west_positive && kind != "aux02")) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    if (kind == "aux02") {
      // A result of 0 is still a success: the note explains the empty files and the exit status
      // stays 0.
      if (hazbox::export_aux02(args[1], args[2], west_positive) == 0) {
        std::cerr << "hazbox-export: " << args[1]
                  << " holds the run record and no site records (a run writes them after a "
                     "source with iprint 2 or more): aux02.csv and aux02.geojson have no rows"
                  << std::endl;
      }
    } else {
      hazbox::export_aux03(args[1], args[2]);
    }
  } catch (const hazbox::RunError& e) {
    std::cerr << "hazbox-export: " << e.what() << std::endl;
    return 2;
  } catch (const std::bad_alloc&) {
    // The message names the input file, args[1], which is certain to exist here because the count
    // of three was checked above.
    std::cerr << "hazbox-export: " << args[1] << ": out of memory" << std::endl;
    return 2;
  }
  return 0;
}

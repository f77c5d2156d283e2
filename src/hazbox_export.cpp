// hazbox-export: the work files of earlier runs as CSV and GeoJSON, without the deck.
#include <iostream>
#include <new>
#include <string>

#include "export.h"
#include "stop.h"

namespace {

constexpr char kUsage[] =
    "usage: hazbox-export aux02 FILE DIR   aux file 02 to DIR/aux02.csv and DIR/aux02.geojson\n"
    "       hazbox-export aux03 FILE DIR   aux file 03 to DIR/aux03.csv\n";

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "";
  if (argc == 2 && (kind == "--help" || kind == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 4 || (kind != "aux02" && kind != "aux03")) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    if (kind == "aux02") {
      if (hazbox::export_aux02(argv[2], argv[3]) == 0) {
        std::cerr << "hazbox-export: " << argv[2]
                  << " holds the run record and no site records (a run writes them after a "
                     "source with iprint 2 or more): aux02.csv and aux02.geojson have no rows"
                  << std::endl;
      }
    } else {
      hazbox::export_aux03(argv[2], argv[3]);
    }
  } catch (const hazbox::RunError& e) {
    std::cerr << "hazbox-export: " << e.what() << std::endl;
    return 2;
  } catch (const std::bad_alloc&) {
    std::cerr << "hazbox-export: " << argv[2] << ": out of memory" << std::endl;
    return 2;
  }
  return 0;
}

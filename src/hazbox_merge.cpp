// hazbox-merge [--netcdf] [--cells] OUTDIR: joins the exports of the windows of a split into
// OUTDIR/merged/.
#include <iostream>
#include <string>
#include <vector>

#include "regions.h"
#include "stop.h"

int main(int argc, char** argv) {
  hazbox::regions::MergeOptions options;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--netcdf") {
      options.netcdf = true;
    } else if (arg == "--cells") {
      options.cells = true;
    } else {
      names.push_back(arg);
    }
  }
  const std::string a = names.size() == 1 ? names[0] : "";
  if (a == "--help" || a == "-h") {
    std::cout
        << "usage: hazbox-merge [--netcdf] [--cells] OUTDIR\n"
           "  Joins the exports of every window of the split in OUTDIR into OUTDIR/merged/\n"
           "  (curves.csv, map.csv, map.geojson, sources.csv, report.html), each site once,\n"
           "  in grid order. Refuses, with exit status 2 and naming them, windows that are\n"
           "  missing, failed or from another deck, and writes the job lines of those\n"
           "  missing or failed to OUTDIR/jobs.failed.\n"
           "  --netcdf  also OUTDIR/merged/hazard.nc: maps and curves on the turned grid\n"
           "  --cells   also OUTDIR/merged/cells.geojson: each grid site's cell as a polygon\n";
    return 0;
  }
  if (names.size() != 1 || a.empty() || a[0] == '-') {
    std::cerr << "usage: hazbox-merge [--netcdf] [--cells] OUTDIR\n";
    return 2;
  }
  try {
    hazbox::regions::merge(a, options);
    std::cout << "merged into " << a << "/merged\n";
    return 0;
  } catch (const hazbox::regions::RegionError& e) {
    std::cerr << "hazbox-merge: " << e.what() << std::endl;
  } catch (const std::bad_alloc&) {
    std::cerr << "hazbox-merge: " << a << ": out of memory" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "hazbox-merge: " << a << ": " << e.what() << std::endl;
  } catch (const hazbox::Stop& s) {
    std::cerr << "hazbox-merge: " << a << ": the windows' deck stops with code " << s.code
              << std::endl;
  }
  return 2;
}

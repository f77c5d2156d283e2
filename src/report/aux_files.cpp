#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report.h"
#include "stop.h"

namespace hazbox {

void write_aux02_run(RecordWriter& aux02, const Grid& grid, const Exptim& exptim,
                     const Extprb& extprb, const Scale& scale) {
  Record r;
  r.put(grid.irow1);
  r.put(grid.irow2in);
  r.put(grid.icol1);
  r.put(grid.icol2in);
  r.put(grid.npts);
  r.put(exptim.nexp);
  for (std::int32_t j = 1; j <= exptim.nexp; ++j) r.put(exptim.iexp(j));
  r.put(extprb.prob);
  r.put(scale.sigma);
  aux02.write(r);
}

std::int32_t read_aux03(const std::string& path, Bins& bins) {
  RecordReader in(path);
  Record r;
  std::int32_t n = 0;
  while (in.read(r)) {
    if (n == kSites) {
      throw FileError("file error: aux file 03 '" + path + "' holds more than " +
                      std::to_string(kSites) + " site records, the most a run can have");
    }
    ++n;
    if (r.values() < static_cast<std::size_t>(kBins)) {
      throw FileError("file error: aux file 03 '" + path + "': record " + std::to_string(n) +
                      " holds " + std::to_string(r.bytes().size()) + " bytes, " +
                      std::to_string(4 * kBins) + " expected (55 reals)");
    }
    for (std::int32_t k = 1; k <= kBins; ++k)
      bins.eold(k, n) = r.real(static_cast<std::size_t>(k - 1));
  }
  return n;
}

void check_aux03_sites(const std::string& path, std::int32_t records, const Grid& grid) {
  const std::int32_t sites = grid.nsite + grid.npts;
  if (records > sites) {
    throw FileError("file error: aux file 03 '" + path + "' holds " + std::to_string(records) +
                    " site records but this run has " + site_count(grid) +
                    ": it belongs to another window or other site lines");
  }
}

void write_aux03(const std::string& path, const Grid& grid, const Bins& bins) {
  const std::string temp = path + ".tmp";
  std::remove(temp.c_str());  // a leftover of a run that died while writing
  {
    RecordWriter out(temp);
    for (std::int32_t isite = 1; isite <= grid.nsite + grid.npts; ++isite) {
      Record r;
      for (std::int32_t k = 1; k <= kBins; ++k) r.put(bins.esite(k, isite) + bins.eold(k, isite));
      out.write(r);
    }
    out.close();
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    throw FileError("file error: cannot rename '" + temp + "' over aux file 03 '" + path +
                    "': " + std::strerror(errno));
  }
}

}  // namespace hazbox

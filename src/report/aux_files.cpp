/*
 * Reads and writes the yearly counts per site and bin that one run hands to the next. Counts read
 * from aux file 03 go into `eold`, and the new file holds `eold` plus the run's own `esite`, so
 * totals build up from run to run. The new file is first written whole under a temporary name and
 * then renamed, so a failed write leaves the old one as it was.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "paths.h"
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

// Record n fills column n of `eold`, so the file's record order is the site numbering. A fault
// found midway throws with the earlier records already stored in `bins`.
std::int32_t read_aux03(const std::string& path, Bins& bins) {
  RecordReader in(path, "aux file 03");
  Record r;
  std::int32_t n = 0;
  for (std::int64_t length; (length = in.next_length()) >= 0;) {
    if (n == kSites) {
      throw FileError("file error: aux file 03 '" + path + "' holds more than " +
                      std::to_string(kSites) + " site records, the most a run can have");
    }
    ++n;
    if (length != 4 * kBins) {
      throw FileError("file error: aux file 03 '" + path + "': record " + std::to_string(n) +
                      " holds " + std::to_string(length) + " bytes, " + std::to_string(4 * kBins) +
                      " expected (55 reals)");
    }
    in.read_data(r, static_cast<std::uint32_t>(length));
    for (std::int32_t k = 1; k <= kBins; ++k) {
      const float count = r.real(static_cast<std::size_t>(k - 1));
      // NaN compares false with 0, so the sign test alone would let it through.
      if (!std::isfinite(count) || count < 0.0f) {
        throw FileError("file error: aux file 03 '" + path + "': record " + std::to_string(n) +
                        ", bin " + std::to_string(k) + " holds " + shown(count) +
                        ": a yearly count must be finite and 0 or more");
      }
      bins.eold(k, n) = count;
    }
  }
  return n;
}

// Fewer records than sites pass; only a surplus is refused.
void check_aux03_sites(const std::string& path, std::int32_t records, const Grid& grid) {
  const std::int32_t sites = grid.nsite + grid.npts;
  if (records > sites) {
    throw FileError("file error: aux file 03 '" + path + "' holds " + std::to_string(records) +
                    " site records but this run has " + site_count(grid) +
                    ": it belongs to another window or other site lines");
  }
}

// Renaming onto a symbolic link would replace the link itself, so the name is resolved to its
// target first. The temporary file then lies beside that target.
std::string aux03_file(const std::string& path) {
  const std::string file = followed_links(path);
  if (file == path) return path;
  std::error_code ec;
  const auto target = std::filesystem::weakly_canonical(std::filesystem::absolute(file), ec);
  return ec ? file : target.string();
}

std::string aux03_temp(const std::string& path) { return aux03_file(path) + ".tmp"; }

void discard_aux03(const std::string& path) { std::remove(aux03_temp(path).c_str()); }

void write_aux03_temp(const std::string& path, const Grid& grid, const Bins& bins) {
  discard_aux03(path);  // a leftover of a run that died while writing
  try {
    RecordWriter out(aux03_temp(path));
    for (std::int32_t isite = 1; isite <= grid.nsite + grid.npts; ++isite) {
      Record r;
      for (std::int32_t k = 1; k <= kBins; ++k) r.put(bins.esite(k, isite) + bins.eold(k, isite));
      out.write(r);
    }
    out.close();
  } catch (const FileError&) {
    // `out` is already destroyed here, as the try block has been left.
    discard_aux03(path);
    throw;
  }
}

void commit_aux03(const std::string& path) {
  const std::string file = aux03_file(path), temp = file + ".tmp";
  if (std::rename(temp.c_str(), file.c_str()) != 0) {
    // Saved first, since `remove` may change `errno`.
    const int error = errno;
    std::remove(temp.c_str());
    throw FileError("file error: cannot rename '" + temp + "' over aux file 03 '" + file +
                    "': " + std::strerror(error));
  }
}

}  // namespace hazbox

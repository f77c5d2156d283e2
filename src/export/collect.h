// What the exporter keeps of a run between its start and its normal end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results.h"
#include "tables.h"

namespace hazbox::exporting {

// One reported site of one block, as OUT left it.
struct BlockSite {
  std::int32_t isite = 0;
  float lon = 0, lat = 0;
  std::vector<float> exc;  // qexc then vexc at the curve levels
  std::vector<float> gm;   // gmq(1..nexp) then gmv(1..nexp)
};

struct Block {
  std::int32_t number = 0;  // from 1
  std::int32_t source = 0;  // the source whose report it is, from 1 in deck order
  std::string name;
  std::vector<BlockSite> sites;
};

// The change of every site's bins (esite + eold) across one source, or what aux file 03
// carried in (source 0); element (k, isite) at (isite - 1) * 55 + k - 1.
struct Contribution {
  std::int32_t source = 0;
  std::string name;
  std::vector<float> bins;
};

struct Collected {
  Fields meta;  // of every file
  std::vector<std::int32_t> iexp;
  std::vector<std::int32_t> levels;  // box levels of the curves
  std::vector<std::string> level_names;
  std::vector<Block> blocks;
  std::vector<Contribution> contributions;
};

// The report's sites in report order: isite, lon, lat.
struct Site {
  std::int32_t isite;
  float lon, lat;
};
std::vector<Site> reported_sites(const Grid& grid, const Roteqr& roteqr, const Sincos& sincos);

void write_curves(std::ostream& out, const Collected& c);
MapTable block_map(const Collected& c, const Block& block);

// Disaggregation by source at the final hazard's extreme-value levels.
struct FinalHazard {
  const Bins& bins;
  const std::vector<Site>& sites;
  const Extprb& extprb;
  const Exptim& exptim;
  const Scale& scale;
  const Boxlev& boxlev;
  const Nbox& nbox;
};
void write_sources(std::ostream& out, const Collected& c, const FinalHazard& f);

}  // namespace hazbox::exporting

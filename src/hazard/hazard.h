// Hazard accumulation: the yearly numbers of earthquakes per ground-motion bin and site, and
// the result blocks of the geometry routines.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>

#include "fixed.h"
#include "sizes.h"

namespace hazbox {

// Bin 1 counts earthquakes below box level 1, bin k those from box level k-1 up to box
// level k; earthquakes per year. Sites in run order: window row by row, then line sites.
struct Bins {
  Mat<float, kBins, kSites> esite{"esite"};  // accumulated by this run's sources
  Mat<float, kBins, kSites> eold{"eold"};    // carried over from aux file 03, and smoothed
  Vec<float, kSites> sdmin{"sdmin"};         // shortest distance to any fault, km
};

// The bins of the site being worked on.
using Ebox = Vec<float, kBins>;

// Shared block QUADC: the quadrilateral in hand, edge e from (xa, ya)(e) to (xb, yb)(e), and
// the crossing points of a circle with its edges.
struct Quadc {
  Vec<float, 4> xa{"xa"}, ya{"ya"}, xb{"xb"}, yb{"yb"};
  Vec<float, 4> xc{"xc"}, yc{"yc"};
};

// What each level of the area source in hand brings to every site and quadrilateral: its
// rate, rate per square km, highest box level and rdist column (rd[i - 1] = rdist(i, ll)),
// and whether that column never increases, for the quicker INDPT.
struct AreaLevel {
  float occ = 0.0f, dens = 0.0f;
  std::int32_t jm = 0;
  const float* rd = nullptr;
  bool falls = false;
};

using AreaLevels = std::array<AreaLevel, 25>;

class ReportFile;
struct Mbins;
struct AreaBlocks;

// What one site's contribution is worked in, on the thread that works it: where its report
// lines and screen warnings go, SPREAD's scratch (gend; the rest of mbins is the source's),
// the site's bins being added to, the area blocks carried from one site to the next, and the
// area levels of the source in hand (area_levels).
struct SiteWork {
  ReportFile& rep;
  std::ostream& screen;
  Mbins& mbins;
  Ebox& ebox;
  AreaBlocks& area;
  const AreaLevels& levels;
};

// Shared block EDGED: the site against the edges of the quadrilateral in hand.
struct Edged {
  Vec<float, 4> pfoot{"pfoot"};       // foot of the perpendicular along edge e from its start, km
  Vec<float, 4> hperp{"hperp"};       // signed distance to the edge line, positive inside, km
  Vec<float, 4> dsqa{"dsqa"};         // squared distance to the start corner
  Vec<std::int32_t, 4> ityp{"ityp"};  // 1 foot beyond the end, 2 before the start, 3 on it
  Vec<float, 4> hsq{"hsq"};           // hperp squared
  Vec<float, 4> dsqb{"dsqb"};         // squared distance to the end corner
  Vec<float, 4> tfoot{"tfoot"};       // ityp 1: end corner to foot; ityp 3: 0
};

// Shared block RING.
struct Ring {
  std::int32_t inear = 0;  // edge of the nearest distance, 0 when it is a corner
  std::int32_t ifar = 0;   // farthest corner
  float azfar = 0;         // polar angle of the farthest corner, site inside, radians
  float dr = 0;            // ring spacing, km
};

// What the area code keeps for the whole run: the crossing points and the arc angle as the
// last INSIDE or OUTSID call left them, shown by a later debug dump, and the site against the
// edges and rings of the quadrilateral in hand as the last RRISK left them.
struct AreaBlocks {
  Quadc quadc;
  float angle = 0.0f;
  Edged edged;
  Ring ring;
};

// Shared block FDIST: the site against the fault in hand.
struct Fdist {
  std::int32_t icase = 0;       // 0 general, 1 closest point inside the fault, 2 beyond an end
  float dmin2 = 0;              // squared closest distance, km^2
  Vec<float, 24> sseg{"sseg"};  // segment lengths in the rearranged order
  std::int32_t nrev = 0;        // icase 1: segments of branch 1
  std::int32_t jseg = 0;        // points of the fault, one more when a segment was split
  std::int32_t nseg = 0;        // jseg - 1: segments in sseg
};

// Shared block FPROJ: the site projected on each segment of the (rearranged) fault.
struct Fproj {
  Vec<float, 24> along{"along"};       // foot of the perpendicular from the segment start, km
  Vec<std::int32_t, 24> kode{"kode"};  // 1 beyond the end, 2 before the start, 3 alongside
  Vec<float, 24> perpsq{"perpsq"};     // squared distance to the segment's line
};

}  // namespace hazbox

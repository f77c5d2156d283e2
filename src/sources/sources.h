// Seismic sources: the source header, the geometry of area sources and faults, recurrence,
// rupture lengths, and the per-source distance and magnitude-level tables.
#pragma once

#include <cstdint>
#include <string>

#include "deck.h"
#include "deck_reader.h"
#include "fixed.h"
#include "frame.h"
#include "report_file.h"

namespace hazbox {

// The fixed-column source header.
struct SourceHeader {
  std::int32_t icode = 0;   // 99 ends the area sources or the deck; 98 smoothed area source
  float yrnoc = 0;          // years over which the occurrences were counted
  std::int32_t iprint = 0;  // >= 0 report after this source; >= 2 also aux file 02 records
  float ddum = 0;           // faults: distance between dummy faults, km
  std::string aname;        // 4 characters
  float sigs = 0;           // area source: location-uncertainty sigma, km; fault source: al
  float bl = 0;             // fault: rupture-length slope
  float sigl = 0;           // fault: standard deviation of log10 rupture length
  std::int32_t line = 0;    // deck line of the header, for messages about its fields
};

// Shared block QUADS: section lines of an area source and the areas of its quadrilaterals.
struct Quads {
  Mat<float, 2, 50> xq{"xq"};          // point j of line i: longitude as read, then new x in km
  Mat<float, 2, 50> yq{"yq"};          // latitude as read, then new y in km
  Vec<float, 50> qarea{"qarea"};       // square km
  Vec<std::int32_t, 50> line{"line"};  // deck line of each section line, for the messages
};

// Area-source scalars.
struct Area {
  std::int32_t nlin = 0;   // section lines
  std::int32_t nquad = 0;  // nlin - 1: quadrilateral positions, part boundaries included
  std::int32_t npart = 0;  // entries of ipart
  Vec<std::int32_t, kParts> ipart{"ipart"};  // last section line of each completed part
  float area = 0;                            // square km, quadrilaterals formed
  float rate = 0;                            // yearly rate of level 1 per square km
  float xmlo = 0, xmhi = 0;                  // magnitude bounds of level 1
  // Quadrilateral k lies across the boundary between two parts.
  bool across(std::int32_t k) const {
    for (std::int32_t m = 1; m <= npart; ++m) {
      if (ipart(m) == k) return true;
    }
    return false;
  }
};

// Shared block EDGES: edge lines a x + b y + c = 0 of each quadrilateral, positive inside.
struct Edges {
  Mat<float, 4, 50> ea{"ea"}, eb{"eb"}, ec{"ec"};
  Mat<float, 4, 50> enrm{"enrm"};  // sqrt(a^2 + b^2)
  Mat<float, 4, 50> elen{"elen"};  // km
  Mat<float, 4, 50> elsq{"elsq"};  // square km
};

// Shared block FAULTS: the faults of a fault source, points and segments in km.
struct Faults {
  Mat<float, 24, 26> slen{"slen"};                // segment j of fault k, km
  Mat<float, 24, 26> slsq{"slsq"};                // its square
  Mat<float, 24, 26> fx{"fx"}, fy{"fy"};          // point j of fault k: as read, then km
  Mat<float, 24, 26> fcos{"fcos"}, fsin{"fsin"};  // direction cosines of segment j
  Vec<std::int32_t, 26> npt{"npt"};               // points of fault k
  Vec<float, 26> flen{"flen"};                    // length of fault k, km
  float tlen = 0;                                 // sum of flen
  std::int32_t nflt = 0;                          // faults of the source
};

// Recurrence of the source in hand.
struct Recur {
  Vec<float, 24> occ{"occ"};               // occurrences as read, then yearly rates per level
  Vec<float, kSourceLevels> xmag{"xmag"};  // magnitude of each level's centre
  std::int32_t nlev = 0;                   // levels in use (up to 24 after splitting)
  float beta = 0;  // as printed (negative for falling rates), then positive from the tables
  float tot1 = 0;  // sum of yearly rates before splitting
  float tot2 = 0;  // after splitting
};

// Rupture lengths of fault sources; al, bl, sigl, nbrk and iparm carry over between sources.
struct Breaks {
  float al = 0, bl = 0, sigl = 0;               // log10 L = al + bl M, scatter sigl
  Mat<float, kBreaks, kSourceLevels> rl{"rl"};  // length of break n for level l, km
  Vec<float, kBreaks> wbrk{"wbrk"};             // weight of break n
  std::int32_t nbrk = 0;                        // 1 or 5; 0 before the first fault source
  std::int32_t iparm = 0;                       // 1 once a fault source set the parameters
};

// Distance table and level tables of the source in hand. prevn, prevm1 and prevdm remember
// the last build of glev, dglev and rdist, which is reused while the levels agree.
struct Dtable {
  Vec<float, kMagnitudes> dmag{"dmag"};                  // amag(k) - amag(k-1)
  Mat<float, kDistances, kSourceLevels> glev{"glev"};    // ln ground motion at dist(j), level l
  Mat<float, kDistances, kSourceLevels> dglev{"dglev"};  // glev(j,l) - glev(j-1,l)
  // Distance, km, at which level l reaches box level n.
  Mat<float, kLevels + 1, kSourceLevels> rdist{"rdist"};
  // Highest box level with rdist not 0 (0 when none).
  Vec<std::int32_t, kSourceLevels> jmax{"jmax"};
  std::int32_t prevn = 0;
  float prevm1 = 0, prevdm = 0;
  float dm = 0;    // level width
  float dmax = 0;  // largest distance of influence, km
};

// Shared block MBINS: level edges and the spread of a level's events over its width.
struct Mbins {
  Vec<float, kSourceLevels> medge{"medge"};  // magnitudes of the level edges
  Vec<float, 101> fcum{"fcum"};              // cumulative share at 0, 1/100, ..., 1 of the width
  // Ln ground motion at dist(j) for edge magnitude i.
  Mat<float, kDistances, kSourceLevels> gedge{"gedge"};
  Vec<float, 2> gend{"gend"};  // SPREAD's own: ln ground motion at the two edges
};

// Everything of the source in hand.
struct Source {
  SourceHeader header;
  std::int32_t ifault = 0;  // 1 from the first fault source on
  Quads quads;
  Area area;
  Edges edges;
  Faults faults;
  Recur recur;
  Breaks breaks;
  Dtable dtable;
  Mbins mbins;
};

// Reads the next source header; InputError at the end of the deck, which must end with the
// end record.
void read_header(Deck& deck, SourceHeader& h);

// "source NAME", for the messages of input errors.
std::string source_label(const SourceHeader& h);

// --- The source loop, in run order ---

// Reads the next header and applies the end rules (an icode 99 switches to faults once, and
// ends the deck in fault mode or with yrnoc 0). Returns false when the source loop ends;
// otherwise echoes the header. ifault carries over from one source to the next.
bool begin_source(Deck& deck, ReportFile& rep, Source& src);

// The geometry records of the source in hand, its recurrence, then its rupture lengths
// (faults) or its plane coordinates, edge lines and areas (area sources).
void read_source(Deck& deck, ReportFile& rep, const Scale& scale, const Roteqr& roteqr,
                 Source& src);

// Distance table (built, or kept while the levels agree), level edges, within-level shares,
// dmax and jmax of the source in hand.
void build_tables(ReportFile& rep, const Atten& atten, const Boxlev& boxlev, const Nbox& nbox,
                  Source& src);

// --- The steps of read_source and build_tables ---

// Parts of section lines up to the one whose ifr equals itot, echoed; points as read.
void read_area_geometry(Deck& deck, ReportFile& rep, const SourceHeader& h, Quads& quads,
                        Area& area);

// Faults up to the one whose ifr equals itot, echoed as read, then turned into km with their
// segment lengths and directions.
void read_fault_geometry(Deck& deck, ReportFile& rep, const SourceHeader& h, std::int32_t imode,
                         const Roteqr& roteqr, Faults& faults);

// Occurrence and magnitude records: levels in increasing magnitude, beta, yearly rates and,
// with isplit 1, the half-width levels.
void read_recurrence(Deck& deck, ReportFile& rep, const SourceHeader& h, std::int32_t isplit,
                     Recur& recur);

// Chooses the rupture-length parameters of a fault source (header, kept, or defaults) and
// fills rl and wbrk with one length or PBREAK's five per level.
void rupture_lengths(ReportFile& rep, const SourceHeader& h, const Recur& recur, Breaks& breaks);

// Five rupture lengths per level at fixed standard-normal points of log10 L, longest first,
// with their weights; nbrk = 5.
void PBREAK(const Vec<float, kSourceLevels>& xmag, float al, float bl, float sigl,
            Mat<float, kBreaks, kSourceLevels>& rl, Vec<float, kBreaks>& wbrk, std::int32_t nlev,
            std::int32_t& nbrk);

// A longitude and latitude in degrees to new x and y in km, in place.
void degrees_to_km(const Roteqr& roteqr, float& lon, float& lat);

// Section-line points from degrees (or degrees.minutes) to new coordinates in km.
void section_lines_to_km(std::int32_t imode, const Roteqr& roteqr, std::int32_t nlin, Quads& quads);

// Edge lines and areas of the quadrilaterals formed (none across a part boundary), the total
// area and the rate per square km of level 1, with the area line. Points in km.
void quadrilaterals(const Deck& deck, ReportFile& rep, const SourceHeader& h, const Recur& recur,
                    Quads& quads, Area& area, Edges& edges);

// The four edge lines of quadrilateral i (section lines i and i+1), positive on the side of
// each edge's reference corner.
void SETREG(std::int32_t i, const Quads& quads, Edges& edges);

// dmag, glev and dglev for levels 1..nlev, then rdist, and the memo of this build.
void distance_table(ReportFile& rep, const SourceHeader& h, const Atten& atten,
                    const Boxlev& boxlev, const Nbox& nbox, const Recur& recur, Dtable& dtable);

// rdist(n,l) from glev and dglev: where level l's ground motion falls below box level n.
// Stops with 5555 when the table distance found has no slope (dglev 0) past the second.
void fill_rdist(ReportFile& rep, const Atten& atten, const Boxlev& boxlev, const Nbox& nbox,
                std::int32_t nlev, Dtable& dtable);

// How far the table reaches for the source in hand (tables built): its highest ground motion
// at the table's first distance, box level 55, whether the motion is at or above it (a site
// that near stops the run with 2222), and a scale that would be enough; the box levels are the
// run's.
struct TopMotion {
  float distance = 0;  // km, the table's first
  float motion = 0;
  float box55 = 0;
  bool beyond = false;
  float enough = 0;
};
TopMotion top_motion(const Source& src, const RunModel& model);
// "a scale of 0.45 is enough there", or that no finite one is.
std::string enough_text(const TopMotion& t);

}  // namespace hazbox

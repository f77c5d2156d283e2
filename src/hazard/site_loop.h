// The site loop of one source: every grid site of the run window row by row, then the line
// sites, each receiving the source's contribution in its bins.
#pragma once

#include "deck.h"
#include "hazard.h"
#include "report_file.h"
#include "sources.h"

namespace hazbox {

struct SiteContext {
  bool first_source;  // the first source of the run starts every site from empty bins
  const Grid& grid;
  Source& src;
  const Atten& atten;
  const Boxlev& boxlev;
  ReportFile& rep;
  Bins& bins;
};

// What the site loop works in: the bins of the site in hand, and the blocks the area code
// keeps from one site and source to the next.
struct SiteScratch {
  Ebox ebox{"ebox"};
  AreaBlocks area;
};

void SITES(const SiteContext& context, SiteScratch& scratch);

}  // namespace hazbox

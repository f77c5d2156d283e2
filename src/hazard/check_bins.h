// The guard after each source: every site's bins must hold finite counts of 0 or more.
#pragma once

#include "deck.h"
#include "hazard.h"
#include "sources.h"

namespace hazbox {

// An input error naming the source, the site and the bin when a count of any site (this
// run's or the carried one) is a NaN, an infinity or negative: values of the deck that the
// arithmetic cannot carry, never to be written as a report or as aux file 03.
void check_bins(const Deck& deck, const SourceHeader& header, const Grid& grid, const Bins& bins);

}  // namespace hazbox

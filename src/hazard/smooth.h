// Location-uncertainty smoothing of an area source of kind 98 over the site grid.
#pragma once

#include "deck.h"
#include "hazard.h"
#include "sources.h"

namespace hazbox {

// When the source in hand is an area source of kind 98 with a nonzero sigs and the window has
// grid sites: every interior grid site's bins in esite are averaged with a Gaussian kernel of
// sigs km over its neighbours (weights renormalised at the window's edges) and added to eold,
// and esite is cleared for every grid site. Line sites are left alone.
void SMOOTH(const SourceHeader& header, std::int32_t ifault, const Grid& grid, Bins& bins);

}  // namespace hazbox

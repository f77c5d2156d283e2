/*
 * Words the site total and its two parts, adding an "s" unless the count is 1, so 0 reads "0
 * sites".
 */
#include <string>

#include "deck.h"

namespace hazbox {

std::string site_count(const Grid& g) {
  const auto n = [](std::int32_t k, const char* what) {
    return std::to_string(k) + " " + what + (k == 1 ? "" : "s");
  };
  return n(g.nsite + g.npts, "site") + " (" + n(g.nsite, "grid site") + " with the border, plus " +
         n(g.npts, "line site") + ")";
}

}  // namespace hazbox

/*
 * Writes the message to the report first, because the stop does not return.
 */
#include "bins.h"

#include "stop.h"

namespace hazbox {

void beyond_last_box(ReportFile& rep) {
  rep.write(
      "(' spread routine needs higher acceleration level;'/"
      "' rewrite BOX or increase scale factor')");
  stop(2222);
}

}  // namespace hazbox

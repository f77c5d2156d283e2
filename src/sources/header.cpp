#include <cmath>

#include "sources.h"

namespace hazbox {

void read_header(Deck& deck, SourceHeader& h) {
  const Target targets[] = {h.icode, h.yrnoc, h.iprint, h.ddum, {h.aname, 4}, h.sigs, h.bl, h.sigl};
  deck.read_fixed("(I2,F10.0,I2,F10.2,A4,F6.2,F6.2,F5.2)",
                  "a source header or the end record (icode 99, yrnoc 0)", targets);
  h.line = deck.line();
  for (float v : {h.yrnoc, h.ddum, h.sigs, h.bl, h.sigl}) {
    if (!std::isfinite(v)) deck.fail("source header: a field is not a finite number");
  }
}

std::string source_label(const SourceHeader& h) {
  std::string name = h.aname;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return "source " + (name.empty() ? std::string("(no name)") : name);
}

// Source-loop head. All area sources come first: the first icode 99 with a nonzero yrnoc is
// the first fault source, and from then on any icode 99 ends the deck.
bool begin_source(Deck& deck, ReportFile& rep, Source& src) {
  SourceHeader& h = src.header;
  read_header(deck, h);
  if (h.icode == 99) {
    if (src.ifault == 1 || h.yrnoc == 0.0f) return false;
    src.ifault = 1;
  }
  // The occurrences are divided by yrnoc; 0 only makes sense on the end record.
  if (h.yrnoc == 0.0f)
    deck.fail(source_label(h) + ": yrnoc is 0 but this header does not end the deck");
  if (h.yrnoc < 0.0f) {
    deck.fail(source_label(h) + ": yrnoc = " + shown(h.yrnoc) +
              ": the years the occurrences were counted over must be positive");
  }
  rep.write("(/,'yrnoc= ',F6.0,' iprint=',I2,' for area ',A4)", h.yrnoc, h.iprint, h.aname);
  return true;
}

}  // namespace hazbox

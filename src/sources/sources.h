// Seismic sources: the source header and the records that follow it.
#pragma once

#include <cstdint>
#include <string>

#include "deck.h"

namespace hazbox {

// The fixed-column source header.
struct SourceHeader {
  std::int32_t icode = 0;   // 99 ends the area sources or the deck; 98 smoothed area source
  float yrnoc = 0;          // years over which the occurrences were counted
  std::int32_t iprint = 0;  // >= 0 report after this source; >= 2 also aux file 02 records
  float ddum = 0;           // faults: distance between dummy faults, km
  std::string aname;        // 4 characters
  float sigs = 0;           // area source: location-uncertainty sigma, km; fault: al
  float bl = 0;             // fault: rupture-length slope
  float sigl = 0;           // fault: standard deviation of log10 rupture length
};

// Reads the next source header; InputError at the end of the deck, which must end with the
// end record.
void read_header(Deck& deck, SourceHeader& h);

}  // namespace hazbox

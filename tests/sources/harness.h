// A deck from a string and a report into a string, for driving the source routines.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

#include "deck.h"
#include "sources.h"
#include "stop.h"

namespace hazbox::testing_sources {

struct Harness {
  explicit Harness(const std::string& deck_text) : in(deck_text) {
    deck.attach(in);
    rep.attach(out);
  }
  std::string report() const { return out.str(); }
  std::istringstream in;
  std::ostringstream out;
  Deck deck;
  ReportFile rep;
};

inline std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Geographic coordinates are the new ones: the new equator is the equator, origin at 0, 0.
inline Roteqr identity_frame() {
  Roteqr r;
  for (std::int32_t i = 1; i <= 3; ++i) {
    r.rot(i, i) = 1.0f;
    r.rotinv(i, i) = 1.0f;
  }
  return r;
}

// Scale record values: decimal degrees, no split unless asked.
inline Scale scale_record(std::int32_t imode = 0, std::int32_t isplit = 0) {
  return Scale{1.0f, imode, 0.5f, isplit};
}

// A source header line: icode, yrnoc, iprint, ddum, aname, al (or sigs), bl, sigl.
inline std::string header_line(int icode, float yrnoc, int iprint, const std::string& aname,
                               float al = 0.0f, float bl = 0.0f, float sigl = 0.0f,
                               float ddum = 0.0f) {
  char b[96];
  std::snprintf(b, sizeof b, "%2d%10.1f%2d%10.2f%-4.4s%6.3f%6.3f%5.2f", icode, yrnoc, iprint, ddum,
                aname.c_str(), al, bl, sigl);
  return b;
}

// The Stop code thrown by f, or -1.
template <class F>
std::int32_t stop_code(F&& f) {
  try {
    f();
  } catch (const Stop& s) {
    return s.code;
  }
  return -1;
}

// The InputError message thrown by f, or "".
template <class F>
std::string input_error(F&& f) {
  try {
    f();
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

}  // namespace hazbox::testing_sources

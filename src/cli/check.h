// hazbox --check: the warnings for likely mistakes that a run accepts.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "deck.h"
#include "deck_reader.h"
#include "sources.h"

namespace hazbox {

// Writes "warning: ..." lines and counts them.
class Warnings {
 public:
  explicit Warnings(std::ostream& out) : out_(out) {}
  void add(const std::string& text);
  std::int32_t count() const { return count_; }

 private:
  std::ostream& out_;
  std::int32_t count_ = 0;
};

// The levels of a source as its records give them: magnitudes and occurrences, in the
// order of increasing magnitude that the run uses, before any splitting.
struct LevelsRead {
  std::vector<float> magnitude, occurrence;
  std::int32_t line = 0;  // deck line of the occurrence record
};

// Blanks between the digits of a fixed-column field, and a number that runs from one field
// into the next.
void warn_fixed_fields(const FixedRead& read, Warnings& w);

// Occurrences that do not fall from one level to the next.
void warn_rates(const std::string& source, const LevelsRead& levels, Warnings& w);

// An attenuation table whose ground motion rises with distance at some magnitude, falls by
// more than 10% as the magnitude rises, or steps at its first distance.
void warn_atten(const Atten& atten, Warnings& w);

// Every quadrilateral of the area source in hand that is not convex (or whose points cross):
// the arc rules of the area integration assume convex ones.
void warn_shapes(const Source& src, Warnings& w);

// A window that leaves sites of the bordered grid unused.
void warn_window(const Grid& grid, Warnings& w);

// A source whose whole geometry lies farther than the attenuation table's last distance
// from every site of the run. `line` is its header's deck line.
void warn_reach(const Source& src, std::int32_t line, const Grid& grid, const Atten& atten,
                Warnings& w);

}  // namespace hazbox

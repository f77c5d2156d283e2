// hazbox --check: the warnings for likely mistakes that a run accepts.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "deck.h"
#include "deck_reader.h"
#include "driver.h"
#include "sources.h"

namespace hazbox {

// "the occurrence record", "the source header or the end record (...)": a fixed-column
// record's name as the warnings name it (a leading "a " becomes "the ").
std::string the_record(std::string_view what);

// Writes "warning: ..." lines, counts them and keeps their texts.
class Warnings {
 public:
  explicit Warnings(std::ostream& out) : out_(out) {}
  void add(const std::string& text);
  std::int32_t count() const { return count_; }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::ostream& out_;
  std::int32_t count_ = 0;
  std::vector<std::string> texts_;
};

// The levels of a source as its records give them: magnitudes and occurrences, in the
// order of increasing magnitude that the run uses, before any splitting.
struct LevelsRead {
  std::vector<float> magnitude, occurrence;
  std::int32_t line = 0;  // deck line of the occurrence record
};

// Occurrences that do not fall from one level to the next.
void warn_rates(const std::string& source, const LevelsRead& levels, Warnings& w);

// An attenuation table whose ground motion rises with distance at some magnitude.
void warn_atten(const Atten& atten, Warnings& w);

// A window that leaves sites of the bordered grid unused.
void warn_window(const Grid& grid, Warnings& w);

// A source whose whole geometry lies farther than the attenuation table's last distance
// from every site of the run. `line` is its header's deck line.
void warn_reach(const Source& src, std::int32_t line, const Grid& grid, const Atten& atten,
                Warnings& w);

// --- The traps that give a wrong hazard without an error; a run warns of them too ---

// Saturating relations make the motion fall slightly as the magnitude rises near the source;
// a fall of more than 10% is more likely a column out of place.
void warn_magnitude_fall(const Atten& atten, Warnings& w);

// Equal first two distances with other motions: the line through the two rows is upright,
// so every box level above the second row's motion is reached out to that distance.
void warn_first_step(const Atten& atten, Warnings& w);

// Every quadrilateral of the area source in hand that is not convex (or whose points cross):
// the arc rules of the area integration assume convex ones.
void warn_shapes(const Source& src, Warnings& w);

// Blanks between the digits of a fixed-column field, and a number that runs from one field
// into the next.
void warn_fixed_fields(const FixedRead& read, Warnings& w);

// A fixed-column real field written without a decimal point, which takes the implied
// decimals of its layout (F6.2 reads "    50" as 0.5).
void warn_implied_decimals(const FixedRead& read, Warnings& w);

// Table magnitudes that rise from a column to the next: the levels are extrapolated.
void warn_rising_magnitudes(const Atten& atten, Warnings& w);

// A source whose ground motion at the table's first distance is at or above box level 55.
void warn_top_box(const Source& src, std::int32_t line, const RunModel& model, Warnings& w);

// A window whose rows or columns lie past the grid's corners.
void warn_beyond_corners(const Grid& grid, Warnings& w);

// Points near new longitude 0 or 180 degrees, which TOEQR's single-precision arc cosine
// places coarsely: the grid corners and line sites, and the points of a source.
void warn_frame_sites(const Grid& grid, Warnings& w);
void warn_frame_source(const Source& src, std::int32_t line, const Grid& grid, Warnings& w);

// With imode 1, a longitude, latitude or increment whose minutes are 60 or more.
void warn_minutes(const FreeValue& value, Warnings& w);

// A kind-98 source whose smoothing takes in the sources before it since the last smoothed one
// (`before`: their names), or whose sigs is above sigmax.
void warn_smoothing(const Source& src, std::int32_t line, const std::vector<std::string>& before,
                    float sigmax, Warnings& w);

// The traps as a deck is read, for a run and for hazbox --check alike.
class TrapWatch : public DeckWatch {
 public:
  explicit TrapWatch(Warnings& w) : w_(w) {}
  void fixed_read(const FixedRead& read) override;
  void free_value(const FreeValue& value) override;
  void head_read(const RunModel& model) override;
  void source_read(const RunModel& model, const Source& src, std::int32_t line) override;

 private:
  Warnings& w_;
  std::int32_t imode_ = 0;
  std::vector<std::string> unsmoothed_;  // sources since the last smoothed one
};

}  // namespace hazbox

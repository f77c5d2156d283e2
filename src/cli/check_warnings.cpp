/*
 * Checks input that has already been read for values that are legal but likely mistakes, and hands
 * one sentence for each finding to Warnings::add. The checks take their data by const reference,
 * share nothing but the Warnings passed in, and do not depend on each other's order. Fixed-column
 * fields are tested one by one and in neighbouring pairs, while tables are scanned along rows or
 * columns. For geometry, to_segment feeds to_quadrilateral, and to_source uses both to give
 * warn_reach its distances. Several checks stop at the first finding in a row, column or list, so
 * that one slip does not flood the output.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "check.h"
#include "intrinsics.h"

namespace hazbox {

namespace {

// Fields are held as zero-based half-open ranges but reported as one-based inclusive columns:
// begin 0 and end 5 give "columns 1-5".
std::string columns(std::size_t begin, std::size_t end) {
  return "columns " + std::to_string(begin + 1) + "-" + std::to_string(end);
}

std::string value_read(const Target& t) {
  return t.kind() == Target::Kind::integer ? std::to_string(t.integer()) : shown(t.real());
}

// The text of a field, the part past the end of its record being blank.
std::string_view field_text(const std::string& record, const FieldSpan& f) {
  // A record may be shorter than its format. Without this test substr would throw for a field that
  // starts beyond the end; a field that is only cut short is clipped by substr itself.
  if (f.begin >= record.size()) return {};
  return std::string_view(record).substr(f.begin, f.end - f.begin);
}

void warn_blanks(const FixedRead& r, std::size_t k, Warnings& w) {
  const FieldSpan& f = r.fields[k];
  const auto& [line, record] = r.lines[f.record];
  const std::string_view text = field_text(record, f);
  const std::size_t first = text.find_first_not_of(' ');
  // An entirely blank field has no digits to split, so it passes without a warning.
  if (first == text.npos) return;
  // Blanks before and after the number are trimmed first, so only inner ones count: " 1 2 " leaves
  // "1 2" and is reported, " 12 " is not.
  const std::string_view digits = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (digits.find(' ') == digits.npos) return;
  w.add("deck line " + std::to_string(line) + ", " + columns(f.begin, f.end) + " (" + f.descriptor +
        " of " + the_record(r.what) + "): \"" + std::string(digits) +
        "\" has blanks between its digits, which are ignored: it reads as " +
        value_read(r.targets[k]));
}

// Fields k and k+1 touch, and one number is written across their border: it starts in field k
// and stops short of the end of field k+1 (a number of its own there would end at its end).
// A sign at the start of field k+1 begins a number of its own.
void warn_run_on(const FixedRead& r, std::size_t k, Warnings& w) {
  const FieldSpan& a = r.fields[k];
  const FieldSpan& b = r.fields[k + 1];
  if (!a.numeric || !b.numeric || a.record != b.record || a.end != b.begin) return;
  const auto& [line, record] = r.lines[a.record];
  // Since a.end equals b.begin, this test also keeps the index a.end - 1 below inside the record.
  if (b.begin >= record.size()) return;
  const auto ink = [](char c) { return c != ' '; };
  if (!ink(record[a.end - 1]) || !ink(record[b.begin])) return;
  if (record[b.begin] == '+' || record[b.begin] == '-') return;
  // Both scans stay within their own field, so the text taken never reaches into a third one. With
  // fields at 0-5 and 5-10 and the record "  12.34   ", from becomes 2 and to becomes 7, which
  // gives "12.34" in columns 3-7.
  std::size_t from = a.end;
  while (from > a.begin && ink(record[from - 1])) --from;
  std::size_t to = b.begin;
  while (to < std::min(b.end, record.size()) && ink(record[to])) ++to;
  float v = 0;
  // Ink up to the end of field k+1 is taken as a right-aligned number of its own. The joined text
  // must also parse as one number, or nothing is reported.
  if (to >= b.end || !parse_real(std::string_view(record).substr(from, to - from), v)) return;
  w.add("deck line " + std::to_string(line) + ", " + columns(from, to) + " (" + the_record(r.what) +
        "): \"" + record.substr(from, to - from) + "\" runs from one field into the next (" +
        a.descriptor + " in " + columns(a.begin, a.end) + ", " + b.descriptor + " in " +
        columns(b.begin, b.end) + "): it reads as " + value_read(r.targets[k]) + " and " +
        value_read(r.targets[k + 1]));
}

// Plane distance, km, from a site to a segment.
double to_segment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // t is the position of the site's projection along the segment, 0 at a and 1 at b. Clamping it
  // makes an end point the nearest one when the projection falls outside. A segment of zero length
  // keeps t at 0, which avoids the division and gives the distance to the point.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Plane distance, km, from a site to a quadrilateral given by its corners in order: 0 inside.
double to_quadrilateral(double px, double py, const double (&x)[4], const double (&y)[4]) {
  bool inside = false;
  double d = 1e30;
  // j trails i and starts at 3, so the closing edge from the last corner to the first is included.
  for (int i = 0, j = 3; i < 4; j = i++) {
    // Even-odd rule: each edge crossed on one side of the site flips inside. An edge with both
    // ends at the same y fails the first test, so the division never has a zero divisor.
    if ((y[i] > py) != (y[j] > py) && px < (x[j] - x[i]) * (py - y[i]) / (y[j] - y[i]) + x[i]) {
      inside = !inside;
    }
    d = std::min(d, to_segment(px, py, x[j], y[j], x[i], y[i]));
  }
  return inside ? 0 : d;
}

// Distance, km, from a site to the nearest part of the source in hand.
double to_source(const Source& s, double px, double py) {
  double d = 1e30;
  if (s.ifault == 1) {
    const Faults& f = s.faults;
    for (std::int32_t k = 1; k <= f.nflt; ++k) {
      for (std::int32_t j = 1; j <= f.npt(k); ++j) {
        // At the last point i equals j, so the segment shrinks to that point. This lets a fault of
        // a single point still give a distance.
        const std::int32_t i = std::min(j + 1, f.npt(k));
        d = std::min(d, to_segment(px, py, f.fx(j, k), f.fy(j, k), f.fx(i, k), f.fy(i, k)));
      }
    }
    return d;
  }
  const Quads& q = s.quads;
  for (std::int32_t k = 1; k <= s.area.nquad; ++k) {
    if (s.area.across(k)) continue;
    // Corners go around the outline: points 1 and 2 of line k, then 2 and 1 of line k+1. Taking
    // them in storage order would cross the sides and spoil the inside test.
    const double x[4] = {q.xq(1, k), q.xq(2, k), q.xq(2, k + 1), q.xq(1, k + 1)};
    const double y[4] = {q.yq(1, k), q.yq(2, k), q.yq(2, k + 1), q.yq(1, k + 1)};
    d = std::min(d, to_quadrilateral(px, py, x, y));
  }
  return d;
}

std::string km(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f km", v);
  return b;
}

}  // namespace

std::string the_record(std::string_view what) {
  // Swaps a leading "a " for "the ", so "a card" becomes "the card"; other text just gets "the "
  // in front.
  if (what.starts_with("a ")) what.remove_prefix(2);
  return "the " + std::string(what);
}

// Writes the warning at once and also keeps its text, without the "warning: " prefix, next to the
// running count.
void Warnings::add(const std::string& text) {
  out_ << "warning: " << text << '\n';
  ++count_;
  texts_.push_back(text);
}

void warn_fixed_fields(const FixedRead& r, Warnings& w) {
  for (std::size_t k = 0; k < r.fields.size(); ++k) {
    if (!r.fields[k].numeric) continue;
    warn_blanks(r, k, w);
    // The last field has no right neighbour, and warn_run_on reads fields and targets at k + 1.
    if (k + 1 < r.fields.size()) warn_run_on(r, k, w);
  }
}

void warn_rates(const std::string& source, const LevelsRead& lv, Warnings& w) {
  for (std::size_t i = 1; i < lv.occurrence.size(); ++i) {
    // Equal neighbours count as not falling, so they are reported too. Only the first such pair is
    // named, and a list of one level or none passes.
    if (lv.occurrence[i] < lv.occurrence[i - 1]) continue;
    const auto level = [&](std::size_t k) {
      return "level " + std::to_string(k + 1) + " (magnitude " + shown(lv.magnitude[k]) + ": " +
             shown(lv.occurrence[k]) + ")";
    };
    w.add("deck line " + std::to_string(lv.line) + ": " + source +
          ": the occurrences do not fall from " + level(i - 1) + " to " + level(i));
    return;
  }
}

void warn_magnitude_fall(const Atten& a, Warnings& w) {
  for (std::int32_t l = 1; l <= a.mdis; ++l) {
    for (std::int32_t j = 1; j < a.jent; ++j) {
      // The columns may run in either order of magnitude, so each pair is sorted into lower and
      // higher first. Two equal magnitudes fail the next test and are skipped.
      const std::int32_t lo = a.amag(j) < a.amag(j + 1) ? j : j + 1;
      const std::int32_t hi = lo == j ? j + 1 : j;
      if (!(a.amag(hi) > a.amag(lo))) continue;
      // acc holds logarithms, so the exponential of a difference is a ratio of motions. With 0.20
      // at the lower magnitude and 0.15 at the higher, the ratio is 0.75 and the fall 0.25, which
      // is reported; 0.19 gives 0.05, below the limit of 0.1.
      const double fall = 1.0 - std::exp(static_cast<double>(a.acc(l, hi) - a.acc(l, lo)));
      if (!(fall > 0.1)) continue;
      char b[160];
      std::snprintf(
          b, sizeof b, "the ground motion falls by %.0f%% from magnitude %s (%.5g) to %s (%.5g)",
          100.0 * fall, shown(a.amag(lo)).c_str(), std::exp(static_cast<double>(a.acc(l, lo))),
          shown(a.amag(hi)).c_str(), std::exp(static_cast<double>(a.acc(l, hi))));
      w.add("deck line " + std::to_string(a.dist_line(l)) + ": attenuation table row " +
            std::to_string(l) + " (" + km(a.dist(l)) + "): " + b +
            "; a level whose upper edge has the smaller motion counts all its earthquakes at the "
            "motion of its lower edge");
      break;
    }
  }
}

void warn_first_step(const Atten& a, Warnings& w) {
  if (a.mdis < 2 || a.dist(1) != a.dist(2)) return;
  for (std::int32_t j = 1; j <= a.jent; ++j) {
    // A repeated row with the same motions makes no step, so it takes one differing column to
    // bring the warning.
    if (a.acc(1, j) == a.acc(2, j)) continue;
    w.add("deck lines " + std::to_string(a.dist_line(1)) + "-" + std::to_string(a.dist_line(2)) +
          ": attenuation table rows 1 and 2 share the distance " + km(a.dist(1)) +
          " with other ground motions: every box level above the motions of row 2 counts as "
          "reached out to " +
          km(a.dist(1)) +
          ", so an area source stops the run with 2222 at a site that near; give the first "
          "distance once");
    return;
  }
}

void warn_atten(const Atten& a, Warnings& w) {
  for (std::int32_t j = 1; j <= a.jent; ++j) {
    for (std::int32_t l = 2; l <= a.mdis; ++l) {
      // The logarithms can be compared directly because the exponential keeps their order; it is
      // needed only for the printed values. The break leaves one warning for each magnitude.
      if (!(a.acc(l, j) > a.acc(l - 1, j))) continue;
      const auto at = [&](std::int32_t k) {
        char b[64];
        std::snprintf(b, sizeof b, "%.5g at %s", std::exp(static_cast<double>(a.acc(k, j))),
                      km(a.dist(k)).c_str());
        return std::string(b);
      };
      w.add("attenuation table: at magnitude " + shown(a.amag(j)) +
            " the ground motion rises with distance, from " + at(l - 1) + " to " + at(l));
      break;
    }
  }
}

void warn_shapes(const Source& src, Warnings& w) {
  if (src.ifault == 1) return;
  const Quads& q = src.quads;
  for (std::int32_t k = 1; k <= src.area.nquad; ++k) {
    if (src.area.across(k)) continue;
    // The boundary runs P1 P2 P4 P3: points 1 and 2 of line k, then 2 and 1 of line k+1.
    const double x[4] = {q.xq(1, k), q.xq(2, k), q.xq(2, k + 1), q.xq(1, k + 1)};
    const double y[4] = {q.yq(1, k), q.yq(2, k), q.yq(2, k + 1), q.yq(1, k + 1)};
    // Turns to both sides on the way round mean that the outline is not convex. The corners (0,0),
    // (1,0), (1,1), (0,1) turn only left; with the third moved to (0.2,0.2) the first turn is 0.2
    // and the second -0.6, so both flags are set. Coinciding corners give a turn of 0 and set
    // neither flag.
    bool left = false, right = false;
    for (int i = 0; i < 4; ++i) {
      const int a = (i + 1) % 4, b = (i + 2) % 4;
      const double ux = x[a] - x[i], uy = y[a] - y[i], vx = x[b] - x[a], vy = y[b] - y[a];
      // Straight on where single precision cannot tell (sine of the turn below 1e-6).
      const double turn = ux * vy - uy * vx, least = 1e-6 * std::hypot(ux, uy) * std::hypot(vx, vy);
      left = left || turn > least;
      right = right || turn < -least;
    }
    if (!(left && right)) continue;
    w.add("deck lines " + std::to_string(q.line(k)) + "-" + std::to_string(q.line(k + 1)) + ": " +
          source_label(src.header) + ": quadrilateral " + std::to_string(k) + " (section lines " +
          std::to_string(k) + " and " + std::to_string(k + 1) +
          ") is not convex, or its points cross: the area integration assumes convex "
          "quadrilaterals, so its areas are not to be trusted and a run may stop with a debug "
          "dump");
  }
}

void warn_window(const Grid& g, Warnings& w) {
  if (!g.has_grid()) return;
  // Counts the numbers from lo to hi that lie within 1 to n, or 0 if none do. The window may reach
  // into the border: 0 to 11 with n = 10 counts 10.
  const auto overlap = [](std::int32_t lo, std::int32_t hi, std::int32_t n) {
    return std::max(0, std::min(hi, n) - std::max(lo, 1) + 1);
  };
  const std::int32_t all = g.nrows * g.ncols;
  const std::int32_t used = overlap(g.irow1, g.irow2, g.nrows) * overlap(g.icol1, g.icol2, g.ncols);
  if (used == all) return;
  w.add("the window (rows " + std::to_string(g.irow1) + "-" + std::to_string(g.irow2) +
        ", columns " + std::to_string(g.icol1) + "-" + std::to_string(g.icol2) +
        " with the border) leaves " + std::to_string(all - used) + " of the " +
        std::to_string(all) + " sites of the grid unused (rows 1-" + std::to_string(g.nrows) +
        ", columns 1-" + std::to_string(g.ncols) + " with a border of " + std::to_string(g.nbord) +
        ")");
}

void warn_reach(const Source& src, std::int32_t line, const Grid& g, const Atten& atten,
                Warnings& w) {
  double nearest = 1e30;
  if (g.has_grid()) {
    for (std::int32_t i = g.irow1; i <= g.irow2; ++i) {
      for (std::int32_t j = g.icol1; j <= g.icol2; ++j) {
        // x and y both fall as the column and row numbers rise, and the radius turns the angles
        // into plane distances.
        const float xs = (g.xul - static_cast<float>(j - 1) * g.dlon) * kEarthRadius;
        const float ys = (g.yul - static_cast<float>(i - 1) * g.delta) * kEarthRadius;
        nearest = std::min(nearest, to_source(src, xs, ys));
      }
    }
  }
  for (std::int32_t n = 1; n <= g.npts; ++n) {
    nearest = std::min(nearest, to_source(src, g.xpt(n), g.ypt(n)));
  }
  const float last = atten.dist(atten.mdis);
  // With no sites nearest would still be 1e30 and bring a false warning. A source exactly at the
  // last distance counts as within reach.
  if (g.nsite + g.npts == 0 || !(nearest > last)) return;
  w.add("deck line " + std::to_string(line) + ": " + source_label(src.header) +
        ": its nearest part is " + km(nearest) +
        " from the nearest site, beyond the last "
        "distance of the attenuation table (" +
        km(last) + "): it reaches no box level at any site");
}

}  // namespace hazbox

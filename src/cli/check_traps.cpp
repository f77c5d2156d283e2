// The traps of a deck that give a wrong hazard without an error: warned of by hazbox --check
// and, in the same words, on standard error by a run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "check.h"
#include "intrinsics.h"

namespace hazbox {

namespace {

std::string num(std::int32_t v) { return std::to_string(v); }

std::string metres(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f m", v);
  return b;
}

// Decimals of an F field ("F6.2" gives 2); 0 for any other descriptor.
std::int32_t implied_decimals(const std::string& descriptor) {
  const std::size_t dot = descriptor.find('.');
  if (descriptor.empty() || descriptor[0] != 'F' || dot == std::string::npos) return 0;
  return std::stoi(descriptor.substr(dot + 1));
}

// Warns of field k if its number was written without a point. `fields` and `targets` run in
// parallel, so k serves both. Zero is passed over because implied decimals do not change it. For "
// 50" read by F6.2 the value is 0.5, and the warning proposes "50.".
void warn_implied(const FixedRead& r, std::size_t k, Warnings& w) {
  const FieldSpan& f = r.fields[k];
  const std::int32_t d = implied_decimals(f.descriptor);
  if (d == 0 || r.targets[k].kind() != Target::Kind::real || r.targets[k].real() == 0.0f) return;
  const auto& [line, record] = r.lines[f.record];
  // A record may be shorter than its layout; a field that starts past its end has no text to
  // judge, and substr would throw for a begin beyond the size.
  if (f.begin >= record.size()) return;
  std::string text = record.substr(f.begin, f.end - f.begin);
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  // Blanks inside have their own warning; a point, an exponent or a comma is read as written.
  if (text.find_first_not_of("+-0123456789") != std::string::npos) return;
  // `begin` counts from 0 and `end` is one past the field, so begin + 1 to end are the columns
  // counted from 1.
  w.add("deck line " + num(line) + ", columns " + num(static_cast<std::int32_t>(f.begin) + 1) +
        "-" + num(static_cast<std::int32_t>(f.end)) + " (" + f.descriptor + " of " +
        the_record(r.what) + "): \"" + text + "\" has no decimal point, so it reads with " +
        num(d) + " implied decimals as " + shown(r.targets[k].real()) + "; write \"" + text +
        ".\" for " + text);
}

// Half the step between the new longitudes that TOEQR's single-precision arc cosine can give
// near new longitude x (radians), in metres: how far off it may place a point there.
double frame_error(float x) {
  // The cosine is flat near 0 and 180 degrees, so one float step there is a large step in angle.
  // At x = 0, a is 1 and the next float is 1 - 2^-24, whose arc cosine is about 0.000345; half of
  // that on a radius near 6370 km is about 1.1 km. Stepping towards 0 keeps the argument inside
  // the arc cosine's range, and double precision keeps the small difference from being rounded
  // away.
  const float a = std::cos(x);
  const double step = std::fabs(std::acos(static_cast<double>(std::nextafter(a, 0.0f))) -
                                std::acos(static_cast<double>(a)));
  return 0.5 * step * kEarthRadius * 1000.0;
}

constexpr double kFrameTolerance = 10.0;  // metres

// The new longitude, km, beyond which (and short of 180 degrees less as much) the error stays
// within the tolerance.
double frame_safe_km() {
  // Solves frame_error for the tolerance. Floats just below 1 are 2^-24 apart and the arc cosine's
  // slope is 1 / sin(x), so the error is half that step times the radius over sin(x). Set to 10 m
  // with a radius near 6370 km, sin(x) is about 0.019, which lies about 121 km from longitude 0.
  return std::asin(0.5 * std::ldexp(1.0, -24) * kEarthRadius * 1000.0 / kFrameTolerance) *
         kEarthRadius;
}

// The worst of the points looked at, and how many exceed the tolerance.
struct FrameWorst {
  double error = 0;
  std::string where;
  bool near_pi = false;
  std::int32_t count = 0;
  // Takes the longitude in km and turns it into radians for frame_error. A point within the
  // tolerance is not counted.
  void look(float x_km, const std::string& what) {
    const double e = frame_error(x_km / kEarthRadius);
    if (e <= kFrameTolerance) return;
    ++count;
    if (e > error) {
      error = e;
      where = what + " (new longitude " + shown(x_km) + " km)";
      // Past a quarter turn the nearer trouble spot is 180 degrees. The flag follows the worst
      // point alone, and the message uses it for the whole group.
      near_pi = std::fabs(x_km / kEarthRadius) > 1.5707964f;
    }
  }
};

// Gives one warning for a whole group of points, however many exceed the tolerance, and none if
// the count is 0. It names the orientation record because that record, not the points, is what the
// user can change.
void warn_frame(const FrameWorst& f, const std::string& whose, std::int32_t orientation_line,
                Warnings& w) {
  if (f.count == 0) return;
  char safe[32];
  std::snprintf(safe, sizeof safe, "%.0f km", frame_safe_km());
  w.add(whose + ": " + num(f.count) + (f.count == 1 ? " point lies" : " points lie") +
        " near new longitude " + (f.near_pi ? "180 degrees" : "0") +
        ", where the single-precision arc cosine of the new frame places points up to " +
        metres(f.error) + " off, the most at " + f.where +
        "; move the second point of the orientation record (deck line " + num(orientation_line) +
        ") away from the region: at more than " + safe + " from it the error is below " +
        metres(kFrameTolerance));
}

}  // namespace

void warn_implied_decimals(const FixedRead& r, Warnings& w) {
  for (std::size_t k = 0; k < r.fields.size(); ++k) {
    // Text fields are left out, as a name made of digits is no number without its point.
    if (r.fields[k].numeric) warn_implied(r, k, w);
  }
}

void warn_rising_magnitudes(const Atten& a, Warnings& w) {
  for (std::int32_t j = 2; j <= a.jent; ++j) {
    // Equal neighbours pass. Only the first rise is reported, since the advice to reorder the
    // table covers any later ones.
    if (!(a.amag(j) > a.amag(j - 1))) continue;
    w.add("deck line " + num(a.amag_line(j)) + ": the attenuation table's magnitudes rise from " +
          shown(a.amag(j - 1)) + " (column " + num(j - 1) + ") to " + shown(a.amag(j)) +
          " (column " + num(j) +
          "): the table is searched for the first column whose magnitude is below a level's, so "
          "a level is read off columns 1 and 2 (below the magnitude of column 2, off the last "
          "two), extrapolated; list the magnitudes largest first, each row's ground motions in "
          "the same order");
    return;
  }
}

void warn_top_box(const Source& src, std::int32_t line, const RunModel& model, Warnings& w) {
  const Scale& scale = model.scale;
  const TopMotion t = top_motion(src, model);
  if (!t.beyond) return;
  w.add("deck line " + num(line) + ": " + source_label(src.header) + ": its ground motion at the " +
        "table's first distance (" + shown(t.distance) + " km) reaches " + shown(t.motion) +
        ", at or above box level 55 (" + shown(t.box55) + " with scale " + shown(scale.scale) +
        " and sigma " + shown(scale.sigma) + "): a site that near stops the run with 2222; " +
        enough_text(t));
}

void warn_beyond_corners(const Grid& g, Warnings& w) {
  if (!g.has_grid()) return;
  // nrows and ncols include the border on both sides, while the window is given in inner rows and
  // columns. With 31 rows and border 2 the corners hold 27, so a window of rows 1-30 is reported
  // with rows 28-30 outside.
  const std::int32_t rows = g.nrows - 2 * g.nbord;
  const std::int32_t cols = g.ncols - 2 * g.nbord;
  std::string outside;
  bool one = true;
  const auto add = [&](const char* what, std::int32_t first, std::int32_t last) {
    if (first > last) return;
    // Has to be set before `outside` grows: the verb is singular only for a lone row or column,
    // and a second part makes it plural.
    one = outside.empty() && first == last;
    if (!outside.empty()) outside += " and ";
    outside += first == last ? std::string(what) + " " + num(first)
                             : std::string(what) + "s " + num(first) + "-" + num(last);
  };
  add("row", rows + 1, g.irow2in);
  add("column", cols + 1, g.icol2in);
  if (outside.empty()) return;
  w.add("deck line " + num(g.window_line1) + ": the window (rows " + num(g.irow1) + "-" +
        num(g.irow2in) + ", columns " + num(g.icol1) + "-" + num(g.icol2in) +
        ") reaches past the corners of the grid (rows 1-" + num(rows) + ", columns 1-" + num(cols) +
        "): its " + outside + (one ? " lies" : " lie") +
        " outside the region the corners define, where the grid goes on with the same "
        "spacing");
}

void warn_frame_sites(const Grid& g, Warnings& w) {
  FrameWorst f;
  if (g.has_grid()) {
    // xul, xlr and dlon are angles, while look() takes km as xpt gives them, hence the factor. The
    // border moves this corner out by nbord steps. The count in the warning is of corners and line
    // sites, not of grid sites.
    f.look((g.xul - static_cast<float>(g.nbord) * g.dlon) * kEarthRadius, "the upper-left corner");
    f.look(g.xlr * kEarthRadius, "the lower-right corner");
  }
  for (std::int32_t n = 1; n <= g.npts; ++n) f.look(g.xpt(n), "line site " + num(n));
  warn_frame(f, "deck line " + num(g.corners_line) + ": the sites", g.orientation_line, w);
}

void warn_frame_source(const Source& src, std::int32_t line, const Grid& g, Warnings& w) {
  FrameWorst f;
  if (src.ifault == 1) {
    // The point index comes first in fx(j, k) and in xq(j, i) below, the fault or section line
    // second.
    for (std::int32_t k = 1; k <= src.faults.nflt; ++k) {
      for (std::int32_t j = 1; j <= src.faults.npt(k); ++j) {
        f.look(src.faults.fx(j, k), "fault " + num(k) + " point " + num(j));
      }
    }
  } else {
    for (std::int32_t i = 1; i <= src.area.nlin; ++i) {
      for (std::int32_t j = 1; j <= 2; ++j) {
        f.look(src.quads.xq(j, i), "section line " + num(i) + " point " + num(j));
      }
    }
  }
  warn_frame(f, "deck line " + num(line) + ": " + source_label(src.header), g.orientation_line, w);
}

void warn_minutes(const FreeValue& v, Warnings& w) {
  // The sign is dropped so that western longitudes and southern latitudes split into degrees and
  // minutes like the others.
  const float a = std::fabs(v.value);
  const float degrees = std::trunc(a);
  const float minutes = (a - degrees) * 100.0f;
  // The limit is a little under 60 because the float split is inexact: 100.60 is stored as about
  // 100.599998 and gives 59.99985 minutes, which has to count as 60. A proper 59.99 stays below
  // it.
  if (minutes < 59.9995f) return;
  float taken = v.value;
  // CONDEC changes its argument in place, so it gets a copy and the value as written stays at hand
  // for the message.
  CONDEC(taken);
  // Keeps the record's name up to the colon, or the whole text if there is none. Section lines and
  // faults are named with "of", the other records with "of the".
  const std::string_view record = v.what.substr(0, v.what.find(':'));
  const bool named = record.starts_with("section line") || record.starts_with("fault ");
  w.add("deck line " + num(v.line) + ": " + std::string(v.name) + (named ? " of " : " of the ") +
        std::string(record) + " is " + shown(v.value) + ", degrees.minutes with imode 1, and has " +
        shown(std::nearbyint(minutes * 100.0f) / 100.0f) + " minutes: hazbox takes it as " +
        shown(taken) + " degrees; the minutes run from 0 to 59.99 (" + shown(degrees) + ".45 is " +
        shown(degrees) + " degrees 45 minutes)");
}

void warn_smoothing(const Source& src, std::int32_t line, const std::vector<std::string>& before,
                    float sigmax, Warnings& w) {
  const std::string where = "deck line " + num(line) + ": " + source_label(src.header);
  // The two tests are independent, so one source can draw both warnings. `before` holds only the
  // sources since the last smoothed one; an earlier one has been named already.
  if (!before.empty()) {
    std::string names;
    for (const std::string& n : before) names += (names.empty() ? "" : ", ") + n;
    w.add(where + " (kind 98) smooths the hazard of the " +
          (before.size() == 1 ? std::string("source") : num(before.size()) + " sources") +
          " before it as well (" + names + "): put the smoothed sources first");
  }
  // Equal values pass. With sigs 15 and sigmax 11 the warning proposes a sigmax of 15 or more.
  if (src.header.sigs > sigmax) {
    w.add(where + ": sigs = " + shown(src.header.sigs) + " km is above sigmax = " + shown(sigmax) +
          " km, whose border gives the sites near the window's edge their neighbours: raise "
          "sigmax to " +
          shown(src.header.sigs) + " or more");
  }
}

void TrapWatch::fixed_read(const FixedRead& read) {
  warn_fixed_fields(read, w_);
  warn_implied_decimals(read, w_);
}

void TrapWatch::free_value(const FreeValue& v) {
  // imode is learned from the deck's own values as they pass, so the scale record has to be read
  // before the geographic ones; until then imode_ is 0 and no minutes are checked.
  if (v.what.starts_with("scale record") && v.name == "imode") {
    imode_ = static_cast<std::int32_t>(v.value);
    return;
  }
  // The records whose values are geographic: with imode 1 all of them degrees.minutes.
  const bool geographic = v.what.starts_with("orientation record") ||
                          v.what.starts_with("corners record") ||
                          v.what.starts_with("end points of site line") ||
                          v.what.starts_with("section line") || v.what.starts_with("fault ");
  if (imode_ == 1 && geographic) warn_minutes(v, w_);
}

// Holds only the head warnings that a run shares with the check. check_pass itself calls
// warn_window and warn_atten, which belong to the check alone.
void TrapWatch::head_read(const RunModel& b) {
  warn_magnitude_fall(b.atten, w_);
  warn_first_step(b.atten, w_);
  warn_rising_magnitudes(b.atten, w_);
  warn_beyond_corners(b.grid, w_);
  warn_frame_sites(b.grid, w_);
}

// Has to be called once for each source, in deck order, because unsmoothed_ builds up from call to
// call. For a kind-1 area source followed by two smoothed ones, the first smoothed source is
// warned about with the kind-1 source's name, the list is cleared, and the second draws no such
// warning.
void TrapWatch::source_read(const RunModel& m, const Source& src, std::int32_t line) {
  warn_shapes(src, w_);
  warn_top_box(src, line, m, w_);
  warn_frame_source(src, line, m.grid, w_);
  // Only a kind-98 area source with a sigma over grid sites is smoothed.
  if (src.ifault == 0 && src.header.icode == 98 && src.header.sigs != 0.0f && m.grid.nsite != 0) {
    warn_smoothing(src, line, unsmoothed_, m.head.sigmax, w_);
    unsmoothed_.clear();
  } else {
    // Cuts the leading "source " off the label, since warn_smoothing writes that word itself
    // before the list of names. A change to the start of source_label's text has to be matched
    // here.
    unsmoothed_.push_back(source_label(src.header).substr(std::string("source ").size()));
  }
}

}  // namespace hazbox

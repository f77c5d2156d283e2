// The deck of a published area-source verification case (a circle of point sources at a fixed
// depth, ten magnitude levels, a rock PGA law without scatter, four sites), built from the
// case file's definition so that every number in the deck can be traced back to it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace hazbox::verification {

// ln y[g] = C1 + C2 M + C3 (8.5 - M)^2.5 + C4 ln(rrup + exp(C5 + C6 M)) + C7 ln(rrup + 2).
struct RockPgaLaw {
  double c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0, c7 = 0;
  double ln_pga(double m, double rrup_km) const;
};

struct AreaCase {
  std::vector<std::array<double, 4>> chords_km;  // x1, y1, x2, y2 of each section line
  double radius_km = 0;                          // of the circle the chords are cut from
  std::vector<double> level_mags;                // level centres, increasing
  std::vector<double> level_rates;               // yearly rate of each level
  std::vector<std::array<double, 2>> sites_km;   // x, y
  double depth_km = 0;
  RockPgaLaw law;                        // the coefficients for the magnitudes of the case
  std::vector<double> imls_g;            // reference ground motions
  std::vector<std::vector<double>> poe;  // yearly probability of exceedance, [site][iml]
};

// Reads the case file (definition, reference values) of the area-source case.
AreaCase load_area_case(const std::string& json_path);

// Choices of the deck that the case leaves open.
struct DeckLayout {
  // New longitude of the circle's centre, degrees. Away from 0 on purpose: the new longitude
  // comes from an arc cosine, which near 0 resolves only about 2 km in single precision.
  double centre_lon_deg = 10.0;
  // Epicentral distances of the attenuation table, km: 1 km apart where the law is flat near
  // the source, then about 25% apart, out past the 0.01 g reach of the largest level.
  std::vector<double> table_km = {0,  1,  2,  3,  4,  5,  6,  8,  10, 13,
                                  16, 20, 25, 31, 38, 47, 58, 72, 92, 126};
  // 0: the case file's 50 chords as one part. n > 0: two parts, the west and east halves of
  // n chords each, split at the centre line. The area integration samples 7 radii per
  // quadrilateral, which follows 100 km wide cells much better than 200 km wide ones (with the
  // 50 chords site 3 comes out 5.3% high at 0.01 g). 24, not 25: with 25 a chord runs through
  // the centre, and site 1 on that corner, with the farthest corner along an edge through it,
  // is a configuration the inside-cell routine stops on.
  int chords_per_half = 24;
  // Years the occurrences are counted over, so that each 6-column field keeps 5 digits.
  double yrnoc = 10000.0;
  int iprint = -1;
};

// km of the deck's plane per degree of the new frame (earth radius 6378 km).
double km_per_degree();

// The whole deck: head, scale 0.5 with sigma 0 (box level k is 0.01 (k - 4) g), orientation
// along the geographic equator, no grid, one line site per case site, the attenuation table at
// the level centres (largest first) with the depth folded in, the source, and the end record.
std::string area_case_deck(const AreaCase& c, const DeckLayout& layout = {});

}  // namespace hazbox::verification

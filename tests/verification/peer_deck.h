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
  // Epicentral distances of the attenuation table, km: dense where the law bends most.
  std::vector<double> table_km = {0,  1,  2,  3,  4,  6,  8,  10, 12,  15,
                                  18, 22, 26, 30, 35, 40, 50, 70, 100, 140};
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

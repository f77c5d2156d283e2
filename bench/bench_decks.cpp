// Writes the benchmark decks: area.deck (one area source of 49 quadrilaterals, the most that
// its 50 section lines allow, and 24 levels)
// and fault.deck (26 faults of 24 points, 24 levels, five break points), each over 701 sites
// (a 25 x 28 window and one line site) around 13-17 E, 40-42 N.
#include <cmath>
#include <cstdio>
#include <string>

namespace {

void head(std::FILE* f, const char* title) {
  std::fprintf(f, "%s\n", title);
  std::fprintf(f, "0 0.\n0.9 4 10 50 100 475\n");
  std::fprintf(f, "1.0 0 0.6 1\n");  // isplit 1: 12 levels become 24
  std::fprintf(f, "17.5 41.0 12.5 41.0\n");
  std::fprintf(f, "13.0 42.4 16.6 39.8 0.1\n");
  std::fprintf(f, "1 25 1 28\n1\n1\n14.0 41.0 14.0 41.0\n");
  // An attenuation table in g: 7 magnitudes, 15 distances.
  const double mags[] = {7.5, 7.0, 6.5, 6.0, 5.5, 5.0, 4.5};
  const double dists[] = {1, 5, 10, 15, 20, 30, 40, 50, 70, 100, 130, 160, 200, 250, 400};
  std::fprintf(f, "7 15\nBENCH");
  for (double m : mags) std::fprintf(f, " %.1f", m);
  std::fprintf(f, "\n");
  for (double r : dists) {
    std::fprintf(f, "%6.1f", r);
    for (double m : mags) {
      const double h = 0.149 * std::exp(0.647 * m);
      std::fprintf(f, " %.6f",
                   std::exp(-3.512 + 0.904 * m - 1.328 * std::log(std::sqrt(r * r + h * h))));
    }
    std::fprintf(f, "\n");
  }
}

void recurrence(std::FILE* f) {
  // Twelve levels of 0.25 from M 4.75, rates falling by b = 1 (counts over 1000 years).
  for (int i = 0; i < 12; ++i) std::fprintf(f, "%6.2f", 80.0 * std::pow(10.0, -0.25 * i));
  std::fprintf(f, "\n");
  for (int i = 0; i < 12; ++i) std::fprintf(f, "%6.2f", 4.75 + 0.25 * i);
  std::fprintf(f, "\n");
}

void area_deck(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  head(f, "Benchmark: one area source of 49 quadrilaterals, 24 levels, 701 sites");
  std::fprintf(f, " 1    1000.0-1       0.0AREA\n50 1 1\n");
  // A band 1.2 degrees wide, its section lines north to south, slightly skewed.
  for (int i = 0; i < 50; ++i) {
    const double lat = 42.3 - 0.05 * i;
    std::fprintf(f, "%.4f %.4f %.4f %.4f\n", 13.4 + 0.01 * i, lat, 14.6 + 0.012 * i, lat);
  }
  recurrence(f);
  std::fprintf(f, "99       0.0\n");
  std::fclose(f);
}

void fault_deck(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  head(f, "Benchmark: 26 faults of 24 points, 24 levels, five break points, 701 sites");
  // The first header of kind 99 with a nonzero yrnoc is the fault source; sigl > 0: PBREAK.
  std::fprintf(f, "99    1000.0-1       0.0FLTS-1.085 0.389 0.52\n");
  for (int k = 1; k <= 26; ++k) {
    std::fprintf(f, "24 %d 26\n", k);
    for (int j = 0; j < 24; ++j) {
      const double lon = 13.1 + 0.13 * k + 0.02 * std::sin(j * 0.7);
      const double lat = 42.2 - 0.09 * j;
      std::fprintf(f, "%.4f %.4f%s", lon, lat, j % 4 == 3 ? "\n" : " ");
    }
  }
  recurrence(f);
  std::fprintf(f, "99       0.0\n");
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  area_deck(dir + "/area.deck");
  fault_deck(dir + "/fault.deck");
  return 0;
}

// Writes the benchmark decks to the folder named by its argument, each at the program's
// limits: 701 sites (a 25 x 28 window, 0.1 degree steps, and one line site), 20 area sources
// of 49 quadrilaterals (50 section lines, the most a source takes) with 12 levels split to 24,
// then 10 fault sources of 26 faults of 24 points with five break points.
//
//   limit.deck    a report after the last source only
//   every.deck    a report after every source
//   smooth.deck   the area sources smoothed for location uncertainty (sigs 10 km) over a
//                 bordered grid (border 2, the same 701 sites)
//   quarter.deck  limit.deck over a quarter of the sites (7 x 25 and the line site), for the
//                 cost per site
#include <cmath>
#include <cstdio>
#include <string>

namespace {

enum class Report { last, every };

struct Variant {
  const char* name;
  Report report;
  bool smooth;
  int rows, cols;  // the inner window
};

void head(std::FILE* f, const Variant& v) {
  std::fprintf(f, "Benchmark %s: 20 area sources of 49 quadrilaterals, 10 of 26 faults\n", v.name);
  std::fprintf(f, "0 %s\n0.9 4 10 50 100 475\n", v.smooth ? "11.2" : "0.");
  std::fprintf(f, "1.0 0 0.6 1\n");  // isplit 1: 12 levels become 24
  std::fprintf(f, "17.5 41.0 12.5 41.0\n");
  std::fprintf(f, "13.0 42.4 16.6 39.8 0.1\n");
  std::fprintf(f, "1 %d 1 %d\n1\n1\n14.0 41.0 14.0 41.0\n", v.rows, v.cols);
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

void recurrence(std::FILE* f, int s) {
  // Twelve levels of 0.25 from M 4.75, rates falling by b = 1 (counts over 1000 years).
  for (int i = 0; i < 12; ++i) std::fprintf(f, "%6.2f", (60.0 + s) * std::pow(10.0, -0.25 * i));
  std::fprintf(f, "\n");
  for (int i = 0; i < 12; ++i) std::fprintf(f, "%6.2f", 4.75 + 0.25 * i);
  std::fprintf(f, "\n");
}

int iprint(const Variant& v, bool last) { return v.report == Report::every || last ? 0 : -1; }

// Area source s (0..19): a skewed band 1.2 degrees wide, its section lines north to south,
// shifted from source to source so that sites fall inside, outside and near the edges.
void area_source(std::FILE* f, const Variant& v, int s) {
  std::fprintf(f, "%2d    1000.0%2d       0.0AR%02d%6.2f\n", v.smooth ? 98 : 1, iprint(v, false), s,
               v.smooth ? 10.0 : 0.0);
  std::fprintf(f, "50 1 1\n");
  const double west = 13.1 + 0.11 * s, north = 42.35 - 0.02 * s;
  for (int i = 0; i < 50; ++i) {
    const double lat = north - 0.05 * i;
    std::fprintf(f, "%.4f %.4f %.4f %.4f\n", west + 0.01 * i, lat, west + 1.2 + 0.012 * i, lat);
  }
  recurrence(f, s);
}

// Fault source s (0..9): 26 faults of 24 points, gently curved, north to south. The first
// fault source has kind 99; sigl > 0 gives the five break points.
void fault_source(std::FILE* f, const Variant& v, int s) {
  std::fprintf(f, "%2d    1000.0%2d       0.0FL%02d-1.085 0.389 0.52\n", s == 0 ? 99 : 1,
               iprint(v, s == 9), s);
  for (int k = 1; k <= 26; ++k) {
    std::fprintf(f, "24 %d 26\n", k);
    for (int j = 0; j < 24; ++j) {
      const double lon = 12.9 + 0.13 * k + 0.03 * s + 0.02 * std::sin(j * 0.7 + s);
      const double lat = 42.3 - 0.09 * j - 0.01 * s;
      std::fprintf(f, "%.4f %.4f%s", lon, lat, j % 4 == 3 ? "\n" : " ");
    }
  }
  recurrence(f, s);
}

void write_deck(const std::string& dir, const Variant& v) {
  const std::string path = dir + "/" + v.name + ".deck";
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    std::perror(path.c_str());
    return;
  }
  head(f, v);
  for (int s = 0; s < 20; ++s) area_source(f, v, s);
  for (int s = 0; s < 10; ++s) fault_source(f, v, s);
  std::fprintf(f, "99       0.0\n");
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  const Variant variants[] = {{"limit", Report::last, false, 25, 28},
                              {"every", Report::every, false, 25, 28},
                              {"smooth", Report::last, true, 21, 24},
                              {"quarter", Report::last, false, 7, 25}};
  for (const Variant& v : variants) write_deck(dir, v);
  return 0;
}

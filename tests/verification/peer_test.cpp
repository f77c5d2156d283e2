// Acceptance test: the published area-source verification case (PEER Set 1 Case 10) run end
// to end, with the yearly exceedance rates of aux file 03 compared with the reference curves.
// HAZBOX_VERIFICATION_TABLE=1 prints the comparison as a Markdown table.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "peer_deck.h"
#include "testkit.h"

namespace hazbox::verification {
namespace {

const AreaCase& area_case() {
  static const AreaCase c =
      load_area_case(testkit::tests_path("verification/peer-set1-case10.json"));
  return c;
}

using Bins = std::array<float, 55>;

// Aux file 03: per site one record of 55 reals, each framed by its 4-byte length.
std::vector<Bins> read_aux03(const std::string& bytes) {
  std::vector<Bins> sites;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint32_t head = 0, tail = 0;
    std::memcpy(&head, bytes.data() + at, 4);
    if (head != 220 || at + 8 + head > bytes.size()) break;
    std::memcpy(&tail, bytes.data() + at + 4 + head, 4);
    if (tail != head) break;
    Bins b{};
    std::memcpy(b.data(), bytes.data() + at + 4, 220);
    sites.push_back(b);
    at += 8 + head;
  }
  EXPECT_EQ(bytes.size(), at) << "aux file 03 is not a sequence of 55-real records";
  return sites;
}

// With scale 0.5 and sigma 0 box level k is 0.01 (k - 4) g; 0 when g is not a box level.
int box_level(double g) {
  const long k = 4 + std::lround(g / 0.01);
  return (k >= 5 && k <= 54 && std::fabs(0.01 * static_cast<double>(k - 4) - g) < 1e-9)
             ? static_cast<int>(k)
             : 0;
}

// Yearly rate of ground motion at or above box level k (k = 0: all events): bin k+1 holds
// box(k) <= y < box(k+1).
double rate_at_or_above(const Bins& b, int k) {
  double sum = 0.0;
  for (int bin = k + 1; bin <= 55; ++bin) sum += b[static_cast<std::size_t>(bin - 1)];
  return sum;
}

TEST(PeerSet1Case10, LawGivesTheMediansTheCaseFileQuotes) {
  const RockPgaLaw& law = area_case().law;
  EXPECT_NEAR(0.468, std::exp(law.ln_pga(6.5, 5.0)), 5e-4);
  EXPECT_NEAR(0.448, std::exp(law.ln_pga(6.425, 5.0)), 5e-4);
}

struct Point {
  int site;
  double g;
  double ref;  // yearly rate from the published probability
  double got;  // from aux file 03
  const char* limit;
  bool pass;
};

TEST(PeerSet1Case10, YearlyRatesMatchThePublishedCurves) {
  const AreaCase& c = area_case();
  const testkit::Outcome o = testkit::run_deck("peer-set1-case10", area_case_deck(c));
  ASSERT_EQ(0, o.exit_status) << o.err << "\nreport:\n" << o.report;
  const std::vector<Bins> bins = read_aux03(o.aux03);
  ASSERT_EQ(c.sites_km.size(), bins.size());

  std::vector<Point> points;
  for (std::size_t s = 0; s < bins.size(); ++s) {
    const int site = static_cast<int>(s) + 1;
    // Every earthquake reaches a level that the smallest magnitude still gives at the far rim:
    // there the reference rate is the site's total.
    const double far = std::hypot(c.sites_km[s][0], c.sites_km[s][1]) + c.radius_km;
    const double rim_g = std::exp(
        c.law.ln_pga(c.level_mags.front(), std::sqrt(far * far + c.depth_km * c.depth_km)));
    for (std::size_t i = 0; i < c.imls_g.size(); ++i) {
      const double g = c.imls_g[i];
      const double ref = -std::log1p(-c.poe[s][i]);
      const int k = box_level(g);
      double got = 0.0;
      if (k != 0) {
        got = rate_at_or_above(bins[s], k);
      } else if (g <= rim_g) {
        got = rate_at_or_above(bins[s], 0);
      } else {
        continue;  // neither a box level nor below every earthquake's ground motion
      }
      Point p{site, g, ref, got, "", true};
      const double diff = ref > 0.0 ? std::fabs(got / ref - 1.0) : 0.0;
      if (ref == 0.0) {
        p.limit = "exactly 0";
        p.pass = got == 0.0;
      } else if (ref >= 1e-5) {
        p.limit = "5%";
        p.pass = diff <= 0.05;
      } else if (ref >= 1e-6) {
        p.limit = "15%";
        p.pass = diff <= 0.15;
      } else {
        p.limit = "not checked";
      }
      EXPECT_TRUE(p.pass) << "site " << site << " at " << g << " g: reference " << ref
                          << "/yr, got " << got << "/yr (limit " << p.limit << ")";
      points.push_back(p);
    }
  }

  const char* table = std::getenv("HAZBOX_VERIFICATION_TABLE");
  if (table != nullptr && std::string(table) == "1") {
    std::printf(
        "| site | PGA (g) | reference rate (/yr) | hazbox rate (/yr) | difference | limit |\n");
    std::printf("|---:|---:|---:|---:|---:|:---|\n");
    for (const Point& p : points) {
      char diff[32] = "-";
      if (p.ref > 0.0) std::snprintf(diff, sizeof diff, "%+.1f%%", 100.0 * (p.got / p.ref - 1.0));
      std::printf("| %d | %g | %.3e | %.3e | %s | %s%s |\n", p.site, p.g, p.ref, p.got, diff,
                  p.limit, box_level(p.g) != 0 ? "" : " (all events)");
    }
  }
}

}  // namespace
}  // namespace hazbox::verification

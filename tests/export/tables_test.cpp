// Column names and number formatting of the export files.
#include "tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace hazbox::exporting {
namespace {

TEST(ExportTables, NumbersReadBackAsTheSameSinglePrecisionValue) {
  for (const float v : {0.9f, 0.02f, 1.0f / 3.0f, 1.5e-7f, 0.0f, 99999.9f, -14.008f, 3.4e38f}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(v, std::strtof(number(v).c_str(), nullptr));
  }
  EXPECT_EQ("0.9", number(0.9f));  // the shortest such decimal
}

TEST(ExportTables, LevelNamesStayDistinct) {
  struct Case {
    float scale, sigma;
    std::size_t levels;  // distinct box levels from the fifth
    const char* first;   // name of box level 5
  };
  const Case cases[] = {
      {1.0f, 0.6f, 100, "0.0200"},     // 0.02 steps: 4 decimals
      {1.0f, 0.0f, 50, "0.0200"},      // sigma 0: levels 55 to 104 equal level 54 and are left out
      {0.001f, 0.6f, 100, "0.00002"},  // 0.00002 steps: 4 decimals would give equal names
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", sigma " << c.sigma);
    Boxlev b;
    Nbox n;
    BOX(c.scale, c.sigma, b, n);
    const std::vector<std::int32_t> k = curve_levels(b, n);
    const std::vector<std::string> names = level_names(b, k);
    EXPECT_EQ(c.levels, k.size());
    EXPECT_EQ(c.first, names.front());
    EXPECT_EQ(names.size(), std::set<std::string>(names.begin(), names.end()).size());
  }
}

TEST(ExportTables, AnExposureTimeGivenTwiceGetsAColumnOfItsOwn) {
  EXPECT_EQ((std::vector<std::string>{"gm_50yr", "gm_475yr", "gm_50yr_2", "gm_50yr_sigma",
                                      "gm_475yr_sigma", "gm_50yr_2_sigma"}),
            exposure_names({50, 475, 50}, "gm_"));
}

}  // namespace
}  // namespace hazbox::exporting

// Hazard accumulation: the yearly numbers of earthquakes per ground-motion bin and site.
#pragma once

#include <cstdint>

#include "fixed.h"

namespace hazbox {

inline constexpr std::int32_t kBins = 55;
inline constexpr std::int32_t kSites = 701;

// Bin 1 counts earthquakes below box level 1, bin k those from box level k-1 up to box
// level k; earthquakes per year. Sites in run order: window row by row, then line sites.
struct Bins {
  Mat<float, kBins, kSites> esite{"esite"};  // accumulated by this run's sources
  Mat<float, kBins, kSites> eold{"eold"};    // carried over from aux file 03, and smoothed
};

}  // namespace hazbox

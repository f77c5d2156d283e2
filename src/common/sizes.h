// The program's sizes and model constants, named once.
#pragma once

#include <cstdint>

namespace hazbox {

inline constexpr std::int32_t kSites = 701;      // sites of a run: window and line sites
inline constexpr std::int32_t kLineSites = 500;  // line sites
inline constexpr std::int32_t kSinCos = 500;     // entries of the grid sine/cosine tables
inline constexpr std::int32_t kBins = 55;        // bins per site (nbox)
inline constexpr std::int32_t kScaleLevel = 54;  // the box level equal to scale (nbscl)
inline constexpr std::int32_t kLevels = 104;     // box levels built (nball)
inline constexpr float kSigmaCut = 4.4f;         // the normal spread ends 4.4 sigma out

// The deck's tables.
inline constexpr std::int32_t kExposures = 20;     // exposure times (nexp)
inline constexpr std::int32_t kMagnitudes = 10;    // magnitudes of the attenuation table (jent)
inline constexpr std::int32_t kDistances = 20;     // distances of the attenuation table (mdis)
inline constexpr std::int32_t kSourceLevels = 25;  // seismicity levels of a source; table columns
inline constexpr std::int32_t kBreaks = 10;        // break points of a level's rupture lengths
inline constexpr std::int32_t kParts = 10;         // parts of an area source's section lines

// Threads of a run's site loop (-j, HAZBOX_THREADS).
inline constexpr std::int32_t kMaxThreads = 256;

}  // namespace hazbox

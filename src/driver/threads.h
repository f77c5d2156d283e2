// How many threads a run takes: -j, else HAZBOX_THREADS, else the cores it may run on.
#pragma once

#include <cstdint>
#include <string_view>

namespace hazbox {

// A thread count as -j and HAZBOX_THREADS write it: digits only, 1 to kMaxThreads.
bool parse_threads(std::string_view text, std::int32_t& n);

// The thread count of a run when -j does not give one: HAZBOX_THREADS when it is set (a
// whole number from 1 to kMaxThreads, else FileError), otherwise the cores this process may
// run on (usable_cores, at most kMaxThreads).
std::int32_t default_threads();

}  // namespace hazbox

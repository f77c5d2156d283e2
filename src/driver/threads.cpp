/*
 * Settles the thread count from a text or from the cores; neither way gives more than kMaxThreads.
 */
#include "threads.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sizes.h"
#include "stop.h"
#include "worker_pool.h"

namespace hazbox {

bool parse_threads(std::string_view text, std::int32_t& n) {
  // At most three digits keep v within 999, so it cannot overflow; on failure n keeps its old
  // value.
  if (text.empty() || text.size() > 3) return false;
  std::int32_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < 1 || v > kMaxThreads) return false;
  n = v;
  return true;
}

std::int32_t default_threads() {
  const char* text = std::getenv("HAZBOX_THREADS");
  if (text == nullptr) {
    return std::min(usable_cores(), kMaxThreads);
  }
  std::int32_t n = 0;
  // A variable set to an empty text is an error too, not a fall back to the cores.
  if (!parse_threads(text, n)) {
    throw FileError(std::string("error: HAZBOX_THREADS = \"") + text +
                    "\": a whole number of threads from 1 to " + std::to_string(kMaxThreads) +
                    " expected");
  }
  return n;
}

}  // namespace hazbox

/*
 * Holds the throwing ends of checks made elsewhere: none of these functions returns to its caller.
 * Vec, Mat and Col reach index_fault from their bounds tests, while stop carries its code out as
 * an exception.
 */
#include <cmath>
#include <string>

#include "fixed.h"
#include "intrinsics.h"
#include "stop.h"

namespace hazbox {

void index_fault(const char* name, std::int32_t i, std::int32_t n) {
  throw IndexFault("index out of range: " + std::string(name) + "(" + std::to_string(i) +
                   "), declared 1.." + std::to_string(n));
}

void index_fault(const char* name, std::int32_t i, std::int32_t j, std::int32_t n, std::int32_t m) {
  throw IndexFault("index out of range: " + std::string(name) + "(" + std::to_string(i) + "," +
                   std::to_string(j) + "), declared (1.." + std::to_string(n) + ",1.." +
                   std::to_string(m) + ")");
}

void stop(std::int32_t code) { throw Stop{code}; }

// to_string writes fixed notation, so 3e9 shows as 3000000000.000000.
void int_fault(float x, const char* what) {
  throw RunError(std::string("arithmetic error: ") + what + " = " + std::to_string(x) +
                 " does not fit an integer");
}

}  // namespace hazbox

#include "driver.h"

namespace hazbox {

int run_program() { return 2; }

}  // namespace hazbox

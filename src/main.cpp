#include "driver.h"

int main() { return hazbox::run_program(); }

/*
 * Hands the command line to run_cli and returns its result.
 */
#include "cli.h"

int main(int argc, char** argv) { return hazbox::run_cli(argc, argv); }

#include <iostream>
#include <vector>

#include "check.h"
#include "cli.h"
#include "file_checks.h"

namespace hazbox {

namespace {

// The status of a mode that writes to standard output, once that output is known to be
// written: a closed pipe or a full disk is a file error.
int written(int status) {
  std::cout.flush();
  try {
    check_stdout();
  } catch (const FileError& e) {
    std::cerr << e.what() << std::endl;
    return 2;
  }
  return status;
}

}  // namespace

int run_cli(int argc, const char* const* argv) {
  ignore_write_signals();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  CommandLine cl;
  Files files;
  try {
    cl = parse_command_line(args);
    if (cl.mode == CommandLine::Mode::run && cl.names.size() == 1) {
      files = derived_names(cl.names[0]);
    } else if (cl.mode == CommandLine::Mode::run && cl.names.size() == 4) {
      files = Files{cl.names[0], cl.names[1], cl.names[2], cl.names[3]};
    }
  } catch (const UsageError& e) {
    std::cerr << "hazbox: " << e.what() << "\n" << usage_text();
    return 2;
  }
  switch (cl.mode) {
    case CommandLine::Mode::help:
      std::cout << help_text();
      return written(0);
    case CommandLine::Mode::version:
      std::cout << version_text();
      return written(0);
    case CommandLine::Mode::check:
      return written(check_deck(cl.names[0], std::cout, std::cerr));
    case CommandLine::Mode::run:
      break;
  }
  // The traps of the deck, warned of on standard error as --check words them.
  Warnings warnings(std::cerr);
  TrapWatch traps(warnings);
  cl.run.watch = &traps;
  cl.run.warnings = &warnings.texts();
  return cl.names.empty() ? run_program(cl.run) : run_program(files, cl.run);
}

}  // namespace hazbox

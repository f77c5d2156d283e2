#include <iostream>
#include <vector>

#include "cli.h"

namespace hazbox {

int run_cli(int argc, const char* const* argv) {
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
      return 0;
    case CommandLine::Mode::version:
      std::cout << version_text();
      return 0;
    case CommandLine::Mode::check:
      return check_deck(cl.names[0], std::cout, std::cerr);
    case CommandLine::Mode::run:
      break;
  }
  return cl.names.empty() ? run_program(cl.run) : run_program(files, cl.run);
}

}  // namespace hazbox

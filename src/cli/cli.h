// The command line: the prompts without arguments, a run from named files, --check, --help.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "option_table.h"

namespace hazbox {

// What the command line asks for.
struct CommandLine {
  enum class Mode { run, check, version, help };  // in rank: a later one wins
  Mode mode = Mode::run;
  std::vector<std::string> names;  // the file names, in order
  RunOptions run;                  // switches handed to the run
};

// One option. To add one, add a row to the table in options.cpp (and a field to CommandLine
// or RunOptions for what it sets); --help lists every row.
using Option = OptionRow<CommandLine>;
std::span<const Option> options();

// The arguments after the program's name. Long options take their value as "--opt=V" or as the
// next argument, short ones as the next argument; "--" ends the options. UsageError for an
// unknown option, a missing value, or a count of names that fits no form.
CommandLine parse_command_line(std::span<const std::string_view> args);

// The names of a run given its deck alone: the deck's name without its last extension, plus
// .report, .aux02 and .aux03. UsageError when one of them would be the deck itself.
Files derived_names(const std::string& deck);

// The texts of --help (usage, files, exit status) and of a usage error (usage only).
std::string usage_text();
std::string help_text();
std::string version_text();

// hazbox --check DECK: reads the whole deck as a run would, with the same messages, prints a
// summary on `out` and warnings for likely mistakes on `warn`; computes no hazard and writes
// no file. Returns 0 (with or without warnings), 1 after a stop code, 2 after an input error.
int check_deck(const std::string& path, std::ostream& out, std::ostream& warn);

// The whole program: parses `argv` and runs what it asks for; returns the exit status.
int run_cli(int argc, const char* const* argv);

}  // namespace hazbox

// Options as a table of rows, read by one loop: shared by hazbox and hazbox-split.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hazbox {

// A command line that is not one of the forms of the usage: exit status 2, usage on stderr.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One option of a program whose command line fills a `Target`.
template <class Target>
struct OptionRow {
  std::string_view short_name;  // "-v", or empty
  std::string_view long_name;   // "--verbose", or empty
  std::string_view value;       // what the option takes ("DIR", "N"); empty for a switch
  std::string_view help;        // one line for --help
  // Sets the option; `value` is empty for a switch. UsageError for a bad value.
  void (*apply)(Target& target, std::string_view value);
};

// Applies the options of `args` to `target` in order and returns the other arguments (the
// names). Long options take their value as "--opt=V" or as the next argument, short ones as
// the next argument; "--" ends the options. UsageError for an unknown option or a missing value.
template <class Target>
std::vector<std::string> apply_options(std::span<const std::string_view> args,
                                       std::span<const OptionRow<Target>> table, Target& target) {
  const auto find = [&](std::string_view name) -> const OptionRow<Target>* {
    for (const OptionRow<Target>& o : table) {
      if (name == o.short_name || name == o.long_name) return &o;
    }
    return nullptr;
  };
  std::vector<std::string> names;
  bool only_names = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (only_names || a.size() < 2 || a[0] != '-') {
      names.emplace_back(a);
      continue;
    }
    if (a == "--") {
      only_names = true;
      continue;
    }
    const std::size_t eq = a.starts_with("--") ? a.find('=') : std::string_view::npos;
    const std::string_view name = a.substr(0, eq);
    const OptionRow<Target>* o = find(name);
    if (o == nullptr) throw UsageError("unknown option '" + std::string(name) + "'");
    const std::string quoted = "option '" + std::string(name) + "'";
    std::string_view value;
    if (o->value.empty()) {
      if (eq != std::string_view::npos) throw UsageError(quoted + " takes no value");
    } else if (eq != std::string_view::npos) {
      value = a.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
      if (value.size() > 1 && value[0] == '-') {
        throw UsageError(quoted + " needs a value (" + std::string(o->value) +
                         "), not the option '" + std::string(value) + "' (write " +
                         std::string(name) + "=" + std::string(value) +
                         " for a value that begins with '-')");
      }
    } else {
      throw UsageError(quoted + " needs a value (" + std::string(o->value) + ")");
    }
    o->apply(target, value);
  }
  return names;
}

}  // namespace hazbox

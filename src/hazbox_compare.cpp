// hazbox-compare A B [--out DIR] [--rtol R] [--atol A]: compares two runs by their export
// folders; exit status 0 when they agree, 1 when they do not, 2 when they cannot be compared.
#include <charconv>
#include <cmath>
#include <iostream>
#include <string>

#include "compare.h"

namespace {

constexpr char kUsage[] = "usage: hazbox-compare A B [--out DIR] [--rtol R] [--atol A]\n";

struct Args {
  std::string a, b, out = ".";
  hazbox::compare::Tolerance tolerance;
};

// A tolerance: a number, 0 or more.
bool tolerance(const std::string& name, const std::string& text, double& v, std::string& fault) {
  // from_chars stops at the first character it cannot use, so the end must be checked too: "1e-5x"
  // parses as 1e-5 with the end at "x" and is refused. It also accepts "inf" and "nan", which
  // isfinite turns away. A refused text such as "-1" may already have changed v, so a caller must
  // not use v after false.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(v) && v >= 0) {
    return true;
  }
  fault = name + " takes a number of 0 or more, not '" + text + "'";
  return false;
}

// Sorts the arguments into options and folder names in any order and stops at the first fault. The
// number of folders can only be judged after the loop, as options may stand between or after them.
bool parse(int argc, char** argv, Args& args, std::string& fault) {
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i], value;
    const std::size_t eq = a.find('=');
    const bool option = a.rfind("--", 0) == 0;
    // "--rtol=1e-4" has its "=" at 6, so value becomes "1e-4" and a is cut to "--rtol", the same
    // pair that "--rtol 1e-4" gives. The "=" counts only in an option, so a folder named "run=1"
    // stays whole.
    if (option && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a.resize(eq);
    } else if (option && i + 1 < argc) {
      // The next argument is consumed whatever it looks like, and before the option's name is
      // checked below.
      value = argv[++i];
    } else if (option) {
      fault = a + " takes a value";
      return false;
    }
    if (a == "--out") {
      args.out = value;
    } else if (a == "--rtol" || a == "--atol") {
      double& v = a == "--rtol" ? args.tolerance.rtol : args.tolerance.atol;
      if (!tolerance(a, value, v, fault)) return false;
    } else if (option || (a.size() > 1 && a[0] == '-')) {
      // A lone "-" does not come here: it is taken as a folder name, because a single-dash option
      // needs a second character.
      fault = "unknown option '" + a + "'";
      return false;
    } else {
      folders.push_back(a);
    }
  }
  if (folders.size() != 2) {
    fault = "two export folders, A and B, not " + std::to_string(folders.size());
    return false;
  }
  args.a = folders[0];
  args.b = folders[1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is recognised only as the sole argument; with any other count first stays empty and
  // parse() decides.
  const std::string first = argc == 2 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::cout
        << kUsage
        << "  Compares two runs by their export folders (of hazbox --export, or merged/ of\n"
           "  hazbox-merge): each site's map values and the curves of the block the map shows.\n"
           "  Writes DIR/compare.csv (A, B, B - A and B / A per site and column) and\n"
           "  DIR/compare.html (both runs, their difference and ratio, offline), and prints\n"
           "  for each map column the largest differences, the RMS and the sites beyond the\n"
           "  tolerance.\n"
           "  --out DIR  where the files go (default: the current folder)\n"
           "  --rtol R   relative tolerance (default 1e-05)\n"
           "  --atol A   absolute tolerance (default 1e-09)\n"
           "  B agrees with A where |B - A| <= atol + rtol |A|; an empty value (a rate never\n"
           "  reached) only with an empty one.\n"
           "  Exit status: 0 every value agrees, 1 some do not, 2 the runs cannot be compared\n"
           "  (other sites, box levels, exposure times or probability; each named on a line).\n";
    return 0;
  }
  Args args;
  std::string fault;
  if (!parse(argc, argv, args, fault)) {
    std::cerr << "hazbox-compare: " << fault << "\n" << kUsage;
    return 2;
  }
  namespace cmp = hazbox::compare;
  try {
    const cmp::Export a = cmp::read_export(args.a), b = cmp::read_export(args.b);
    // Runs that do not match are refused before anything is compared or written, with each reason
    // on its own line.
    const std::vector<std::string> unlike = cmp::incompatibilities(a, b);
    if (!unlike.empty()) {
      std::cerr << "hazbox-compare: " << args.a << " and " << args.b << " cannot be compared:\n";
      for (const std::string& line : unlike) std::cerr << line << "\n";
      return 2;
    }
    const cmp::Comparison c = cmp::compare_runs(a, b, args.tolerance);
    // The files and the summary are produced whether or not the runs agree. A note from the
    // writing goes to standard error and leaves the exit status alone.
    const std::string note = cmp::write_files(args.out, a, b, args.tolerance);
    cmp::write_summary(std::cout, a, b, c, args.tolerance);
    if (!note.empty()) std::cerr << "hazbox-compare: " << note << "\n";
    return c.all_agree ? 0 : 1;
  } catch (const cmp::CompareError& e) {
    std::cerr << "hazbox-compare: " << e.what() << std::endl;
  } catch (const std::bad_alloc&) {
    // This must stand before the handler of std::exception, the base of bad_alloc, which would
    // otherwise take it.
    std::cerr << "hazbox-compare: out of memory" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "hazbox-compare: " << e.what() << std::endl;
  }
  // Each handler above prints and falls through to here, so a failure gives 2 and cannot be
  // mistaken for the 1 of runs that differ.
  return 2;
}

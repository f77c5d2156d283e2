/*
 * Builds the texts that the command line shows about itself: usage, full help and version. The
 * option rows come from the table returned by options(), and the usage text is the head of the
 * help text, so a change to the table reaches both. The functions return strings and print
 * nothing; run_cli sends the usage text to standard error after a usage error, and the other two
 * to standard output.
 */
#include <string>

#include "cli.h"

namespace hazbox {

namespace {

// "  -v, --verbose       at the normal end..." for every row of the option table.
std::string option_lines() {
  std::string s;
  for (const Option& o : options()) {
    std::string names(o.short_name);
    if (!o.short_name.empty() && !o.long_name.empty()) names += ", ";
    names += o.long_name;
    if (!o.value.empty()) names += " " + std::string(o.value);
    // Short names are padded and long ones are never cut: "-v, --verbose" has 13 characters and
    // gets 5 blanks, so its help starts in column 23, while names over 18 push their help to the
    // right.
    if (names.size() < 18) names.resize(18, ' ');
    s += "  " + names + "  " + std::string(o.help) + "\n";
  }
  return s;
}

}  // namespace

std::string usage_text() {
  return "usage: hazbox [OPTIONS] DECK REPORT AUX02 AUX03\n"
         "       hazbox [OPTIONS] DECK      REPORT, AUX02, AUX03 from the deck's name\n"
         "       hazbox --check DECK        read the deck only: summary and warnings\n"
         "       hazbox                     ask for the four names (60 characters each)\n"
         "options:\n" +
         option_lines();
}

// Relies on the usage text ending in a line break, which the last option row supplies.
std::string help_text() {
  return usage_text() +
         "files:\n"
         "  DECK    the input deck, read (it must exist)\n"
         "  REPORT  the text report, created or rewritten\n"
         "  AUX02   work file 02, written: the run record, then per reported site the\n"
         "          extreme-probability ground motions (sources with iprint 2 or more)\n"
         "  AUX03   work file 03: 55 bins per site, read at a continued run (isw not 0) and\n"
         "          rewritten at the normal end only\n"
         "  With DECK alone, my.deck gives my.report, my.aux02 and my.aux03.\n"
         "exit status:\n"
         "  0  normal end: stop code 7777 after the end record (--check: the deck reads to its\n"
         "     end record, with or without warnings)\n"
         "  1  any other stop code: \"stop NNNN: reason\" and the code on standard error\n"
         "  2  an input error (one message naming the deck line), a file error (naming the\n"
         "     file) or a usage error\n"
         "documents (in the source tree):\n"
         "  docs/deck.md    every record of a deck, what hazbox checks, the common traps\n"
         "  docs/errors.md  every way a run can end, and what becomes of each file\n"
         "companion programs:\n"
         "  hazbox-export   the work files of earlier runs as CSV and GeoJSON\n"
         "  hazbox-split    a window of more sites than one run holds, cut into runs that fit\n"
         "  hazbox-merge    the exports of those runs joined into one map\n";
}

// One operand has to be a std::string, since + cannot join two character arrays.
std::string version_text() { return std::string("hazbox ") + HAZBOX_VERSION + "\n"; }

}  // namespace hazbox

/*
 * Words the endings of a run on standard error and turns them into exit statuses: a stop gives its
 * reason, then its code on a last line, and status 1; an error gives its message and status 2,
 * with no code.
 */
#include <cstdio>
#include <iostream>

#include "driver.h"

namespace hazbox {

void show_code(std::int32_t code) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", static_cast<int>(code));
  std::cerr << '\n' << b << std::endl;
}

int end_with_stop(const Stop& s, const ReportFile& rep, const std::string& detail) {
  char b[8];
  std::snprintf(b, sizeof b, "%04d", static_cast<int>(s.code));
  std::cerr << "stop " << b;
  if (!rep.last_words().empty()) std::cerr << ": " << rep.last_words();
  // A reason that already ends in a semicolon takes just a space before the detail; otherwise,
  // even with no reason, a semicolon joins them.
  if (!detail.empty()) std::cerr << (rep.last_words().ends_with(';') ? " " : "; ") << detail;
  std::cerr << std::endl;
  show_code(s.code);
  return 1;
}

std::string top_box_detail(const Source& src, std::int32_t line, const RunModel& model) {
  const TopMotion t = top_motion(src, model);
  std::string s = source_label(src.header) + " (deck line " + std::to_string(line) + ")";
  if (t.beyond) {
    s += " reaches " + shown(t.motion) + " at the table's first distance (" + shown(t.distance) +
         " km), above box level 55 (" + shown(t.box55) + "): " + enough_text(t);
  } else {
    s += " reaches box level 55 (" + shown(t.box55) + ") at a site within the table's first " +
         "distance (" + shown(t.distance) + " km)";
  }
  return s;
}

int end_with_error(const RunError& e, const Deck& deck, ReportFile& rep) {
  std::string message = e.what();
  // Input and file errors keep their own message; any other RunError gets the deck line to place
  // it.
  if (dynamic_cast<const InputError*>(&e) == nullptr &&
      dynamic_cast<const FileError*>(&e) == nullptr) {
    message = "internal fault at deck line " + std::to_string(deck.line()) +
              " (the line last read; please report it): " + message;
  }
  // An error can come before the report is opened.
  if (rep.is_open()) rep.line(" " + message);
  std::cerr << message << std::endl;
  return 2;
}

}  // namespace hazbox

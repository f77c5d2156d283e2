// Checks of the four files before the run opens any of them, and the process settings that
// turn a closed pipe or a size limit into a write error.
#pragma once

#include <string>

namespace hazbox {

struct Files {
  std::string deck, report, aux02, aux03;
};

// FileError naming both roles and the path when two of the four names, or a name and aux
// file 03's temporary file, are one file: the same device and inode for files that exist,
// the same absolute, normalised path otherwise.
void check_distinct(const Files& files);

// A write to a closed pipe or past the file-size limit fails with EPIPE or EFBIG, to be
// reported as a file error, instead of killing the run by a signal.
void ignore_write_signals();

// FileError when standard output could not be written (a pipe whose reader has gone).
void check_stdout();

}  // namespace hazbox

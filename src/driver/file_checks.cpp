/*
 * Guards the run's files at both ends. Before anything is opened, check_distinct compares the four
 * names and the temporary file of aux file 03 pair by pair through same_file. At the normal end,
 * finish_run makes replacing aux file 03 the last step, so an earlier failure leaves the old one
 * in place. Failures leave as FileError for the caller to report.
 */
#include "file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "report.h"
#include "stop.h"

namespace hazbox {

namespace {

struct Named {
  const char* role;
  std::string path;
};

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  // Device and inode also match for links, so two different names of one existing file are caught.
  // If either file is missing, the names have to decide.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::error_code ea, eb;
  // weakly_canonical resolves the part of the path that exists and normalises the rest, so an
  // output not yet created can be compared: "out.txt" equals "./out.txt".
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ea);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), eb);
  if (ea || eb) {
    return std::filesystem::absolute(a).lexically_normal() ==
           std::filesystem::absolute(b).lexically_normal();
  }
  return pa == pb;
}

}  // namespace

void check_distinct(const Files& f) {
  // The loop below skips the pair 3 and 4 by position, so aux file 03 and its temporary file must
  // keep these places.
  const std::vector<Named> names = {{"the input deck", f.deck},
                                    {"the report", f.report},
                                    {"aux file 02", f.aux02},
                                    {"aux file 03", f.aux03},
                                    {"aux file 03's temporary file", aux03_temp(f.aux03)}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (i == 3 && j == 4) continue;  // aux file 03 and its own temporary file
      if (!same_file(names[i].path, names[j].path)) continue;
      throw FileError("file error: " + std::string(names[i].role) + " '" + names[i].path +
                      "' and " + names[j].role + " '" + names[j].path +
                      "' are the same file: each of the four must be a file of its own");
    }
  }
}

void finish_run(const Files& files, const Grid& grid, const Bins& bins, ReportFile& rep,
                RecordWriter& aux02) {
  write_aux03_temp(files.aux03, grid, bins);
  try {
    aux02.close();
    rep.finish();
  } catch (const FileError&) {
    // The temporary file is dropped before the error goes on to the caller.
    discard_aux03(files.aux03);
    throw;
  }
  commit_aux03(files.aux03);
}

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void check_stdout() {
  if (std::cout) return;
  // The stream keeps no reason; one more byte written directly gives the system's.
  int error = errno;
  if (::write(STDOUT_FILENO, "\n", 1) < 0) error = errno;
  throw FileError(std::string("file error: cannot write standard output: ") +
                  std::strerror(error != 0 ? error : EIO));
}

}  // namespace hazbox

#include "file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "paths.h"
#include "report.h"
#include "stop.h"

namespace hazbox {

namespace {

namespace fs = std::filesystem;

// Where a name leads once its links are followed: the folder that holds or will hold the
// file, by device and inode (so a bind mount or a linked folder is seen through), and its
// name there; the file itself when it exists (so a hard link is too).
struct Place {
  bool exists = false;
  struct stat file {};
  bool in_folder = false;  // the folder exists
  struct stat folder {};
  std::string name;
  std::string lexical;  // absolute and normalised, where the folder does not exist
};

Place place_of(const std::string& path) {
  const fs::path p = fs::absolute(followed_links(path));
  Place at;
  at.exists = ::stat(p.c_str(), &at.file) == 0;
  at.name = p.filename().string();
  at.in_folder = at.name != "." && at.name != ".." && !at.name.empty() &&
                 ::stat(p.parent_path().c_str(), &at.folder) == 0 && S_ISDIR(at.folder.st_mode);
  if (!at.in_folder) at.lexical = p.lexically_normal().string();
  return at;
}

bool same_place(const Place& a, const Place& b) {
  if (a.exists != b.exists) return false;
  if (a.exists) return a.file.st_dev == b.file.st_dev && a.file.st_ino == b.file.st_ino;
  if (a.in_folder != b.in_folder) return false;
  if (!a.in_folder) return a.lexical == b.lexical;
  return a.folder.st_dev == b.folder.st_dev && a.folder.st_ino == b.folder.st_ino &&
         a.name == b.name;
}

struct Named {
  std::string role;
  std::string path;
  Place place;
};

// map_blockN.csv or map_blockN.geojson, or the temporary name of either.
bool block_map_name(std::string name) {
  if (name.ends_with(".tmp")) name.resize(name.size() - 4);
  const std::string stem = "map_block";
  if (!name.starts_with(stem)) return false;
  std::size_t at = stem.size();
  const std::size_t digits = at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  const std::string rest = name.substr(at);
  return at > digits && (rest == ".csv" || rest == ".geojson");
}

[[noreturn]] void clash(const Named& a, const Named& b, const char* why) {
  throw FileError("file error: " + a.role + " '" + a.path + "' and " + b.role + " '" + b.path +
                  "' are the same file: " + why);
}

// Aux file 03 is replaced at the normal end by a rename, which would put a file in place of
// a device or a pipe.
void check_aux03_kind(const std::string& path, const Place& at) {
  if (!at.exists || S_ISREG(at.file.st_mode)) return;
  if (S_ISDIR(at.file.st_mode)) {
    throw FileError("file error: aux file 03 '" + path + "' is a folder, not a file");
  }
  throw FileError("file error: aux file 03 '" + path +
                  "' is not a regular file (a device, a pipe or a socket): the normal end "
                  "renames a new file over it");
}

}  // namespace

void check_distinct(const Files& f, const ExportOptions* exports) {
  std::vector<Named> names = {{"the input deck", f.deck, {}},
                              {"the report", f.report, {}},
                              {"aux file 02", f.aux02, {}},
                              {"aux file 03", f.aux03, {}},
                              {"aux file 03's temporary file", aux03_temp(f.aux03), {}}};
  for (Named& n : names) n.place = place_of(n.path);
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (i == 3 && j == 4) continue;  // aux file 03 and its own temporary file
      if (same_place(names[i].place, names[j].place)) {
        clash(names[i], names[j], "each of the four must be a file of its own");
      }
    }
  }
  check_aux03_kind(f.aux03, names[3].place);
  if (exports == nullptr) return;
  const char* why = "the export files must be files of their own";
  for (const std::string& path : export_files(*exports)) {
    const Named e{"export file", path, place_of(path)};
    for (const Named& n : names) {
      if (same_place(n.place, e.place)) clash(n, e, why);
    }
  }
  if (!exports->all_blocks) return;
  const Place dir = place_of(exports->dir);
  for (const Named& n : names) {
    if (n.place.in_folder && dir.exists && n.place.folder.st_dev == dir.file.st_dev &&
        n.place.folder.st_ino == dir.file.st_ino && block_map_name(n.place.name)) {
      throw FileError("file error: " + n.role + " '" + n.path + "' has the name of a map that " +
                      "--all-blocks writes into the export folder '" + exports->dir + "': " + why);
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

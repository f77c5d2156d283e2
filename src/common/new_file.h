// A file that is replaced whole or not at all: written under NAME.tmp, created afresh (never
// through a link, never over a file another program holds open), and renamed over NAME only
// when the caller says so. Until then NAME is as it was.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace hazbox {

class NewFile {
 public:
  // Removes a leftover NAME.tmp (of a run that was killed) and creates it exclusively.
  // `role` names the file in messages: "file error: cannot write ROLE 'NAME': reason".
  NewFile(std::string path, std::string role);
  ~NewFile();  // removes the temporary file unless it was committed
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  std::ostream& out();
  // Writes out and closes the temporary file; FileError with the system's reason.
  void close();
  // Closes the temporary file and renames it over the name; FileError when either fails.
  void commit();
  const std::string& path() const { return path_; }

  static std::string temp_name(const std::string& path) { return path + ".tmp"; }

 private:
  [[noreturn]] void fail(int error) const;
  struct Stream;
  std::string path_, temp_, role_;
  std::unique_ptr<Stream> stream_;
  bool committed_ = false;
};

}  // namespace hazbox

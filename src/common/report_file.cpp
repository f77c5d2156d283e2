#include "report_file.h"

#include <cerrno>
#include <cstring>

#include "stop.h"

namespace hazbox {

void ReportFile::open(const std::string& path) {
  file_.open(path, std::ios::trunc);
  if (!file_) {
    throw FileError("file error: cannot open report '" + path + "': " + std::strerror(errno));
  }
  path_ = path;
  out_ = &file_;
}

void ReportFile::finish() {
  if (!file_.is_open()) return;
  errno = 0;
  file_.close();
  out_ = nullptr;
  if (!file_ && error_ == 0) error_ = errno != 0 ? errno : EIO;
  if (error_ != 0) {
    throw FileError("file error: cannot write report '" + path_ + "': " + std::strerror(error_));
  }
}

void ReportFile::emit(const Layout& layout) {
  for (const std::string& record : format_write(layout, values_)) line(record);
}

void ReportFile::line(std::string_view text) {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->put('\n');
  if (!*out_ && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void ReportFile::close() {
  if (file_.is_open()) file_.close();
  out_ = nullptr;
}

}  // namespace hazbox

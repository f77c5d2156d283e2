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
  out_ = &file_;
}

void ReportFile::emit(const Layout& layout) {
  for (const std::string& record : format_write(layout, values_)) line(record);
}

void ReportFile::line(std::string_view text) {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->put('\n');
}

void ReportFile::text(std::string_view lines) {
  out_->write(lines.data(), static_cast<std::streamsize>(lines.size()));
}

void ReportFile::close() {
  if (file_.is_open()) file_.close();
  out_ = nullptr;
}

}  // namespace hazbox

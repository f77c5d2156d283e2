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
  buffer_.clear();
  format_write(layout, values_, buffer_);
  out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
}

const Layout& ReportFile::layout_for(std::string_view text) {
  Known& k = known_[(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % known_.size()];
  // The text is compared too, so a layout built at run time cannot be taken for another.
  if (k.text != text.data() || k.size != text.size() || k.layout->text() != text) {
    k = Known{text.data(), text.size(), &Layout::get(text)};
  }
  return *k.layout;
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

/*
 * Gathers report text in pending_ and writes it to the file in large pieces, while an attached
 * stream gets each text at once. Formatted writes pass through put_records to put_lines, and on
 * the way remember_words keeps the line a stop may quote. A failed write does not throw: the first
 * reason stays in error_ until finish() flushes, closes and throws it. open() or attach() must
 * come before any write, as out_ is null until then.
 */
#include "report_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "stop.h"

namespace hazbox {

namespace {

// Whether text holds an ASCII letter. Every letter has the bit 0x40, which digits, blanks,
// points, signs and asterisks lack: 32 bytes without it are passed over at once.
bool has_letter(std::string_view text) {
  std::size_t k = 0;
  for (; k + 32 <= text.size(); k += 32) {
    std::uint64_t bytes[4];
    std::memcpy(bytes, text.data() + k, 32);
    // Some other characters, such as @ and _, have the bit too, so a block that shows it is only a
    // candidate: the search below goes on from k byte by byte.
    if (((bytes[0] | bytes[1] | bytes[2] | bytes[3]) & 0x4040404040404040u) != 0) break;
  }
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return std::find_if(text.begin() + static_cast<std::ptrdiff_t>(k), text.end(), letter) !=
         text.end();
}

}  // namespace

void ReportFile::open(const std::string& path) {
  file_.open(path, std::ios::trunc);
  if (!file_) {
    throw FileError("file error: cannot open report '" + path + "': " + std::strerror(errno));
  }
  path_ = path;
  out_ = &file_;
  pending_.reserve(kPiece);
}

ReportFile::~ReportFile() {
  // A failure here goes unreported, so finish() must have been called where the result matters.
  if (file_.is_open()) flush_pending();
}

void ReportFile::finish() {
  if (!file_.is_open()) return;
  flush_pending();
  errno = 0;
  file_.close();
  out_ = nullptr;
  // An earlier write's reason is kept, as the close often fails only in its wake.
  if (!file_ && error_ == 0) error_ = errno != 0 ? errno : EIO;
  if (error_ != 0) {
    throw FileError("file error: cannot write report '" + path_ + "': " + std::strerror(error_));
  }
}

void ReportFile::emit(const Layout& layout) {
  buffer_.clear();
  format_write(layout, values_, buffer_);
  put_records(buffer_);
}

void ReportFile::put_records(std::string_view records) {
  for (std::size_t from = 0; from < records.size();) {
    const std::size_t end = records.find('\n', from);
    if (end == std::string_view::npos) break;
    // Stops at the first line with a letter, unlike lines(), where the last such line stands.
    if (remember_words(records.substr(from, end - from))) break;
    from = end + 1;
  }
  put_lines(records);
}

const Layout& ReportFile::layout_for(std::string_view text) {
  // The address picks one of 64 entries: 0x1000 and 0x1200 both fall on entry 0, and the later
  // text then replaces the earlier.
  Known& k = known_[(reinterpret_cast<std::uintptr_t>(text.data()) >> 3) % known_.size()];
  // The text is compared too, so a layout built at run time cannot be taken for another.
  if (k.text != text.data() || k.size != text.size() || k.layout->text() != text) {
    k = Known{text.data(), text.size(), &Layout::get(text)};
  }
  return *k.layout;
}

void ReportFile::replay(std::string_view lines, const std::string& words) {
  put_lines(lines);
  // Empty words leave the earlier ones standing, just as writes without a letter would have done
  // here.
  if (!words.empty()) last_words_ = words;
}

void ReportFile::line(std::string_view text) {
  remember_words(text);
  put(text);
}

void ReportFile::lines(std::string_view text) {
  // One test of the whole text spares blocks of plain numbers the split into lines.
  if (has_letter(text)) {
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find('\n', from);
      if (end == std::string_view::npos) break;
      remember_words(text.substr(from, end - from));
      from = end + 1;
    }
  }
  put_lines(text);
}

void ReportFile::put(std::string_view text) {
  if (out_ == &file_) {
    put_lines(text);
    put_lines("\n");
    return;
  }
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->put('\n');
  if (!*out_ && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void ReportFile::put_lines(std::string_view lines) {
  if (out_ != &file_) {
    write_out(lines);
  } else if (pending_.size() + lines.size() <= kPiece) {
    pending_.append(lines);
  } else {
    // What is pending goes out first, to keep the order. With 500000 bytes held and a piece of
    // 524288, a text of 30000 causes a flush and starts the next piece; one of a full piece or
    // more is written directly.
    flush_pending();
    if (lines.size() < kPiece) {
      pending_.append(lines);
    } else {
      write_out(lines);
    }
  }
}

void ReportFile::flush_pending() {
  if (pending_.empty()) return;
  file_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  if (!file_ && error_ == 0) error_ = errno != 0 ? errno : EIO;
  // Emptied after a failure as well, so the buffer stays bounded; error_ still tells finish() of
  // the loss.
  pending_.clear();
}

void ReportFile::write_out(std::string_view text) {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!*out_ && error_ == 0) error_ = errno != 0 ? errno : EIO;
}

bool ReportFile::remember_words(std::string_view text) {
  if (!has_letter(text)) return false;
  // A letter is present, so both searches succeed. A form feed is dropped only at the front.
  const std::size_t first = text.find_first_not_of(" \f");
  const std::size_t last = text.find_last_not_of(' ');
  last_words_.assign(text.substr(first, last - first + 1));
  return true;
}

void ReportFile::close() {
  if (file_.is_open()) {
    flush_pending();
    file_.close();
  }
  // From here is_open() is false; a failure of the flush stays in error_ and is not thrown.
  out_ = nullptr;
}

}  // namespace hazbox

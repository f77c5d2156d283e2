// The report: text lines written through edit-descriptor layouts.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format.h"

namespace hazbox {

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();  // writes out what is buffered
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  // Creates or rewrites the report file; FileError when it cannot be opened.
  void open(const std::string& path);
  // Writes to a stream instead (tests).
  void attach(std::ostream& out) { out_ = &out; }
  bool is_open() const { return out_ != nullptr; }

  // One formatted write: rep.write("(' sigma=',F6.2)", sigma). Arguments are reals, integers,
  // texts, or spans of reals or integers (all their elements, in order).
  template <class... A>
  void write(std::string_view layout, const A&... args) {
    values_.clear();
    (add(args), ...);
    emit(layout_for(layout));
  }
  // The same write through a layout kept as text from one call to the next (KeptWrite).
  template <class... A>
  void write(KeptWrite& kept, const A&... args) {
    values_.clear();
    (add(args), ...);
    put_records(kept.records(values_));
  }
  // One line as it stands.
  void line(std::string_view text);
  // Lines as they stand, each with its line end: what line() of each in turn writes.
  void lines(std::string_view text);
  // Lines as they stand, each with its line end, that another report (a thread of the site
  // loop) wrote; words is that report's last_words after them, or "" when none of its writes
  // held a letter.
  void replay(std::string_view lines, const std::string& words);
  // Forgets the last words, so that last_words() tells whether a later write held a letter.
  void forget_words() { last_words_.clear(); }
  // Writes out what is buffered and closes the file; FileError with the system's reason
  // when any write or the close failed (a full disk, a size limit, /dev/full).
  void finish();
  // Closes without a check, after another error has already ended the run.
  void close();

  // The first line holding a letter of the last write that held one, without its leading and
  // trailing blanks: what a stop names as its reason (debug numbers after it are passed over).
  const std::string& last_words() const { return last_words_; }

 private:
  void add(float v) { values_.emplace_back(v); }
  void add(std::int32_t v) { values_.emplace_back(v); }
  void add(std::string_view v) { values_.emplace_back(v); }
  void add(const std::string& v) { values_.emplace_back(std::string_view(v)); }
  void add(const char* v) { values_.emplace_back(std::string_view(v)); }
  void add(std::span<const float> v) { values_.insert(values_.end(), v.begin(), v.end()); }
  void add(std::span<const std::int32_t> v) { values_.insert(values_.end(), v.begin(), v.end()); }
  void emit(const Layout& layout);
  // The records of one write, each with its line end: to the file, and the first of them
  // holding a letter to the last words.
  void put_records(std::string_view records);
  // Layout::get, remembered by the address of the layout text (mostly the callers' literals).
  const Layout& layout_for(std::string_view text);
  void put(std::string_view text);
  void put_lines(std::string_view lines);
  void write_out(std::string_view text);  // to out_ at once
  void flush_pending();                   // pending_ to the file
  bool remember_words(std::string_view text);

  std::ofstream file_;
  std::string path_;
  int error_ = 0;  // the system's reason for the first write that failed
  std::ostream* out_ = nullptr;
  std::vector<Value> values_;
  std::string last_words_;
  std::string buffer_;  // the records of one write
  // What goes to the file, written in pieces of about kPiece bytes: the system takes far less
  // time over one large write than over many small ones.
  static constexpr std::size_t kPiece = std::size_t{1} << 19;
  std::string pending_;
  struct Known {
    const char* text = nullptr;
    std::size_t size = 0;
    const Layout* layout = nullptr;
  };
  std::array<Known, 64> known_{};
};

}  // namespace hazbox

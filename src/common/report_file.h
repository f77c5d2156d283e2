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
  // One line as it stands.
  void line(std::string_view text);
  // Lines as they stand, each with its line end.
  void text(std::string_view lines);
  void close();

 private:
  void add(float v) { values_.emplace_back(v); }
  void add(std::int32_t v) { values_.emplace_back(v); }
  void add(std::string_view v) { values_.emplace_back(v); }
  void add(const std::string& v) { values_.emplace_back(std::string_view(v)); }
  void add(const char* v) { values_.emplace_back(std::string_view(v)); }
  void add(std::span<const float> v) { values_.insert(values_.end(), v.begin(), v.end()); }
  void add(std::span<const std::int32_t> v) { values_.insert(values_.end(), v.begin(), v.end()); }
  void emit(const Layout& layout);
  // Layout::get, remembered by the address of the layout text (mostly the callers' literals).
  const Layout& layout_for(std::string_view text);

  std::ofstream file_;
  std::ostream* out_ = nullptr;
  std::vector<Value> values_;
  std::string buffer_;  // the records of one write
  struct Known {
    const char* text = nullptr;
    std::size_t size = 0;
    const Layout* layout = nullptr;
  };
  std::array<Known, 64> known_{};
};

}  // namespace hazbox

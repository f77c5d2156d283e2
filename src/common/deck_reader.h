// The input deck: a text file read once from top to bottom, by free-format reads and by
// fixed-column records, always knowing the number of the line last read for its messages.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format.h"

namespace hazbox {

class FreeRead;

// One fixed-column read as it happened, for whoever watches the deck (hazbox --check): the
// records taken (deck line and text), where each variable's field stood, and the variables,
// which hold the values read while the watcher runs.
struct FixedRead {
  std::string_view what;
  std::vector<std::pair<std::int32_t, std::string>> lines;
  std::vector<FieldSpan> fields;
  std::span<const Target> targets;
};
using FixedReadWatch = std::function<void(const FixedRead&)>;

class Deck {
 public:
  // Opens the deck, which must exist; FileError otherwise.
  void open(const std::string& path);
  // Reads from a stream instead (tests).
  void attach(std::istream& in);

  // No record needs a line longer than this; a longer one is an input error, so that a file
  // that is no deck (a device without line ends) is not read into memory whole.
  static constexpr std::size_t kMaxLine = 65536;

  // Number of the line last read (0 before the first).
  std::int32_t line() const { return line_; }

  // The next line as it stands, for fixed-column records; InputError at the end of the deck.
  std::string record(std::string_view what);
  // One fixed-column read with `layout` from the next line(s).
  void read_fixed(std::string_view layout, std::string_view what, std::span<const Target> targets);
  // One free-format read, starting on the next line.
  FreeRead free(std::string_view what);
  // Calls `watch` after every fixed-column read.
  void watch(FixedReadWatch watch) { watch_ = std::move(watch); }

  // "input error: deck line N: <message>".
  [[noreturn]] void fail(std::string_view message) const;
  // The same, with `where` after the line number (" (in the record that begins at line 3)").
  [[noreturn]] void fail(std::string_view where, std::string_view message) const;

 private:
  friend class FreeRead;
  bool next_line(std::string& text);

  std::ifstream file_;
  std::istream* in_ = nullptr;
  std::int32_t line_ = 0;
  FixedReadWatch watch_;
};

// One free-format read: values separated by blanks or commas, from a new line on, continued
// over as many lines as the values need; what is left on its last line is dropped. A value
// is a number (integer, or real with or without a point or exponent: 5, 5., .5, 1e2, 1.5D0)
// or, for a text, a bare word or a text between quotes. Empty values, repeat counts, slashes,
// and numbers that do not fit their variable are input errors naming the line and the value.
class FreeRead {
 public:
  FreeRead(Deck& deck, std::string_view what);
  float real(std::string_view name);
  std::int32_t integer(std::string_view name);
  // A text of at most `length` characters, padded with blanks to `length`.
  std::string text(std::string_view name, std::size_t length);
  void reals(std::string_view name, std::span<float> values);

 private:
  struct Token {
    std::string text;
    bool quoted;
  };
  Token next_token(std::string_view name);
  // " (in the record that begins at line N)" once the read has gone past its first line.
  std::string begun() const;
  [[noreturn]] void bad(std::string_view expected, std::string_view name,
                        std::string_view found) const;

  Deck& deck_;
  std::string what_;
  std::string line_text_;
  std::size_t pos_ = 0;
  bool started_ = false;
  bool comma_ = true;  // a comma met now would stand for an empty value
  std::int32_t first_line_ = 0;
};

// A real as messages show it ("0.5", "1e+30").
std::string shown(float v);

// A free-format number as the deck writes it: strict, finite, fitting a float or int32.
bool parse_real(std::string_view token, float& value);
bool parse_integer(std::string_view token, std::int32_t& value);

}  // namespace hazbox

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

// A line that reads like a source header or the end record: a kind in columns 1-2 and a name
// in columns 25-28, or 99 alone.
bool looks_like_header(std::string_view line);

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

// One number of a free-format read, as read: the record and the value's name, the deck line.
struct FreeValue {
  std::string_view what, name;
  float value;
  std::int32_t line;
};
using FreeValueWatch = std::function<void(const FreeValue&)>;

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
  // Calls `watch` after every number of a free-format read.
  void watch_free(FreeValueWatch watch) { free_watch_ = std::move(watch); }

  // While it lives, a count of the deck makes the reader expect what is read: `what` says what
  // the next records are taken as ("section line 4 of the 4 that jseg = 4 at deck line 21
  // asks for"), `first` is the line where this one should begin (0: any value that cannot be
  // read names it). A value that cannot be read past that line, or on a line that reads like
  // a record of another kind, names it.
  class Counted {
   public:
    Counted(Deck& deck, std::string what, std::int32_t first);
    ~Counted();
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

   private:
    Deck& deck_;
    std::int32_t begin_;  // the line last read before it
  };
  // "; deck line N was read as ..." when a count made the reader expect line N, else "".
  // Outside the reads of a count, on a line that reads like a source header right after the
  // lines that a count's read took: that the count may have taken them.
  std::string count_note(bool another_record) const;
  // The text of the line last read.
  const std::string& last_text() const { return last_text_; }

  // "input error: deck line N: <message>".
  [[noreturn]] void fail(std::string_view message) const;
  // The same, with the count_note of a value that a count may have taken from the wrong line.
  [[noreturn]] void fail_counted(std::string_view message) const;
  // The same, with `where` after the line number (" (in the record that begins at line 3)").
  [[noreturn]] void fail(std::string_view where, std::string_view message) const;

 private:
  friend class FreeRead;
  bool next_line(std::string& text);

  std::ifstream file_;
  std::istream* in_ = nullptr;
  std::int32_t line_ = 0;
  FixedReadWatch watch_;
  FreeValueWatch free_watch_;
  std::vector<std::pair<std::string, std::int32_t>> counts_;  // innermost last
  struct Taken {
    std::string what;
    std::int32_t first = 0, last = 0;  // the lines it read
  } taken_;                            // the last read of a count that went on past its line
  std::string last_text_;              // the line last read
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

// Edit-descriptor layouts: one parser for the report's output lines and for the deck's
// fixed-column records, following the formatted I/O of the Fortran runtime.
//
// A layout is the text of a format, parentheses included: "(' mdis=',I4,'  too large')".
// Items: quoted text ('...' or "...", a doubled quote stands for one), Fw.d, Ew.d, Iw, Aw
// and A, nX, Tn, "/", ":", repeat counts (12F10.6, 4(...), 2/) and parenthesised groups.
// Letters may be lower case and blanks outside quotes are ignored; commas are needed between
// items except around "/" and ":".
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hazbox {

// One value handed to a write: a real, an integer or a text (the text is not copied).
class Value {
 public:
  enum class Kind { real, integer, text };
  Value(float v) : kind_(Kind::real), real_(v) {}
  Value(std::int32_t v) : kind_(Kind::integer), integer_(v) {}
  Value(std::string_view v) : kind_(Kind::text), text_(v) {}
  Kind kind() const { return kind_; }
  float real() const { return real_; }
  std::int32_t integer() const { return integer_; }
  std::string_view text() const { return text_; }

 private:
  Kind kind_;
  float real_ = 0.0f;
  std::int32_t integer_ = 0;
  std::string_view text_;
};

// A parsed layout. Parse errors (a programming fault) throw std::logic_error.
class Layout {
 public:
  // The parsed form of `text`, parsed on first use and cached for the whole run.
  static const Layout& get(std::string_view text);
  struct Item;  // defined in layout_items.h
  explicit Layout(std::string_view text);
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
  const std::vector<Item>& items() const { return items_; }
  std::size_t reversion() const { return reversion_; }
  const std::string& text() const { return text_; }  // as given, for messages

 private:
  std::string text_;
  std::vector<Item> items_;    // top-level items; a group holds the index past its end
  std::size_t reversion_ = 0;  // where a new pass starts when values remain
};

// One formatted WRITE: the records it produces, each without its line end. Output stops at
// the next value descriptor once the values run out (text and "/" before it are written);
// values remaining at the final ")" start a new record from the reversion point. A value of
// the wrong kind for its descriptor throws std::logic_error.
std::vector<std::string> format_write(const Layout& layout, std::span<const Value> values);
// The same records appended to out, each followed by a line end.
void format_write(const Layout& layout, std::span<const Value> values, std::string& out);

// One Fw.d field of x in the w columns from to, as a write puts it (for lines laid out field
// by field without a layout); form is scratch.
void place_f(char* to, float x, std::int32_t w, std::int32_t d, std::string& form);

// One write whose layout is made of quoted text, nX, "/", Fw.d and Iw only (in groups or
// not), kept as text from one call to the next (a line the report writes for every site): the
// records of the last call and where each field stands. Every item of such a layout has
// columns of its own whatever the values, so a call whose texts and integers are those of the
// last only places its reals that changed again in their fields' columns, as place_f puts
// them, which is what the write puts there; other integers or texts, or another count, write
// the layout anew.
class KeptWrite {
 public:
  // Throws std::logic_error for a layout with any other item.
  explicit KeptWrite(std::string_view layout);
  // The records of the write of values, each followed by a line end.
  std::string_view records(std::span<const Value> values);

  // Where a value's field stands in the records, and its width and decimals.
  struct Field {
    std::size_t at = 0;
    std::int32_t w = 0, d = 0;
  };

 private:
  bool same_kind(std::span<const Value> values) const;
  const Layout& layout_;
  bool built_ = false;
  std::vector<Value> values_;  // of the last call
  std::vector<Field> fields_;  // of each value
  std::string text_, form_;
};

// The variables of one formatted READ.
class Target {
 public:
  enum class Kind { real, integer, text };
  Target(float& v) : kind_(Kind::real), p_(&v) {}
  Target(std::int32_t& v) : kind_(Kind::integer), p_(&v) {}
  // A CHARACTER(len=n) variable: the string is set to exactly n characters.
  Target(std::string& v, std::size_t n) : kind_(Kind::text), p_(&v), len_(n) {}
  Kind kind() const { return kind_; }
  float& real() const { return *static_cast<float*>(p_); }
  std::int32_t& integer() const { return *static_cast<std::int32_t*>(p_); }
  std::string& text() const { return *static_cast<std::string*>(p_); }
  std::size_t length() const { return len_; }

 private:
  Kind kind_;
  void* p_;
  std::size_t len_ = 0;
};

// A field that does not hold what its descriptor reads. The message names the field:
// "field 3 (I2, columns 13-14) is not an integer: "1."".
class FieldError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A token of outside input as a message shows it: between double quotes, bytes outside
// printable ASCII (and the quote and backslash) as \xNN, and at most 40 characters of it,
// then "...".
std::string quoted_token(std::string_view token);

// Supplies the next record of the file (without its line end); false at end of file.
using NextRecord = std::function<bool(std::string&)>;

// Where the field of one variable of a READ stood: its record (from 0), its columns
// [begin, end) from 0 (a comma ends a numeric field early), and its descriptor ("F6.2").
struct FieldSpan {
  std::size_t record = 0;
  std::size_t begin = 0, end = 0;
  bool numeric = false;  // I, F or E
  std::string descriptor;
};

// One formatted READ with fixed columns: each pass of the layout and each "/" takes the next
// record; a short record reads as padded with blanks; blanks in numeric fields are ignored;
// an all-blank field is zero; an F field without a point takes the implied decimals.
// Throws FieldError on a bad field, and FieldError("end of file") when a record is missing.
// With `spans`, the field of every variable read is added to it.
void format_read(const Layout& layout, const NextRecord& next, std::span<const Target> targets,
                 std::vector<FieldSpan>* spans = nullptr);

}  // namespace hazbox

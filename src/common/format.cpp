// Edit-descriptor layouts: the parser, the formatted writer and the fixed-column reader.
#include "format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_map>

namespace hazbox {

struct Layout::Item {
  enum class Op : std::uint8_t { f, e, i, a, text, skip, tab, slash, colon, group };
  Op op;
  std::int32_t repeat = 1;  // F, E, I, A, "/" and groups
  std::int32_t w = 0;       // field width (0 for a bare A); the count of nX, the column of Tn
  std::int32_t d = 0;
  std::size_t end = 0;  // group: the index just past its last item
  std::string text{};   // quoted text, quotes undone
};

namespace {

using Item = Layout::Item;
using Op = Item::Op;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------------------------------------
// Parser

class Parser {
 public:
  Parser(std::string_view text, std::vector<Item>& items) : whole_(text), items_(items) {
    // Blanks mean nothing outside quotes; dropping them first keeps the grammar simple.
    char quote = 0;
    for (char c : text) {
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == ' ') {
        continue;
      }
      s_ += c;
    }
  }

  // Parses the whole layout; returns the reversion point.
  std::size_t run() {
    if (!eat('(')) fail("expected \"(\"");
    body(1);
    if (p_ != s_.size()) fail("unexpected text after the closing \")\"");
    return reversion_;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::logic_error("bad layout \"" + std::string(whole_) + "\": " + what + " at \"" +
                           s_.substr(p_) + "\"");
  }
  char peek() const { return p_ < s_.size() ? upper(s_[p_]) : '\0'; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++p_;
    return true;
  }
  bool number(std::int32_t& n) {
    if (!is_digit(peek())) return false;
    n = 0;
    while (is_digit(peek())) {
      n = n * 10 + (s_[p_++] - '0');
      if (n > 32767) fail("number too large");
    }
    return true;
  }
  std::int32_t positive(const char* what) {
    std::int32_t n = 0;
    if (!number(n) || n == 0) fail(std::string("expected ") + what);
    return n;
  }

  // The items of a group up to and including its ")".
  void body(int depth) {
    enum class Last { start, comma, item, slash } last = Last::start;
    for (;;) {
      const char c = peek();
      if (c == ')') {
        if (last == Last::comma || (last == Last::start && depth > 1)) fail("expected an item");
        ++p_;
        return;
      }
      if (c == ',') {
        if (last != Last::item && last != Last::slash) fail("expected an item");
        ++p_;
        last = Last::comma;
        continue;
      }
      if (c == '\0') fail("missing \")\"");
      std::int32_t repeat = 1;
      const bool counted = number(repeat);
      if (counted && repeat == 0) fail("repeat count of zero");
      if (peek() == '/' || peek() == ':') {
        Item it{peek() == '/' ? Op::slash : Op::colon};
        if (counted && it.op == Op::colon) fail("repeat count on \":\"");
        it.repeat = repeat;
        ++p_;
        items_.push_back(std::move(it));
        last = Last::slash;
        continue;
      }
      if (last == Last::item) fail("expected \",\"");
      item(depth, counted, repeat);
      last = Last::item;
    }
  }

  void item(int depth, bool counted, std::int32_t repeat) {
    const char c = peek();
    if (c == '(') {
      ++p_;
      const std::size_t open = items_.size();
      if (depth == 1) reversion_ = open;  // the last top-level group wins
      items_.push_back(Item{Op::group});
      items_[open].repeat = repeat;
      body(depth + 1);
      items_[open].end = items_.size();
      return;
    }
    if (c == '\'' || c == '"') {
      if (counted) fail("repeat count on text");
      items_.push_back(Item{Op::text});
      quoted(items_.back().text);
      return;
    }
    ++p_;
    Item it{Op::f};
    it.repeat = repeat;
    switch (c) {
      case 'F':
      case 'E':
        it.op = c == 'F' ? Op::f : Op::e;
        it.w = positive("a field width");
        if (!eat('.')) fail("expected \".\" and the decimals");
        if (!number(it.d)) fail("expected the decimals");
        if (it.op == Op::e && it.d == 0) fail("E needs at least one digit");
        break;
      case 'I':
        it.op = Op::i;
        it.w = positive("a field width");
        break;
      case 'A':
        it.op = Op::a;
        if (is_digit(peek())) it.w = positive("a field width");
        break;
      case 'X':
        if (!counted) fail("X needs a count");
        it.op = Op::skip;
        it.w = repeat;
        it.repeat = 1;
        break;
      case 'T':
        if (counted) fail("repeat count on T");
        it.op = Op::tab;
        it.w = positive("a column");
        break;
      default:
        --p_;
        fail("unknown descriptor");
    }
    items_.push_back(it);
  }

  void quoted(std::string& out) {
    const char q = s_[p_++];
    for (;;) {
      if (p_ >= s_.size()) fail("unterminated text");
      const char c = s_[p_++];
      if (c == q) {
        if (p_ < s_.size() && s_[p_] == q) {
          ++p_;
        } else {
          return;
        }
      }
      out += c;
    }
  }

  std::string_view whole_;
  std::vector<Item>& items_;
  std::string s_;
  std::size_t p_ = 0;
  std::size_t reversion_ = 0;
};

// The descriptor as written, for messages: "F10.2", "I2", "A".
std::string describe(const Item& it) {
  std::string s(1, it.op == Op::f ? 'F' : it.op == Op::e ? 'E' : it.op == Op::i ? 'I' : 'A');
  if (it.w > 0) s += std::to_string(it.w);
  if (it.op == Op::f || it.op == Op::e) s += "." + std::to_string(it.d);
  return s;
}

// ---------------------------------------------------------------------------------------------
// The walk shared by WRITE and READ: items left to right, repeat counts, the end of the values
// and format reversion. Io supplies value(item, index), text, skip, tab and next_record.

template <class Io>
class Walk {
 public:
  Walk(const Layout& layout, std::size_t count, Io& io)
      : layout_(layout), items_(layout.items()), count_(count), io_(io) {}

  void go() {
    std::size_t start = 0;
    for (;;) {
      const std::size_t before = used_;
      if (!run(start, items_.size()) || used_ == count_) return;
      if (used_ == before) {
        throw std::logic_error("layout \"" + layout_.text() + "\" has no field for value " +
                               std::to_string(used_ + 1));
      }
      io_.next_record();
      start = layout_.reversion();
    }
  }

 private:
  // False when the values have run out and the output stops.
  bool run(std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const Item& it = items_[k];
      switch (it.op) {
        case Op::f:
        case Op::e:
        case Op::i:
        case Op::a:
          for (std::int32_t r = 0; r < it.repeat; ++r) {
            if (used_ == count_) return false;
            io_.value(it, used_++);
          }
          break;
        case Op::group:
          for (std::int32_t r = 0; r < it.repeat; ++r) {
            if (!run(k + 1, it.end)) return false;
          }
          k = it.end - 1;
          break;
        case Op::colon:
          if (used_ == count_) return false;
          break;
        case Op::slash:
          for (std::int32_t r = 0; r < it.repeat; ++r) io_.next_record();
          break;
        case Op::text:
          io_.text(it);
          break;
        case Op::skip:
          io_.skip(it.w);
          break;
        case Op::tab:
          io_.tab(it.w);
          break;
      }
    }
    return true;
  }

  const Layout& layout_;
  const std::vector<Item>& items_;
  const std::size_t count_;
  Io& io_;
  std::size_t used_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Writer

// what: "value" or "variable"; given: "not a real", ...
[[noreturn]] void wrong_kind(const Layout& layout, const char* what, std::size_t k, const Item& it,
                             const char* given) {
  throw std::logic_error("layout \"" + layout.text() + "\": " + what + " " + std::to_string(k + 1) +
                         " for " + describe(it) + " is " + given);
}

// snprintf into out, which keeps its capacity from one field to the next.
void print(std::string& out, const char* fmt, int prec, double x) {
  out.resize(std::max<std::size_t>(out.capacity(), 63));
  const int n = std::snprintf(out.data(), out.size() + 1, fmt, prec, x);
  const bool fits = n <= static_cast<int>(out.size());
  out.resize(static_cast<std::size_t>(n));
  if (!fits) std::snprintf(out.data(), out.size() + 1, fmt, prec, x);
}

// Drops the zero of "0." or "-0.", for a field one column short.
void drop_zero(std::string& s) {
  const std::size_t z = s[0] == '-' ? 1 : 0;
  if (s.compare(z, 2, "0.") == 0) s.erase(z, 1);
}

// NaN and Infinity spell themselves by the width; "" asks for asterisks.
std::string_view special(float x, std::int32_t w) {
  if (std::isnan(x)) return w >= 3 ? "NaN" : "";
  if (x > 0) return w >= 8 ? "Infinity" : w >= 3 ? "Inf" : "";
  return w >= 9 ? "-Infinity" : w >= 4 ? "-Inf" : "";
}

class Writer {
 public:
  Writer(const Layout& layout, std::span<const Value> values) : layout_(layout), values_(values) {}

  void value(const Item& it, std::size_t k) {
    const Value& v = values_[k];
    switch (it.op) {
      case Op::f:
      case Op::e:
        if (v.kind() != Value::Kind::real) wrong_kind(layout_, "value", k, it, "not a real");
        if (std::isfinite(v.real())) {
          it.op == Op::f ? f_edit(v.real(), it.w, it.d) : e_edit(v.real(), it.w, it.d);
        } else {
          field(it.w, special(v.real(), it.w));
        }
        break;
      case Op::i: {
        if (v.kind() != Value::Kind::integer) wrong_kind(layout_, "value", k, it, "not an integer");
        char b[16];
        field(it.w, {b, static_cast<std::size_t>(std::snprintf(b, sizeof b, "%d", v.integer()))});
        break;
      }
      default:
        if (v.kind() != Value::Kind::text) wrong_kind(layout_, "value", k, it, "not a text");
        if (it.w == 0) {
          put(0, v.text());  // a bare A writes it all
        } else {
          const std::string_view s = v.text().substr(0, static_cast<std::size_t>(it.w));
          put(static_cast<std::size_t>(it.w) - s.size(), s);
        }
    }
  }
  void text(const Item& it) { put(0, it.text); }
  void skip(std::int32_t n) { pos_ += static_cast<std::size_t>(n); }
  void tab(std::int32_t n) { pos_ = static_cast<std::size_t>(n - 1); }
  void next_record() {
    records_.push_back(std::move(rec_));
    rec_.clear();
    pos_ = 0;
  }
  std::vector<std::string> finish() {
    next_record();
    return std::move(records_);
  }

 private:
  // Fw.d: the exact binary value correctly rounded by printf; the zero before the point goes
  // when that makes it fit.
  void f_edit(float x, std::int32_t w, std::int32_t d) {
    print(form_, "%#.*f", d, static_cast<double>(x));
    if (static_cast<std::int32_t>(form_.size()) > w && d > 0) drop_zero(form_);
    field(w, form_);
  }

  // Ew.d as 0.ddddE+xx: printf's d digits, its exponent plus one.
  void e_edit(float x, std::int32_t w, std::int32_t d) {
    print(printed_, "%.*e", d - 1, static_cast<double>(x));
    const std::string& p = printed_;
    const std::size_t at = p.find('e');
    const int exp = std::atoi(p.c_str() + at + 1) + (x == 0.0f ? 0 : 1);
    std::string& s = form_;
    s.clear();
    if (p[0] == '-') s += '-';
    s += "0.";
    for (std::size_t k = p[0] == '-' ? 1 : 0; k < at; ++k) {
      if (p[k] != '.') s += p[k];
    }
    char e[8];  // a float's exponent has two digits: E-44 to E+39
    std::snprintf(e, sizeof e, "E%+03d", exp);
    s += e;
    if (static_cast<std::int32_t>(s.size()) > w) drop_zero(s);
    field(w, s);
  }

  // s right-justified in w columns; w asterisks when it does not fit or is "".
  void field(std::int32_t w, std::string_view s) {
    const std::size_t width = static_cast<std::size_t>(w);
    if (s.size() > width || s.empty()) {
      stars_.assign(width, '*');
      put(0, stars_);
    } else {
      put(width - s.size(), s);
    }
  }

  // Blanks then s at the current column; Tn may have moved it back over written text.
  void put(std::size_t blanks, std::string_view s) {
    if (pos_ >= rec_.size()) {
      rec_.append(pos_ - rec_.size() + blanks, ' ');
      rec_.append(s);
    } else {
      std::string t(blanks, ' ');
      t += s;
      rec_.replace(pos_, std::min(t.size(), rec_.size() - pos_), t);
    }
    pos_ += blanks + s.size();
  }

  const Layout& layout_;
  std::span<const Value> values_;
  std::vector<std::string> records_;
  std::string rec_;
  std::size_t pos_ = 0;
  std::string printed_, form_, stars_;  // scratch, kept for their capacity
};

// ---------------------------------------------------------------------------------------------
// Reader

// F and E fields. Blanks are dropped; without a point the last d digits before any exponent
// are decimals, which strtof gets as a shifted exponent so that the value is rounded once.
// A field of a lone point, a lone sign or an exponent without digits is refused: in a deck
// that is a typo, not a zero.
bool read_real(std::string_view field, std::int32_t d, float& out) {
  std::string s;
  for (char c : field) {
    if (c != ' ') s += c;
  }
  if (s.empty()) {
    out = 0.0f;
    return true;
  }
  std::size_t k = 0;
  const bool neg = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') ++k;
  std::string word;
  for (std::size_t j = k; j < s.size(); ++j) word += upper(s[j]);
  if (word == "NAN") {
    out = std::copysign(std::numeric_limits<float>::quiet_NaN(), neg ? -1.0f : 1.0f);
    return true;
  }
  if (word == "INF" || word == "INFINITY") {
    out = neg ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return true;
  }
  std::string num = neg ? "-" : "";
  bool point = false;
  std::size_t digits = 0;
  for (; k < s.size() && (is_digit(s[k]) || s[k] == '.'); ++k) {
    if (s[k] == '.') {
      if (point) return false;
      point = true;
    } else {
      ++digits;
    }
    num += s[k];
  }
  if (digits == 0) return false;
  long exp = 0;
  if (k < s.size()) {
    const char c = upper(s[k]);
    if (c == 'E' || c == 'D' || c == 'Q') {
      ++k;
    } else if (c != '+' && c != '-') {
      return false;
    }
    bool eneg = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) eneg = s[k++] == '-';
    if (k == s.size()) return false;
    for (; k < s.size(); ++k) {
      if (!is_digit(s[k])) return false;
      if (exp < 100000) exp = exp * 10 + (s[k] - '0');  // far past any float already
    }
    if (eneg) exp = -exp;
  }
  if (!point) exp -= d;
  num += 'e';
  num += std::to_string(exp);
  out = std::strtof(num.c_str(), nullptr);  // overflow gives Infinity, as the runtime does
  return true;
}

enum class IntRead { ok, bad, overflow };

IntRead read_int(std::string_view field, std::int32_t& out) {
  std::size_t k = 0;
  while (k < field.size() && field[k] == ' ') ++k;
  if (k == field.size()) {
    out = 0;
    return IntRead::ok;
  }
  const bool neg = field[k] == '-';
  if (field[k] == '-' || field[k] == '+') ++k;
  std::int64_t v = 0;
  std::size_t digits = 0;
  for (; k < field.size(); ++k) {
    const char c = field[k];
    if (c == ' ') continue;
    if (!is_digit(c)) return IntRead::bad;
    ++digits;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return IntRead::overflow;  // before int64 would
  }
  if (digits == 0) return IntRead::bad;  // a lone sign
  if (v > (neg ? 2147483648LL : 2147483647LL)) return IntRead::overflow;
  out = static_cast<std::int32_t>(neg ? -v : v);
  return IntRead::ok;
}

class Reader {
 public:
  Reader(const Layout& layout, const NextRecord& next, std::span<const Target> targets)
      : layout_(layout), next_(next), targets_(targets) {
    next_record();
  }

  void value(const Item& it, std::size_t k) {
    const Target& t = targets_[k];
    if (it.op == Op::a) {
      if (t.kind() != Target::Kind::text) wrong_kind(layout_, "variable", k, it, "not a text");
      return read_text(it.w > 0 ? static_cast<std::size_t>(it.w) : t.length(), t);
    }
    const bool real = it.op != Op::i;
    if (t.kind() != (real ? Target::Kind::real : Target::Kind::integer)) {
      wrong_kind(layout_, "variable", k, it, real ? "not a real" : "not an integer");
    }
    // A numeric field ends early at a comma, and the next one starts after it.
    const std::size_t start = pos_;
    std::size_t end = start + static_cast<std::size_t>(it.w);
    std::string_view field = chars(start, end);
    pos_ = end;
    if (const std::size_t comma = field.find(','); comma != field.npos) {
      field = field.substr(0, comma);
      end = start + comma;
      pos_ = end + 1;
    }
    if (real) {
      if (!read_real(field, it.d, t.real())) fail(it, k, start, end, field, "is not a number");
      return;
    }
    switch (read_int(field, t.integer())) {
      case IntRead::ok:
        return;
      case IntRead::bad:
        fail(it, k, start, end, field, "is not an integer");
      case IntRead::overflow:
        fail(it, k, start, end, field, "does not fit an integer");
    }
  }
  void text(const Item&) {
    throw std::logic_error("layout \"" + layout_.text() + "\": quoted text in a READ");
  }
  void skip(std::int32_t n) { pos_ += static_cast<std::size_t>(n); }
  void tab(std::int32_t n) { pos_ = static_cast<std::size_t>(n - 1); }
  void next_record() {
    if (!next_(rec_)) throw FieldError("end of file");
    if (!rec_.empty() && rec_.back() == '\r') rec_.pop_back();
    pos_ = 0;
  }

 private:
  // Columns [start, end) of the record; the part past its end is blank and left out.
  std::string_view chars(std::size_t start, std::size_t end) const {
    if (start >= rec_.size()) return {};
    return std::string_view(rec_).substr(start, end - start);
  }

  // Aw into CHARACTER(len=n): a shorter field is padded, a longer one keeps its last n.
  void read_text(std::size_t w, const Target& t) {
    const std::size_t n = t.length();
    const std::size_t start = pos_ + (w > n ? w - n : 0);
    pos_ += w;
    std::string& s = t.text();
    s.assign(chars(start, pos_));
    s.resize(n, ' ');
  }

  [[noreturn]] void fail(const Item& it, std::size_t k, std::size_t start, std::size_t end,
                         std::string_view field, const char* what) const {
    std::string cols = end - start == 1
                           ? "column " + std::to_string(end)
                           : "columns " + std::to_string(start + 1) + "-" + std::to_string(end);
    throw FieldError("field " + std::to_string(k + 1) + " (" + describe(it) + ", " + cols + ") " +
                     what + ": \"" + std::string(field) + "\"");
  }

  const Layout& layout_;
  const NextRecord& next_;
  std::span<const Target> targets_;
  std::string rec_;
  std::size_t pos_ = 0;
};

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------

Layout::Layout(std::string_view text) : text_(text) { reversion_ = Parser(text, items_).run(); }

Layout::~Layout() = default;

const Layout& Layout::get(std::string_view text) {
  static std::unordered_map<std::string, std::unique_ptr<Layout>, TextHash, std::equal_to<>> cache;
  auto found = cache.find(text);
  if (found == cache.end()) {
    auto parsed = std::make_unique<Layout>(text);  // throws before anything is cached
    found = cache.emplace(std::string(text), std::move(parsed)).first;
  }
  return *found->second;
}

std::vector<std::string> format_write(const Layout& layout, std::span<const Value> values) {
  Writer w(layout, values);
  Walk<Writer>(layout, values.size(), w).go();
  return w.finish();
}

void format_read(const Layout& layout, const NextRecord& next, std::span<const Target> targets) {
  Reader r(layout, next, targets);
  Walk<Reader>(layout, targets.size(), r).go();
}

}  // namespace hazbox

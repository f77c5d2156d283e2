// The formatted writer: values into records by the edit descriptors.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

#include "fixed_field.h"
#include "layout_items.h"

namespace hazbox {

namespace {

using namespace layout_detail;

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

// 10^d, exact as doubles.
constexpr double kTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// The last two decimal digits of n (n < 100) before p.
inline char* pair_before(char* p, std::uint64_t n) {
  p -= 2;
  std::memcpy(p, fixed_field_detail::kPairs + 2 * n, 2);  // "00" to "99"
  return p;
}

// The digits of n before p, at least one.
inline char* digits_before(char* p, std::uint64_t n) {
  while (n >= 100) {
    p = pair_before(p, n % 100);
    n /= 100;
  }
  if (n >= 10) return pair_before(p, n);
  *--p = static_cast<char>('0' + n);
  return p;
}

// How many digits n has, at least one.
inline std::size_t digit_count(std::uint64_t n) {
  std::size_t k = 1;
  for (std::uint64_t ten = 10; n >= ten && k < 19; ten *= 10) ++k;
  return k;
}

// The point and the D decimals of f (f < 10^D) before p.
template <std::int32_t D>
char* decimals_before(char* p, std::uint64_t f) {
  for (std::int32_t k = D; k >= 2; k -= 2) {
    p = pair_before(p, f % 100);
    f /= 100;
  }
  if (D % 2 == 1) *--p = static_cast<char>('0' + f);
  *--p = '.';
  return p;
}

// fn(std::integral_constant<std::int32_t, d>()) for d = 0..12, so that the divisions by 10^d
// are by a constant (products).
template <class Fn>
decltype(auto) with_decimals(std::int32_t d, Fn fn) {
  switch (d) {
    case 0:
      return fn(std::integral_constant<std::int32_t, 0>());
    case 1:
      return fn(std::integral_constant<std::int32_t, 1>());
    case 2:
      return fn(std::integral_constant<std::int32_t, 2>());
    case 3:
      return fn(std::integral_constant<std::int32_t, 3>());
    case 4:
      return fn(std::integral_constant<std::int32_t, 4>());
    case 5:
      return fn(std::integral_constant<std::int32_t, 5>());
    case 6:
      return fn(std::integral_constant<std::int32_t, 6>());
    case 7:
      return fn(std::integral_constant<std::int32_t, 7>());
    case 8:
      return fn(std::integral_constant<std::int32_t, 8>());
    case 9:
      return fn(std::integral_constant<std::int32_t, 9>());
    case 10:
      return fn(std::integral_constant<std::int32_t, 10>());
    case 11:
      return fn(std::integral_constant<std::int32_t, 11>());
    default:
      return fn(std::integral_constant<std::int32_t, 12>());
  }
}

// "%#.*f" of a finite float without printf, for d <= 12 and |x| 10^d below 2^53: x has 24
// significant bits and 10^d = 5^d 2^d at most 28 more, so |x| 10^d is exact in a double, and
// rounding it to an integer n, ties to even, gives exactly the digits of the correctly
// rounded printf: n / 10^d, the point and n % 10^d in d digits. False where this does not
// apply.
bool scaled(float x, std::int32_t d, std::uint64_t& n) {
  if (d > 12) return false;
  const double v = std::fabs(static_cast<double>(x)) * kTen[d];
  if (!(v < 0x1p53)) return false;
  // Below 2^52, adding 2^52 rounds v to an integer, ties to even (the steps there are 1) and
  // taking it away again is exact; from 2^52 on v is an integer already.
  const double r = v < 0x1p52 ? (v + 0x1p52) - 0x1p52 : v;
  n = static_cast<std::uint64_t>(r);
  return true;
}

// The text of "%#.*f" at the end of b, from what it returns; nullptr where scaled does not
// apply.
constexpr std::size_t kDigits = 40;

char* fixed_digits(float x, std::int32_t d, char (&b)[kDigits]) {
  std::uint64_t n = 0;
  if (!scaled(x, d, n)) return nullptr;
  char* p = with_decimals(d, [&](auto decimals) {
    constexpr std::int32_t D = decltype(decimals)::value;
    constexpr std::uint64_t ten = static_cast<std::uint64_t>(kTen[D]);
    return digits_before(decimals_before<D>(b + kDigits, n % ten), n / ten);
  });
  if (std::signbit(x)) *--p = '-';
  return p;
}

// The Fw.D field of the digits n of scaled, with a minus sign or not, written into its width
// columns from to: right-justified, the zero of "0." left out when one column short,
// asterisks when it still does not fit. Nothing is read back from the field.
template <std::int32_t D>
void place_fixed(char* to, std::size_t width, std::uint64_t n, bool minus) {
  constexpr std::uint64_t ten = static_cast<std::uint64_t>(kTen[D]);
  const std::uint64_t whole = n / ten;
  std::size_t size = (minus ? 1 : 0) + digit_count(whole) + 1 + D;
  const bool no_zero = size > width && D > 0 && whole == 0;
  if (no_zero) --size;
  if (size > width) {
    std::memset(to, '*', width);
    return;
  }
  if (width >= 8 && width <= 16) {
    // Blanks over the whole field, by two stores of 8 that may overlap; the text goes over them.
    std::memcpy(to, "        ", 8);
    std::memcpy(to + width - 8, "        ", 8);
  } else {
    std::memset(to, ' ', width - size);
  }
  char* p = decimals_before<D>(to + width, n % ten);
  if (!no_zero) p = digits_before(p, whole);
  if (minus) *--p = '-';
}

// The text of Fw.d for x before it is right-justified in w columns ("" asks for asterisks);
// form is scratch that may hold it.
std::string_view f_text(float x, std::int32_t w, std::int32_t d, std::string& form) {
  if (!std::isfinite(x)) return special(x, w);
  char b[kDigits];
  if (const char* p = fixed_digits(x, d, b)) {
    form.assign(p, static_cast<std::size_t>(b + kDigits - p));
  } else {
    print(form, "%#.*f", d, static_cast<double>(x));
  }
  if (static_cast<std::int32_t>(form.size()) > w && d > 0) drop_zero(form);
  return form;
}

// The records of one write go to out, each followed by a line end.
class Writer {
 public:
  Writer(const Layout& layout, std::span<const Value> values, std::string& out,
         std::vector<KeptWrite::Field>* fields = nullptr)
      : layout_(layout), values_(values), out_(out), start_(out.size()), fields_(fields) {}

  void value(const Item& it, std::size_t k) {
    const Value& v = values_[k];
    if (fields_ != nullptr) fields_->push_back({start_ + pos_, it.w, it.d});
    switch (it.op) {
      case Op::f:
        if (v.kind() != Value::Kind::real) wrong_kind(layout_, "value", k, it, "not a real");
        if (pos_ >= out_.size() - start_) {
          // At the end of the record the field is written in place.
          const std::size_t width = static_cast<std::size_t>(it.w);
          out_.append(pos_ - (out_.size() - start_) + width, ' ');
          place_f(out_.data() + out_.size() - width, v.real(), it.w, it.d, form_);
          pos_ += width;
        } else {
          field(it.w, f_text(v.real(), it.w, it.d, form_));
        }
        break;
      case Op::e:
        if (v.kind() != Value::Kind::real) wrong_kind(layout_, "value", k, it, "not a real");
        if (std::isfinite(v.real())) {
          e_edit(v.real(), it.w, it.d);
        } else {
          field(it.w, special(v.real(), it.w));
        }
        break;
      case Op::i: {
        if (v.kind() != Value::Kind::integer) wrong_kind(layout_, "value", k, it, "not an integer");
        char b[16];
        const auto r = std::to_chars(b, b + sizeof b, v.integer());
        field(it.w, {b, static_cast<std::size_t>(r.ptr - b)});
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
    out_.push_back('\n');
    start_ = out_.size();
    pos_ = 0;
  }
  void finish() { out_.push_back('\n'); }

 private:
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
    const std::size_t size = out_.size() - start_;
    if (pos_ >= size) {
      out_.append(pos_ - size + blanks, ' ');
      out_.append(s);
    } else {
      std::string t(blanks, ' ');
      t += s;
      out_.replace(start_ + pos_, std::min(t.size(), size - pos_), t);
    }
    pos_ += blanks + s.size();
  }

  const Layout& layout_;
  std::span<const Value> values_;
  std::string& out_;
  std::size_t start_;  // where the record in hand begins in out_
  std::size_t pos_ = 0;
  std::vector<KeptWrite::Field>* fields_;  // where each value's field went, when asked
  std::string printed_, form_, stars_;     // scratch, kept for their capacity
};

}  // namespace

void place_f(char* to, float x, std::int32_t w, std::int32_t d, std::string& form) {
  const std::size_t width = static_cast<std::size_t>(w);
  std::uint64_t n = 0;
  if (std::isfinite(x) && scaled(x, d, n)) {
    with_decimals(d, [&](auto decimals) {
      place_fixed<decltype(decimals)::value>(to, width, n, std::signbit(x));
    });
    return;
  }
  const std::string_view s = f_text(x, w, d, form);
  if (s.size() > width || s.empty()) {
    std::memset(to, '*', width);
  } else {
    std::memset(to, ' ', width - s.size());
    std::memcpy(to + width - s.size(), s.data(), s.size());
  }
}

void format_write(const Layout& layout, std::span<const Value> values, std::string& out) {
  Writer w(layout, values, out);
  Walk<Writer>(layout, values.size(), w).go();
  w.finish();
}

KeptWrite::KeptWrite(std::string_view layout) : layout_(Layout::get(layout)) {
  for (const Item& it : layout_.items()) {
    if (it.op != Op::text && it.op != Op::skip && it.op != Op::slash && it.op != Op::f &&
        it.op != Op::i && it.op != Op::group) {
      throw std::logic_error("layout \"" + layout_.text() + "\" cannot be kept: " + describe(it));
    }
  }
}

bool KeptWrite::same_kind(std::span<const Value> values) const {
  if (!built_ || values.size() != values_.size()) return false;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Value &v = values[k], &was = values_[k];
    if (v.kind() != was.kind()) return false;
    if (v.kind() == Value::Kind::integer && v.integer() != was.integer()) return false;
    if (v.kind() == Value::Kind::text && v.text() != was.text()) return false;
  }
  return true;
}

std::string_view KeptWrite::records(std::span<const Value> values) {
  if (!same_kind(values)) {
    text_.clear();
    fields_.clear();
    Writer w(layout_, values, text_, &fields_);
    Walk<Writer>(layout_, values.size(), w).go();
    w.finish();
    values_.assign(values.begin(), values.end());
    built_ = true;
    return text_;
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (values[k].kind() != Value::Kind::real) continue;
    const float x = values[k].real();
    if (std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(values_[k].real())) {
      continue;
    }
    const Field& f = fields_[k];
    place_f(text_.data() + f.at, x, f.w, f.d, form_);
    values_[k] = x;
  }
  return text_;
}

std::vector<std::string> format_write(const Layout& layout, std::span<const Value> values) {
  std::string out;
  format_write(layout, values, out);
  std::vector<std::string> records;
  std::size_t from = 0;
  for (std::size_t end = out.find('\n'); end != std::string::npos; end = out.find('\n', from)) {
    records.emplace_back(out, from, end - from);
    from = end + 1;
  }
  return records;
}

}  // namespace hazbox

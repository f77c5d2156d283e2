// The formatted writer: values into records by the edit descriptors.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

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

}  // namespace

std::vector<std::string> format_write(const Layout& layout, std::span<const Value> values) {
  Writer w(layout, values);
  Walk<Writer>(layout, values.size(), w).go();
  return w.finish();
}

}  // namespace hazbox

// The fixed-column reader: records into variables by the edit descriptors.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "layout_items.h"

namespace hazbox {

namespace {

using namespace layout_detail;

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
  Reader(const Layout& layout, const NextRecord& next, std::span<const Target> targets,
         std::vector<FieldSpan>* spans)
      : layout_(layout), next_(next), targets_(targets), spans_(spans) {
    next_record();
  }

  void value(const Item& it, std::size_t k) {
    const Target& t = targets_[k];
    if (it.op == Op::a) {
      if (t.kind() != Target::Kind::text) wrong_kind(layout_, "variable", k, it, "not a text");
      const std::size_t w = it.w > 0 ? static_cast<std::size_t>(it.w) : t.length();
      if (spans_ != nullptr) spans_->push_back({records_, pos_, pos_ + w, false, describe(it)});
      return read_text(w, t);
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
    if (spans_ != nullptr) spans_->push_back({records_, start, end, true, describe(it)});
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
    if (started_) ++records_;
    started_ = true;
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
                     what + ": " + quoted_token(field));
  }

  const Layout& layout_;
  const NextRecord& next_;
  std::span<const Target> targets_;
  std::vector<FieldSpan>* spans_;
  std::string rec_;
  std::size_t pos_ = 0;
  std::size_t records_ = 0;  // records taken before the one in hand
  bool started_ = false;
};

}  // namespace

void format_read(const Layout& layout, const NextRecord& next, std::span<const Target> targets,
                 std::vector<FieldSpan>* spans) {
  Reader r(layout, next, targets, spans);
  Walk<Reader>(layout, targets.size(), r).go();
}

}  // namespace hazbox

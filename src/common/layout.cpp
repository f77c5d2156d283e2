// Layouts: the parser, and the cache that parses each layout once.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "layout_items.h"

namespace hazbox {

namespace {

using namespace layout_detail;

// Recursive-descent parser that flattens a layout into items_: a group is one item followed
// directly by its members, and its end holds the index past them, so Walk can repeat the group or
// step over it. For (A,2(I2),F5.1) the items are A, group, I2, F5.1; the group has repeat 2 and
// end 3, and reversion_ is 1.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Item>& items) : whole_(text), items_(items) {
    // Blanks mean nothing outside quotes; dropping them first keeps the grammar simple.
    char quote = 0;
    // A doubled quote closes and reopens the quoted stretch here, so both characters reach s_ and
    // quoted() can merge them.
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
    // reversion_ stays 0 when no nested group is met, so the walk then starts over from the first
    // item.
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
      // Testing after each digit keeps n below 327680, so the multiplication cannot overflow;
      // 32767 passes and 32768 fails.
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
    // last decides where a comma is needed: two items need one between them, a slash or colon
    // needs none on either side, and a comma may not open a group or follow another comma. (A/I2)
    // passes, (A,,I2) fails.
    enum class Last { start, comma, item, slash } last = Last::start;
    for (;;) {
      const char c = peek();
      if (c == ')') {
        // An empty () is accepted as the whole layout but not as a nested group.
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
      // The group is reached by index from here on, because body() appends to items_ and may move
      // its storage, which would leave a reference dangling.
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
    // p_ steps past the letter before its numbers are read; the default branch steps back so that
    // the message starts at the unknown letter.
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
        // The count of X goes into w, so 5X is one skip of 5 rather than five items.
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

  // p_ stands on the opening quote, and only the same kind closes the text. Doubled, it stands for
  // itself: 'it''s' gives it's.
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

// is_transparent, together with std::equal_to<>, lets find() take a std::string_view without
// building a std::string for each lookup.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

namespace layout_detail {

[[noreturn]] void wrong_kind(const Layout& layout, const char* what, std::size_t k, const Item& it,
                             const char* given) {
  throw std::logic_error("layout \"" + layout.text() + "\": " + what + " " + std::to_string(k + 1) +
                         " for " + describe(it) + " is " + given);
}

// The descriptor as written, for messages: "F10.2", "I2", "A".
std::string describe(const Item& it) {
  std::string s(1, it.op == Op::f ? 'F' : it.op == Op::e ? 'E' : it.op == Op::i ? 'I' : 'A');
  if (it.w > 0) s += std::to_string(it.w);
  if (it.op == Op::f || it.op == Op::e) s += "." + std::to_string(it.d);
  return s;
}

}  // namespace layout_detail

Layout::Layout(std::string_view text) : text_(text) { reversion_ = Parser(text, items_).run(); }

// Defined here because destroying items_ needs Layout::Item to be complete, and its definition is
// in layout_items.h.
Layout::~Layout() = default;

// No entry is ever erased and each Layout sits in its own heap block, so a returned reference
// stays valid until the program ends; ReportFile keeps such pointers.
const Layout& Layout::get(std::string_view text) {
  // The site loop's threads write warnings side by side.
  static std::mutex guard;
  const std::lock_guard<std::mutex> lock(guard);
  static std::unordered_map<std::string, std::unique_ptr<Layout>, TextHash, std::equal_to<>> cache;
  auto found = cache.find(text);
  if (found == cache.end()) {
    auto parsed = std::make_unique<Layout>(text);  // throws before anything is cached
    found = cache.emplace(std::string(text), std::move(parsed)).first;
  }
  return *found->second;
}

}  // namespace hazbox

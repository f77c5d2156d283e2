/*
 * Turns JSON text into a tree of Json values by recursive descent, then answers lookups on that
 * tree. Json::parse runs a JsonParser whose cursor at_ only moves forward: value() skips blanks
 * and counts the depth, element() picks the form by its first character and calls value() again
 * for nested items. A parsing failure throws with the cursor's offset. The typed accessors check
 * the kind first and throw on a mismatch, so a member's default is not mistaken for data.
 */
#include "json.h"

#include <cstdlib>
#include <stdexcept>

namespace hazbox {

class JsonParser {
 public:
  explicit JsonParser(const std::string& text) : s_(text) {}

  Json document() {
    Json v = value();
    blanks();
    if (at_ != s_.size()) fail("text after the document");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("json: " + what + " at offset " + std::to_string(at_));
  }
  void blanks() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) {
      ++at_;
    }
  }
  bool take(char c) {
    blanks();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) fail(std::string("expected '") + c + "'");
  }
  bool word(const char* w) {
    const std::string t(w);
    // compare() clips the range to what is left, so a text ending in "tru" is unequal to "true"
    // and the cursor stays put.
    if (s_.compare(at_, t.size(), t) != 0) return false;
    at_ += t.size();
    return true;
  }

  // Arrays and objects nested deeper than this are refused, so that a hostile document
  // cannot exhaust the stack.
  static constexpr int kMaxDepth = 64;

  Json value() {
    blanks();
    if (at_ >= s_.size()) fail("unexpected end");
    // Scalars count as a level too: 63 arrays around a number pass, while 64 fail at the number,
    // the 65th value open at once.
    if (depth_ == kMaxDepth) fail("nested more than " + std::to_string(kMaxDepth) + " deep");
    ++depth_;
    Json v = element();
    --depth_;
    return v;
  }

  Json element() {
    Json v;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind_ = Json::Kind::kObject;
      if (take('}')) return v;
      do {
        blanks();
        std::string key = string();
        expect(':');
        // std::move only casts here; the key is moved when the pair is built, after value() has
        // returned. Repeated keys are all kept.
        v.members_.emplace_back(std::move(key), value());
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++at_;
      v.kind_ = Json::Kind::kArray;
      if (take(']')) return v;
      do {
        v.items_.push_back(value());
      } while (take(','));
      expect(']');
    } else if (c == '"') {
      v.kind_ = Json::Kind::kString;
      v.text_ = string();
    } else if (word("true")) {
      v.kind_ = Json::Kind::kBool;
      v.boolean_ = true;
    } else if (word("false")) {
      v.kind_ = Json::Kind::kBool;
    } else if (word("null")) {
      v.kind_ = Json::Kind::kNull;
    } else {
      const char* begin = s_.c_str() + at_;
      char* end = nullptr;
      v.number_ = std::strtod(begin, &end);
      if (end == begin) fail("expected a value");
      at_ += static_cast<std::size_t>(end - begin);
      v.kind_ = Json::Kind::kNumber;
    }
    return v;
  }

  // The case files and manifests hold plain ASCII text; escapes other than \", \\ and
  // \u00XX below 0x80 (a control byte) are kept as written.
  std::string string() {
    if (at_ >= s_.size() || s_[at_] != '"') fail("expected a string");
    ++at_;
    std::string out;
    while (at_ < s_.size() && s_[at_] != '"') {
      // Stepping over the backslash makes the append below take the escaped character, so an
      // escaped quote does not end the string.
      if (s_[at_] == '\\' && at_ + 1 < s_.size() && (s_[at_ + 1] == '"' || s_[at_ + 1] == '\\')) {
        ++at_;
      } else if (s_.compare(at_, 4, "\\u00") == 0 && at_ + 6 <= s_.size()) {
        const std::string hex = s_.substr(at_ + 4, 2);
        char* end = nullptr;
        const long code = std::strtol(hex.c_str(), &end, 16);
        if (end == hex.c_str() + 2 && code < 0x80) {
          out += static_cast<char>(code);
          at_ += 6;
          continue;
        }
      }
      out += s_[at_++];
    }
    if (at_ >= s_.size()) fail("unterminated string");
    ++at_;
    return out;
  }

  // Held by reference, so the text must outlive the parser.
  const std::string& s_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

Json Json::parse(const std::string& text) { return JsonParser(text).document(); }

const Json& Json::operator[](const std::string& key) const {
  if (kind_ == Kind::kObject) {
    // Searched in document order, so the first of repeated keys wins.
    for (const auto& [k, v] : members_) {
      if (k == key) return v;
    }
  }
  throw std::runtime_error("json: no member \"" + key + "\"");
}

const Json& Json::operator[](std::size_t index) const {
  if (kind_ != Kind::kArray || index >= items_.size()) {
    throw std::runtime_error("json: no element " + std::to_string(index));
  }
  return items_[index];
}

std::size_t Json::size() const {
  return kind_ == Kind::kArray ? items_.size() : kind_ == Kind::kObject ? members_.size() : 0;
}

double Json::number() const {
  if (kind_ != Kind::kNumber) throw std::runtime_error("json: not a number");
  return number_;
}

bool Json::boolean() const {
  if (kind_ != Kind::kBool) throw std::runtime_error("json: not true or false");
  return boolean_;
}

const std::string& Json::text() const {
  if (kind_ != Kind::kString) throw std::runtime_error("json: not a string");
  return text_;
}

// A scalar has size 0 and gives an empty vector; a non-empty object throws at its first index.
std::vector<double> Json::numbers() const {
  std::vector<double> out;
  for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i].number());
  return out;
}

}  // namespace hazbox

/*
 * Reads a deck line by line into numbers and texts, and puts the line number in the message when a
 * read fails. Lines come in through Deck::next_line, which moves line_ and last_text_ on together;
 * fixed-column reads reach it through record, and a free-format read pulls lines as its values
 * need them. Counted scopes form a stack of the counts that led to the current read, and
 * count_note turns its top, or the range a finished scope left in taken_, into a hint for the
 * error. Until open or attach sets a stream, the deck reads as already ended.
 */
#include "deck_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "stop.h"

namespace hazbox {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void Deck::open(const std::string& path) {
  std::error_code ec;
  // Tested first because on some systems a folder opens like a file and fails only when read. With
  // ec the test does not throw: a missing path gives false and is reported by the open below.
  if (std::filesystem::is_directory(path, ec)) {
    throw FileError("file error: input deck '" + path + "' is a folder, not a file");
  }
  file_.open(path);
  if (!file_) {
    throw FileError("file error: cannot open input deck '" + path + "': " + std::strerror(errno));
  }
  in_ = &file_;
  line_ = 0;
}

void Deck::attach(std::istream& in) {
  // The stream is borrowed, so it must outlive the reads.
  in_ = &in;
  line_ = 0;
}

bool Deck::next_line(std::string& text) {
  text.clear();
  if (in_ == nullptr) return false;
  std::streambuf* in = in_->rdbuf();
  // Tells an empty line from the end of the deck, and lets a last line without a line break count
  // as a line.
  bool any = false;
  for (int c; (c = in->sbumpc()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') break;
    // Tested before the character is added, so 65536 characters pass and one more throws. The
    // message adds 1 because line_ still numbers the line before.
    if (text.size() == kMaxLine) {
      throw InputError("input error: deck line " + std::to_string(line_ + 1) + " is longer than " +
                       std::to_string(kMaxLine) +
                       " characters: the file does not look like a deck");
    }
    text += static_cast<char>(c);
  }
  if (!any) return false;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  // Reached only when a line was read, so at the end of the deck line_ and last_text_ still
  // describe the last line for the messages.
  ++line_;
  last_text_ = text;
  return true;
}

Deck::Counted::Counted(Deck& deck, std::string what, std::int32_t first)
    : deck_(deck), begin_(deck.line_) {
  deck_.counts_.emplace_back(std::move(what), first);
}

// Scopes must end in the reverse order of their creation, since this pops whatever is on top. It
// also runs when a failed read unwinds the stack.
Deck::Counted::~Counted() {
  // A read that went on past the line its record should have begun on.
  const auto& [what, first] = deck_.counts_.back();
  if (!what.empty() && first > 0 && deck_.line_ > first) {
    deck_.taken_ = {std::move(deck_.counts_.back().first), begin_ + 1, deck_.line_};
  }
  deck_.counts_.pop_back();
}

std::string Deck::count_note(bool another_record) const {
  // An innermost count with an empty text silences the note, even if an outer count has one.
  if (counts_.empty() || counts_.back().first.empty()) {
    // A source header read as some other record, just after a count's read.
    if (!counts_.empty() || !looks_like_header(last_text_) || taken_.what.empty() ||
        line_ - taken_.last > 2) {
      return "";
    }
    return "; deck line " + std::to_string(line_) +
           " reads like a source header: the lines before it may have been taken as " +
           taken_.what + " (deck line" +
           (taken_.first == taken_.last
                ? " " + std::to_string(taken_.first)
                : "s " + std::to_string(taken_.first) + "-" + std::to_string(taken_.last)) +
           ")";
  }
  const auto& [what, first] = counts_.back();
  const bool header = looks_like_header(last_text_);
  // A value on the expected line gets no note unless something marks the line as another kind of
  // record. With first 0 the line number is always past it, so the note is given.
  if (line_ <= first && !another_record && !header) return "";
  return "; deck line " + std::to_string(line_) + " was read as " + what +
         (header ? ", and it reads like a source header" : "");
}

bool looks_like_header(std::string_view line) {
  std::string_view t = line;
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t == "99") return true;
  // Two blanks pass as the kind. The length test keeps the substr at offset 24 within the line; a
  // line of 25 characters offers one character of the name.
  if (line.size() < 25 || line.substr(0, 2).find_first_not_of(" 0123456789") != line.npos) {
    return false;
  }
  const std::string_view name = line.substr(24, 4);
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

void Deck::fail(std::string_view message) const { fail("", message); }

void Deck::fail(std::string_view where, std::string_view message) const {
  throw InputError("input error: deck line " + std::to_string(line_) + std::string(where) + ": " +
                   std::string(message));
}

void Deck::fail_counted(std::string_view message) const {
  fail(std::string(message) + count_note(false));
}

std::string Deck::record(std::string_view what) {
  std::string text;
  if (!next_line(text)) {
    throw InputError("input error: end of deck after line " + std::to_string(line_) +
                     ": expected " + std::string(what));
  }
  return text;
}

void Deck::read_fixed(std::string_view layout, std::string_view what,
                      std::span<const Target> targets) {
  FixedRead seen{what, {}, {}, targets};
  const NextRecord next = [&](std::string& text) {
    // At the end of the deck record throws, so the layout walk never sees a false return.
    text = record(what);
    if (watch_) seen.lines.emplace_back(line_, text);
    return true;
  };
  try {
    format_read(Layout::get(layout), next, targets, watch_ ? &seen.fields : nullptr);
  } catch (const FieldError& e) {
    fail(std::string(what) + ": " + e.what() + count_note(false));
  }
  // Runs after a read that succeeded; seen refers to the caller's variables, so the watcher must
  // not keep it beyond the call.
  if (watch_) watch_(seen);
}

FreeRead Deck::free(std::string_view what) { return FreeRead(*this, what); }

FreeRead::FreeRead(Deck& deck, std::string_view what) : deck_(deck), what_(what) {}

// Takes the next value and leaves pos_ just past it. Lines are fetched when a value is asked for,
// and what follows the last value is dropped because the next FreeRead starts on a new line.
FreeRead::Token FreeRead::next_token(std::string_view name) {
  for (;;) {
    if (!started_ || pos_ >= line_text_.size()) {
      // A read always starts on a new line; later lines continue it.
      if (!deck_.next_line(line_text_)) {
        throw InputError("input error: end of deck after line " + std::to_string(deck_.line_) +
                         begun() + ": expected " + std::string(name) + " (" + what_ + ")");
      }
      if (!started_) first_line_ = deck_.line_;
      started_ = true;
      pos_ = 0;
    }
    const std::string& s = line_text_;
    // A comma before the first value, or a second one after a value (on this line or the
    // next), stands for an empty value.
    while (pos_ < s.size() && is_separator(s[pos_])) {
      if (s[pos_] == ',') {
        // comma_ is true at the start and after a comma, false after a value: in "5,,7" the first
        // comma sets it and the second is refused.
        if (comma_) bad("a value", name, "an empty value between commas");
        comma_ = true;
      }
      ++pos_;
    }
    // Nothing but separators was left; comma_ keeps its state over the line change, so "5," may be
    // followed by "7" on the next line.
    if (pos_ >= s.size()) continue;
    comma_ = false;
    const std::size_t begin = pos_;
    if (s[pos_] == '\'' || s[pos_] == '"') {
      const char q = s[pos_++];
      std::string text;
      for (;;) {
        if (pos_ >= s.size()) bad("a closing quote", name, quoted_token(s.substr(begin)));
        if (s[pos_] == q) {
          // A doubled quote stands for one: 'it''s' gives it's. The text must close on the line
          // where it opened.
          if (pos_ + 1 < s.size() && s[pos_ + 1] == q) {
            text += q;
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        text += s[pos_++];
      }
      return Token{text, true};
    }
    while (pos_ < s.size() && !is_separator(s[pos_])) ++pos_;
    // Only a blank, tab or comma ends a bare token, so "3*1.5" reaches the number parsers whole
    // and is refused there.
    return Token{s.substr(begin, pos_ - begin), false};
  }
}

std::string FreeRead::begun() const {
  if (!started_ || first_line_ == deck_.line_) return "";
  return " (in the record that begins at line " + std::to_string(first_line_) + ")";
}

void FreeRead::bad(std::string_view expected, std::string_view name, std::string_view found) const {
  // A word where a number was expected: a record of another kind.
  const bool word =
      found.size() > 1 && found[0] == '"' && ((found[1] | 0x20) >= 'a' && (found[1] | 0x20) <= 'z');
  // A word found in place of a number makes count_note name the count even on the line where the
  // record was expected.
  deck_.fail(begun(), "expected " + std::string(expected) + " for " + std::string(name) + " (" +
                          what_ + "), found " + std::string(found) + deck_.count_note(word));
}

float FreeRead::real(std::string_view name) {
  const Token token = next_token(name);
  float v = 0.0f;
  if (token.quoted || !parse_real(token.text, v)) bad("a number", name, quoted_token(token.text));
  if (deck_.free_watch_) deck_.free_watch_(FreeValue{what_, name, v, deck_.line_});
  return v;
}

std::int32_t FreeRead::integer(std::string_view name) {
  const Token token = next_token(name);
  std::int32_t v = 0;
  if (token.quoted || !parse_integer(token.text, v))
    bad("an integer", name, quoted_token(token.text));
  if (deck_.free_watch_) {
    // The watcher gets a float, which may round integers beyond 2^24: 16777217 arrives as
    // 16777216, while the caller gets the exact value.
    deck_.free_watch_(FreeValue{what_, name, static_cast<float>(v), deck_.line_});
  }
  return v;
}

std::string FreeRead::text(std::string_view name, std::size_t length) {
  Token token = next_token(name);
  if (token.text.size() > length) {
    bad("a text of at most " + std::to_string(length) + " characters", name,
        quoted_token(token.text));
  }
  // The length was checked above, so this pads and never cuts.
  token.text.resize(length, ' ');
  return token.text;
}

void FreeRead::reals(std::string_view name, std::span<float> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Elements are named from 1 in messages, and the values may run over several lines.
    values[i] = real(std::string(name) + "(" + std::to_string(i + 1) + ")");
  }
}

std::string shown(float v) {
  // A NaN's sign means nothing (of two NaN operands the processor keeps the first, and the
  // compiler may order a sum's operands either way), so it is not shown.
  if (std::isnan(v)) return "nan";
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", static_cast<double>(v));
  return b;
}

bool parse_integer(std::string_view t, std::int32_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) return false;
    v = v * 10 + (t[i] - '0');
    // The bound lets 2147483648 through, as it is needed for the lowest negative value; the range
    // test after the loop refuses it without a minus sign. Stopping here also keeps v far from
    // overflow.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// Rewrites the token in the form strtof takes: "1.5D0" becomes "1.5e0" and "1.5-3" becomes
// "1.5e-3". value is left alone on failure.
bool parse_real(std::string_view t, float& value) {
  // mantissa: [sign] digits [. digits]; exponent: (E|D|Q) [sign] digits, or sign digits.
  std::string c;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) c += t[i++], ++digits;
  if (i < t.size() && t[i] == '.') {
    c += t[i++];
    while (i < t.size() && is_digit(t[i])) c += t[i++], ++digits;
  }
  // Digits on either side of the point will do: "5." and ".5" pass, a lone "." does not.
  if (digits == 0) return false;
  if (i < t.size()) {
    const char e = static_cast<char>(t[i] | 0x20);
    if (e == 'e' || e == 'd' || e == 'q')
      ++i;
    else if (t[i] != '+' && t[i] != '-')
      return false;
    c += 'e';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    std::size_t exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) c += t[i++], ++exp_digits;
    if (exp_digits == 0 || i != t.size()) return false;
  }
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(c.c_str(), &end);
  // Overflow comes back as infinity and is refused, so "1e39" fails.
  if (end != c.c_str() + c.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace hazbox

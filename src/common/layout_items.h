// Inside the layout machinery: the parsed items, and the walk over them that the writer and
// the reader share.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "format.h"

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

namespace layout_detail {

using Item = Layout::Item;
using Op = Item::Op;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The descriptor as written, for messages: "F10.2", "I2", "A".
std::string describe(const Item& it);

// A value or variable of the wrong kind for item it, the k-th (from 0) of the write or read: a
// programming fault. what: "value" or "variable"; given: "not a real", ...
[[noreturn]] void wrong_kind(const Layout& layout, const char* what, std::size_t k, const Item& it,
                             const char* given);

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

}  // namespace layout_detail
}  // namespace hazbox

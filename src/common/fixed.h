// Fixed-size arrays indexed from 1, stored column-major, with every index checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace hazbox {

// Throws IndexFault: "index out of range: box(56), declared 1..55".
[[noreturn]] void index_fault(const char* name, std::int32_t i, std::int32_t n);
[[noreturn]] void index_fault(const char* name, std::int32_t i, std::int32_t j, std::int32_t n,
                              std::int32_t m);

// A column of a Mat, or a whole Vec, seen as a 1-based checked table t(1..n) (the way the old
// routines received array arguments).
template <class T>
class Col {
 public:
  Col(const T* p, std::int32_t n, const char* name) : p_(p), n_(n), name_(name) {}
  const T& operator()(std::int32_t i) const {
    if (i < 1 || i > n_) index_fault(name_, i, n_);
    return p_[i - 1];
  }
  std::int32_t size() const { return n_; }

 private:
  const T* p_;
  std::int32_t n_;
  const char* name_;
};

// REAL x(N) or INTEGER x(N).
template <class T, std::int32_t N>
class Vec {
 public:
  explicit constexpr Vec(const char* name) : name_(name) {}
  T& operator()(std::int32_t i) { return a_[at(i)]; }
  const T& operator()(std::int32_t i) const { return a_[at(i)]; }
  static constexpr std::int32_t size() { return N; }
  const char* name() const { return name_; }
  void fill(T v) { a_.fill(v); }
  Col<T> col() const { return Col<T>(a_.data(), N, name_); }
  // Elements 1..n, for writing a list of values; n is checked like an index.
  std::span<const T> first(std::int32_t n) const {
    if (n < 0 || n > N) index_fault(name_, n, N);
    return std::span<const T>(a_.data(), static_cast<std::size_t>(n));
  }

 private:
  std::size_t at(std::int32_t i) const {
    if (i < 1 || i > N) index_fault(name_, i, N);
    return static_cast<std::size_t>(i - 1);
  }
  std::array<T, N> a_{};
  const char* name_;
};

// REAL x(N, M): element (i, j) at (i-1) + N*(j-1), first index fastest.
template <class T, std::int32_t N, std::int32_t M>
class Mat {
 public:
  explicit constexpr Mat(const char* name) : name_(name) {}
  T& operator()(std::int32_t i, std::int32_t j) { return a_[at(i, j)]; }
  const T& operator()(std::int32_t i, std::int32_t j) const { return a_[at(i, j)]; }
  static constexpr std::int32_t rows() { return N; }
  static constexpr std::int32_t cols() { return M; }
  void fill(T v) { a_.fill(v); }
  // Column j as a 1-based table of N entries.
  Col<T> col(std::int32_t j) const { return Col<T>(a_.data() + at(1, j), N, name_); }
  // Column j, elements 1..n.
  std::span<const T> column(std::int32_t j, std::int32_t n) const {
    if (n < 0 || n > N) index_fault(name_, n, j, N, M);
    return std::span<const T>(a_.data() + at(1, j), static_cast<std::size_t>(n));
  }

 private:
  std::size_t at(std::int32_t i, std::int32_t j) const {
    if (i < 1 || i > N || j < 1 || j > M) index_fault(name_, i, j, N, M);
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(N) * (j - 1);
  }
  std::array<T, static_cast<std::size_t>(N) * M> a_{};
  const char* name_;
};

}  // namespace hazbox

// A small JSON reader for the case files and manifests: enough to pick values out of
// nested objects and arrays by key and index, with an error that names the missing key.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace hazbox {

class Json {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  // Parses a whole document; throws std::runtime_error naming the offset of a fault.
  static Json parse(const std::string& text);

  Kind kind() const { return kind_; }
  // Member of an object, element of an array; throw std::runtime_error when absent.
  const Json& operator[](const std::string& key) const;
  const Json& operator[](std::size_t index) const;
  std::size_t size() const;
  double number() const;
  bool boolean() const;
  const std::string& text() const;
  // All elements of an array of numbers.
  std::vector<double> numbers() const;

 private:
  friend class JsonParser;
  Kind kind_ = Kind::kNull;
  double number_ = 0.0;
  bool boolean_ = false;
  std::string text_;
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
};

}  // namespace hazbox

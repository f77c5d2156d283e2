// The netCDF classic file: a header of dimensions, attributes and variables, then each
// variable's values, big-endian, every item padded to four bytes. Written whole from a
// description held in memory; the 64-bit offset form is used only when the file is too large
// for 32-bit offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hazbox::netcdf {

enum class Type : std::int32_t { char_ = 2, int_ = 4, float_ = 5, double_ = 6 };

// The values of an attribute or a variable: text for char, or numbers of one type.
struct Values {
  Type type = Type::char_;
  std::string text;
  std::vector<std::int32_t> ints;
  std::vector<float> floats;
  std::vector<double> doubles;

  std::size_t count() const;
};
Values text(std::string s);
Values ints(std::vector<std::int32_t> v);
Values floats(std::vector<float> v);
Values doubles(std::vector<double> v);

struct Attribute {
  std::string name;
  Values values;
};

struct Dimension {
  std::string name;
  std::uint32_t length = 0;  // above 0: a length of 0 would make it the record dimension
};

struct Variable {
  std::string name;
  std::vector<std::size_t> dims;  // indices into Dataset::dims, slowest varying first
  std::vector<Attribute> atts;
  Values values;  // as many as the product of the dimensions' lengths, in C order
};

struct Dataset {
  std::vector<Dimension> dims;
  std::vector<Attribute> atts;
  std::vector<Variable> vars;
};

// The file's bytes. std::invalid_argument for a name the format does not allow, a dimension
// of length 0, or a variable whose values do not fill its dimensions.
std::string encode(const Dataset& ds);

}  // namespace hazbox::netcdf

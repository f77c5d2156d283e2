#include "netcdf_classic.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace hazbox::netcdf {
namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (const int c : b) s += static_cast<char>(c);
  return s;
}

// One dimension, a global text attribute, a 1-D float variable with a double attribute and a
// scalar int: the header laid out field by field, then the values, big-endian.
TEST(NetcdfClassic, LayoutOfASmallFile) {
  Dataset ds;
  ds.dims = {{"x", 2}};
  ds.atts = {{"title", text("ab")}};
  ds.vars = {{"v", {0}, {{"scale", doubles({1.5})}}, floats({1.0f, -2.0f})},
             {"s", {}, {}, ints({7})}};
  const std::string want =
      "CDF" + bytes({1, 0, 0, 0, 0}) +                                 // magic, no records
      bytes({0, 0, 0, 10, 0, 0, 0, 1}) +                               // one dimension
      bytes({0, 0, 0, 1}) + "x" + bytes({0, 0, 0, 0, 0, 0, 2}) +       // "x", padded; length 2
      bytes({0, 0, 0, 12, 0, 0, 0, 1}) +                               // one global attribute
      bytes({0, 0, 0, 5}) + "title" + bytes({0, 0, 0}) +               // its name, padded
      bytes({0, 0, 0, 2, 0, 0, 0, 2}) + "ab" + bytes({0, 0}) +         // char x 2, padded
      bytes({0, 0, 0, 11, 0, 0, 0, 2}) +                               // two variables
      bytes({0, 0, 0, 1}) + "v" + bytes({0, 0, 0}) +                   // "v"
      bytes({0, 0, 0, 1, 0, 0, 0, 0}) +                                // one dimension: id 0
      bytes({0, 0, 0, 12, 0, 0, 0, 1}) +                               // one attribute
      bytes({0, 0, 0, 5}) + "scale" + bytes({0, 0, 0}) +               // "scale"
      bytes({0, 0, 0, 6, 0, 0, 0, 1}) +                                // double x 1
      bytes({0x3F, 0xF8, 0, 0, 0, 0, 0, 0}) +                          // 1.5
      bytes({0, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0, 164}) +                  // float, 8 bytes, at 164
      bytes({0, 0, 0, 1}) + "s" + bytes({0, 0, 0}) +                   // "s"
      bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +                    // no dimensions, none
      bytes({0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 172}) +                  // int, 4 bytes, at 172
      bytes({0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0}) + bytes({0, 0, 0, 7});  // 1, -2; 7
  const std::string got = encode(ds);
  ASSERT_EQ(164u, want.size() - 12);  // the header, counted by hand
  EXPECT_EQ(want, got);
}

TEST(NetcdfClassic, WhatTheFormatCannotHoldIsRefused) {
  struct Case {
    const char* what;
    Dataset ds;
  };
  const Case cases[] = {
      {"a name that starts with a digit", {{{"1x", 1}}, {}, {}}},
      {"a name with a blank", {{}, {{"a b", text("x")}}, {}}},
      {"a dimension of length 0 (the record dimension)", {{{"x", 0}}, {}, {}}},
      {"too few values", {{{"x", 3}}, {}, {{"v", {0}, {}, floats({1, 2})}}}},
      {"an unknown dimension", {{}, {}, {{"v", {0}, {}, floats({1})}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(encode(c.ds), std::invalid_argument);
  }
}

}  // namespace
}  // namespace hazbox::netcdf

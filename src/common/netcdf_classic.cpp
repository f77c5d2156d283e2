/*
 * Encodes a Dataset held in memory into the bytes of one netCDF classic file. encode() first has
 * check() refuse bad names, zero lengths and value counts that do not match, then builds the
 * header once to learn its size, lays the variables out behind it, and builds the header again
 * with the real offsets. Bytes does the appending for both header and data, and the data must
 * follow in the order and with the padding that the offsets assumed.
 */
#include "netcdf_classic.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace hazbox::netcdf {

namespace {

constexpr std::uint32_t kDimensionTag = 0x0A, kVariableTag = 0x0B, kAttributeTag = 0x0C;

std::size_t type_size(Type t) {
  switch (t) {
    case Type::char_:
      return 1;
    case Type::int_:
    case Type::float_:
      return 4;
    case Type::double_:
      return 8;
  }
  return 0;
}

// Rounds up to a multiple of four: 5 gives 8, 8 stays 8, 0 stays 0.
std::size_t padded(std::size_t n) { return (n + 3) / 4 * 4; }

// Appends big-endian items to a string it does not own. Padding is measured from the string's
// whole length, which works because every item starts at a multiple of four; the four bytes of
// magic and version keep that true from the start.
class Bytes {
 public:
  explicit Bytes(std::string& out) : out_(out) {}
  void u32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out_ += static_cast<char>((v >> shift) & 0xFF);
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v >> 32));
    u32(static_cast<std::uint32_t>(v));
  }
  void pad() { out_.append(padded(out_.size()) - out_.size(), '\0'); }
  void name(const std::string& s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
    pad();
  }
  void values(const Values& v) {
    switch (v.type) {
      case Type::char_:
        out_ += v.text;
        break;
      case Type::int_:
        for (const std::int32_t i : v.ints) u32(static_cast<std::uint32_t>(i));
        break;
      case Type::float_:
        for (const float f : v.floats) u32(std::bit_cast<std::uint32_t>(f));
        break;
      case Type::double_:
        for (const double d : v.doubles) u64(std::bit_cast<std::uint64_t>(d));
        break;
    }
    pad();
  }
  void attributes(const std::vector<Attribute>& atts) {
    if (atts.empty()) return absent();
    u32(kAttributeTag);
    u32(static_cast<std::uint32_t>(atts.size()));
    for (const Attribute& a : atts) {
      name(a.name);
      u32(static_cast<std::uint32_t>(a.values.type));
      // The number of values, not of bytes or padding: a five-character text records 5 and
      // occupies 8.
      u32(static_cast<std::uint32_t>(a.values.count()));
      values(a.values);
    }
  }
  void absent() {
    u32(0);
    u32(0);
  }

 private:
  std::string& out_;
};

// Names as the format's own library accepts them: a letter or underscore first, then
// letters, digits and _.@+-, no more than 256 bytes.
void check_name(const std::string& s) {
  const auto alpha = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  bool ok = !s.empty() && s.size() <= 256 && alpha(s[0]);
  for (const char c : s) {
    ok = ok && (alpha(c) || (c >= '0' && c <= '9') || std::strchr(".@+-", c) != nullptr);
  }
  if (!ok) throw std::invalid_argument("netCDF name not allowed: '" + s + "'");
}

void check(const Dataset& ds) {
  for (const Dimension& d : ds.dims) {
    check_name(d.name);
    if (d.length == 0) throw std::invalid_argument("netCDF dimension of length 0: " + d.name);
  }
  for (const Attribute& a : ds.atts) check_name(a.name);
  for (const Variable& v : ds.vars) {
    check_name(v.name);
    for (const Attribute& a : v.atts) check_name(a.name);
    // Starts at 1 so that a variable without dimensions needs exactly one value; lengths 2 and 3
    // need 6.
    std::size_t n = 1;
    for (const std::size_t d : v.dims) {
      if (d >= ds.dims.size()) throw std::invalid_argument("netCDF variable " + v.name);
      n *= ds.dims[d].length;
    }
    // Text is accepted in attributes only.
    if (v.values.type == Type::char_ || n != v.values.count()) {
      throw std::invalid_argument("netCDF variable " + v.name + " holds " +
                                  std::to_string(v.values.count()) + " values of " +
                                  std::to_string(n));
    }
  }
}

// The header, with each variable's data starting at the offsets `begin`.
std::string header(const Dataset& ds, bool wide, const std::vector<std::uint64_t>& begin) {
  std::string out;
  Bytes b(out);
  out += "CDF";
  out += wide ? '\x02' : '\x01';
  b.u32(0);  // no record dimension, no records
  if (ds.dims.empty()) {
    b.absent();
  } else {
    b.u32(kDimensionTag);
    b.u32(static_cast<std::uint32_t>(ds.dims.size()));
    for (const Dimension& d : ds.dims) {
      b.name(d.name);
      b.u32(d.length);
    }
  }
  b.attributes(ds.atts);
  if (ds.vars.empty()) {
    b.absent();
    return out;
  }
  b.u32(kVariableTag);
  b.u32(static_cast<std::uint32_t>(ds.vars.size()));
  for (std::size_t i = 0; i < ds.vars.size(); ++i) {
    const Variable& v = ds.vars[i];
    b.name(v.name);
    b.u32(static_cast<std::uint32_t>(v.dims.size()));
    for (const std::size_t d : v.dims) b.u32(static_cast<std::uint32_t>(d));
    b.attributes(v.atts);
    b.u32(static_cast<std::uint32_t>(v.values.type));
    // A variable too large for the 32-bit size field gives its maximum, as the format says.
    const std::uint64_t vsize = padded(v.values.count() * type_size(v.values.type));
    b.u32(vsize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(vsize));
    if (wide) {
      b.u64(begin[i]);
    } else {
      // encode() keeps this form only when the last offset fits a signed 32-bit integer, so the
      // cast loses nothing in the final header.
      b.u32(static_cast<std::uint32_t>(begin[i]));
    }
  }
  return out;
}

}  // namespace

std::size_t Values::count() const {
  switch (type) {
    case Type::char_:
      return text.size();
    case Type::int_:
      return ints.size();
    case Type::float_:
      return floats.size();
    case Type::double_:
      return doubles.size();
  }
  return 0;
}

// Each of these builders sets the type together with its matching member, because count() and the
// writer read only the member the type selects.
Values text(std::string s) {
  Values v;
  v.type = Type::char_;
  v.text = std::move(s);
  return v;
}
Values ints(std::vector<std::int32_t> i) {
  Values v;
  v.type = Type::int_;
  v.ints = std::move(i);
  return v;
}
Values floats(std::vector<float> f) {
  Values v;
  v.type = Type::float_;
  v.floats = std::move(f);
  return v;
}
Values doubles(std::vector<double> d) {
  Values v;
  v.type = Type::double_;
  v.doubles = std::move(d);
  return v;
}

std::string encode(const Dataset& ds) {
  check(ds);
  // The offsets depend on the header's size, which depends only on the offsets' width.
  std::vector<std::uint64_t> begin(ds.vars.size(), 0);
  bool wide = false;
  // Runs at most twice. With an 80-byte header and three ints in the first variable, the first two
  // begin at 80 and 92. Switching to wide adds four bytes per variable to the header, so all
  // offsets are worked out again.
  for (;;) {
    std::uint64_t at = header(ds, wide, begin).size();
    for (std::size_t i = 0; i < ds.vars.size(); ++i) {
      begin[i] = at;
      at += padded(ds.vars[i].values.count() * type_size(ds.vars[i].values.type));
    }
    // Offsets never decrease, so the last is the largest. Only starts are tested: the last
    // variable's data may run past the limit.
    const bool fits = ds.vars.empty() || begin.back() <= std::numeric_limits<std::int32_t>::max();
    if (fits || wide) break;
    wide = true;
  }
  std::string out = header(ds, wide, begin);
  Bytes b(out);
  // values() pads each variable as the loop above did, so each lands at its begin[i].
  for (const Variable& v : ds.vars) b.values(v.values);
  return out;
}

}  // namespace hazbox::netcdf

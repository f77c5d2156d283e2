/*
 * Recovers the data embedded in an exported HTML page. page_data cuts out the JSON between the
 * script tags and parses it, giving JSON null when the opening tag is absent. An array object from
 * that result then goes to page_array, which decodes its base64 text and inflates the bytes when
 * "z" is 1.
 */
#include "page.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

namespace hazbox::testkit {

namespace {

std::string base64_bytes(const std::string& text) {
  static const std::string kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    const std::size_t v = kDigits.find(c);
    if (v == std::string::npos) continue;  // the padding
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      // At most 7 bits stay pending; spent ones drop off the top of the unsigned accumulator.
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

std::string gunzip(const std::string& in) {
  z_stream z{};
  // Adding 16 to the window size of 15 makes zlib expect a gzip wrapper.
  inflateInit2(&z, 15 + 16);
  std::string out;
  char block[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(block);
    z.avail_out = sizeof block;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(block, sizeof block - z.avail_out);
  }
  EXPECT_EQ(Z_STREAM_END, status);
  inflateEnd(&z);
  return out;
}

}  // namespace

Json page_data(const std::string& html) {
  const std::string open = "<script id=\"hazbox-data\" type=\"application/json\">";
  const std::size_t at = html.find(open);
  if (at == std::string::npos) return Json::parse("null");
  const std::size_t from = at + open.size();
  return Json::parse(html.substr(from, html.find("</script>", from) - from));
}

std::string page_array(const Json& a) {
  const std::string b = base64_bytes(a["b"].text());
  return a["z"].number() == 1 ? gunzip(b) : b;
}

}  // namespace hazbox::testkit

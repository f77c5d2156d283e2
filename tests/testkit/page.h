// What report.html carries, read back for the tests.
#pragma once

#include <string>

#include "json.h"

namespace hazbox::testkit {

// The page's data block, parsed.
Json page_data(const std::string& html);
// The bytes of one of its arrays ({"t", "z", "n", "b"}): base64 undone, and gunzipped.
std::string page_array(const Json& a);

}  // namespace hazbox::testkit

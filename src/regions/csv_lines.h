// Lines and fields of the export files, as the merge reads them.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace hazbox::regions {

// The lines of `text` as getline splits them (no empty last line after a final line end),
// pointing into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text);

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

// Where each field of a CSV line starts and ends (a quoted field may hold commas), in `out`
// (kept from line to line, so that its room is reused).
void fields(std::string_view line, Spans& out);

}  // namespace hazbox::regions

// What the comparison takes from a run's report.html.
#pragma once

#include <string>
#include <string_view>

namespace hazbox::compare {

// The page's data block (a JSON object), or empty when the page has none that is safe to
// carry into another page: one that parses and holds no '<' (the writer escapes every one).
std::string page_data(std::string_view html);
// The text of the page's run times ("cpu 0.12 s, wall 0.05 s"), or empty.
std::string page_run_times(std::string_view html);

}  // namespace hazbox::compare

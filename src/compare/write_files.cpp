// The comparison's files, each written whole or not at all.
#include <filesystem>

#include "compare.h"
#include "new_file.h"
#include "stop.h"

namespace hazbox::compare {

std::string write_files(const std::string& out_dir, const Export& a, const Export& b,
                        const Tolerance& t) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A folder that already exists is not an error here.
  fs::create_directories(out_dir, ec);
  if (ec) throw CompareError(out_dir + ": cannot make the folder: " + ec.message());
  try {
    // Both files are written in full before the first commit, so an exception while writing either
    // one leaves before anything is committed.
    NewFile csv((fs::path(out_dir) / "compare.csv").string(), "compare file");
    write_compare_csv(csv.out(), a, b, t);
    NewFile page((fs::path(out_dir) / "compare.html").string(), "compare page");
    const bool paged = write_compare_page(page.out(), a, b, t);
    csv.commit();
    if (!paged) {
      fs::remove(fs::path(out_dir) / "compare.html", ec);  // not one of an earlier comparison
      return "compare.html not written: A or B holds no report.html of hazbox";
    }
    page.commit();
  } catch (const FileError& e) {
    // Callers meet one exception type, whether the folder or a file failed.
    throw CompareError(e.what());
  }
  // An empty text means both files were written; otherwise it tells why the page was left out.
  return {};
}

}  // namespace hazbox::compare

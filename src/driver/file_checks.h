// Checks of the four files before the run opens any of them, and the process settings that
// turn a closed pipe or a size limit into a write error.
#pragma once

#include "driver.h"
#include "export.h"
#include "report.h"

namespace hazbox {

// FileError naming both roles and the paths when two of the four names, a name and aux file
// 03's temporary file, or (with `exports`) a name and an export file or its temporary file,
// are one file, or will be one: each name is followed through its links, dangling ones too,
// and compared by the device and inode of the file, or of its folder and the name in it.
// Also a FileError when an existing aux file 03 is not a regular file.
void check_distinct(const Files& files, const ExportOptions* exports = nullptr);

// A write to a closed pipe or past the file-size limit fails with EPIPE or EFBIG, to be
// reported as a file error, instead of killing the run by a signal.
void ignore_write_signals();

// FileError when standard output could not be written (a pipe whose reader has gone).
void check_stdout();

// The normal end, in the order that keeps aux file 03 whole and the run's ending single: the
// new aux file 03 is written to its temporary file, aux file 02 and the report are closed and
// checked, and only then is the temporary file renamed over aux file 03. Any write or close
// error is a FileError with aux file 03 as it was.
void finish_run(const Files& files, const Grid& grid, const Bins& bins, ReportFile& rep,
                RecordWriter& aux02);

}  // namespace hazbox

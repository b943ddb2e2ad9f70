#pragma once

#include "cli/command_line.h"

namespace orvex::cli {

// Refuses a report (--report) that would take the place of what it describes: a picture
// or list named on the command line, under any of its names (the same device and inode,
// so a link or another spelling is found too), any existing picture (recognised by its
// content), or a folder. Throws UsageError naming the report and the file it would
// replace. A report that does not exist yet, or on standard output, passes.
void RequireReportTarget(const CommandLine& command);

}  // namespace orvex::cli

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "engine/batch_run.h"
#include "engine/image_job.h"

namespace orvex::cli {

// What the report says of one job.
struct ReportEntry {
  std::int64_t position = -1;  // in the whole list; -1 when the name had none
  ImageJob job;
  JobOutcome outcome;
  std::optional<Shard> shard;
};

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 (file names are
// bytes) are written as the lone surrogates U+DC80..U+DCFF, the convention by which a
// reader gets the name's bytes back (Python: os.fsencode).
std::string JsonString(std::string_view text);

// The report's line for a job, without its line break: one JSON object with the source,
// the result, every parameter, the engine, the seconds, the peak memory, the status and
// the error text.
std::string ReportLine(const ReportEntry& entry);

// The JSON lines report of a run, written as each job ends: each line goes out whole in
// one write, so that a run killed at any moment leaves a report of the jobs it finished.
class JobReportFile {
 public:
  // "-" is standard output; any other name is created (its folder too), or replaced by
  // a new file at once, never emptied in place (RequireReportTarget refuses a name that
  // is one of the run's pictures or lists). Throws orvex::Error naming the file and the
  // system's reason.
  explicit JobReportFile(const std::string& path);
  ~JobReportFile();
  JobReportFile(const JobReportFile&) = delete;
  JobReportFile& operator=(const JobReportFile&) = delete;

  // Throws orvex::Error when the line cannot be written.
  void Write(const ReportEntry& entry);

 private:
  std::string path_;
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace orvex::cli

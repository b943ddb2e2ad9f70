#pragma once

#include <optional>
#include <string>

namespace orvex {

// What a folder of results keeps of the source each result was made from: a small hidden
// file beside the result, ".<its name>.source", holding the source's absolute path. A run
// that finds a result in place can then tell its own from that of another photo of the
// same name (IMG_0001.jpg from two cameras' folders into one output folder), whatever the
// result's format, bitmaps included, and a copy of the folder keeps it. The record is
// written whole under a temporary name and linked to its own name, which fails when the
// name exists: of two processes claiming one result at the same moment, only one can.

// The path of the record of the file saved at `result_path`.
std::string SourceRecordPath(const std::string& result_path);

// The source recorded for the file at `result_path`; nothing when there is no record
// (no result yet, or one saved by a version that kept none).
std::optional<std::string> RecordedSource(const std::string& result_path);

// Whether `recorded` (RecordedSource) names the picture at `source`: the same absolute
// path, or, where both exist, the same file under another name.
bool IsSameSource(const std::string& recorded, const std::string& source);

// One job's claim on the name of what it saves. A record the claim wrote is removed when
// the claim goes without Keep(): a job that fails or is stopped leaves the name free.
class ResultClaim {
 public:
  ResultClaim() = default;
  ~ResultClaim();
  ResultClaim(const ResultClaim&) = delete;
  ResultClaim& operator=(const ResultClaim&) = delete;

  // Records `source` as the source of `result_path` unless a record of it is there. When
  // another source's record is there, or comes first, writes nothing and returns that
  // source. Throws orvex::Error naming the result when the record cannot be written.
  std::optional<std::string> Take(const std::string& result_path, const std::string& source);

  // The result is saved: its record stays.
  void Keep() { written_.clear(); }

 private:
  std::string written_;  // the record this claim wrote, removed unless kept
};

}  // namespace orvex

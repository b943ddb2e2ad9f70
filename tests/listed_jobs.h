#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/batch_run.h"
#include "engine/image_job.h"
#include "engine/job_source.h"

namespace orvex::testing {

// A job of `file` with the settings a user meets first: Slope 5, WP+GW, Alfa 0.01.
inline ImageJob DefaultJob(const std::filesystem::path& file, ResultFormat format = ResultFormat::Same()) {
  ImageJob job;
  job.FileName = file.string();
  job.Shape = Shape::Slope;
  job.InverseSlope = InverseSlopeFromSlope(5);
  job.Scaling = Scaling::WPGW;
  job.Alfa = 0.01f;
  job.ResultFormat = format;
  return job;
}

// The bytes this process has read from files so far (the kernel's count of every read).
inline std::uint64_t BytesRead() {
  std::ifstream in("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (in >> key >> value)
    if (key == "rchar:") return value;
  throw std::runtime_error("no rchar in /proc/self/io");
}

// The items of a list, one after another, as a run's source: one the run may look ahead
// in (as the command line's names, folders and lists in files are) or not (as the
// window's table), so that one list runs overlapped and one job at a time.
class ListedJobs final : public JobSource {
 public:
  ListedJobs(std::vector<SourcedJob> items, bool look_ahead) : items_(std::move(items)), look_ahead_(look_ahead) {}
  std::optional<SourcedJob> Next() override {
    if (next_ == items_.size()) return std::nullopt;
    return items_[next_++];
  }
  bool CanLookAhead() const override { return look_ahead_; }

 private:
  std::vector<SourcedJob> items_;
  bool look_ahead_;
  std::size_t next_ = 0;
};

// Every event of a run as one line, in the order the observer is told them, so that two
// runs compare event for event: the clock's readings masked, and the folder the run
// saves in named <out> whichever it is.
class EventLines final : public RunObserver {
 public:
  explicit EventLines(std::string folder = {}) : folder_(std::move(folder)) {}

  void LogMessage(std::string_view line) override { Add("log " + Masked(std::string(line))); }
  void ProgressChanged(int finished, int total) override {
    Add("progress " + std::to_string(finished) + " of " + std::to_string(total));
  }
  void ImageStarted(int index, const std::string& source_path) override {
    Add("started " + std::to_string(index) + " " + source_path);
  }
  void ImageProgress(int index, int percent) override {
    Add("image " + std::to_string(index) + " at " + std::to_string(percent) + "%");
  }
  void ImageSaved(const SavedImage& image) override {
    Add("saved " + std::to_string(image.index) + " " + image.source_path + " as " + Masked(image.result_path));
  }
  void ImageFinished(int index, std::chrono::seconds) override { Add("finished " + std::to_string(index)); }
  void JobEnded(const SourcedJob& item, const JobOutcome& outcome) override {
    static const char* const kStatus[] = {"saved", "skipped", "failed", "cancelled"};
    Add("ended " + item.job.FileName + ": " + kStatus[static_cast<int>(outcome.status)] + " " +
        Masked(outcome.result_path) + " " + Masked(outcome.message));
  }

  std::vector<std::string> lines;
  // Called with each line as it is added: a test acts at a chosen one.
  std::function<void(const std::string&)> on_line;

 private:
  std::string Masked(std::string text) const {
    for (const char* clock : {"Started at ", "Finished at ", "Computation time: "})
      if (text.starts_with(clock)) return std::string(clock) + "<time>";
    if (folder_.empty()) return text;
    for (std::size_t at = text.find(folder_); at != std::string::npos; at = text.find(folder_, at))
      text.replace(at, folder_.size(), "<out>");
    return text;
  }
  void Add(std::string line) {
    lines.push_back(std::move(line));
    if (on_line) on_line(lines.back());
  }

  std::string folder_;
};

}  // namespace orvex::testing

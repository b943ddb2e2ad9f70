#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>

#include "cli/run_display.h"

namespace orvex::cli {

// "about 2 min left": whole seconds below a minute, minutes below an hour, then hours
// and minutes.
std::string TimeLeftText(std::chrono::seconds left);

// For a terminal: one line, rewritten in place, says which image of how many is being
// processed, how far it has got and how long the rest will take; the log is not shown.
// Failures are written above the line, which then goes on below them.
class ProgressLineDisplay final : public RunDisplay {
 public:
  // `width`: the terminal's columns, which the line never fills (a full line would wrap).
  ProgressLineDisplay(std::ostream& terminal, std::ostream& errors, const Clock& clock, int width);

  void LogMessage(std::string_view) override {}
  // `total` below 0: the number of images is not known (a list read as it is processed).
  void ProgressChanged(int finished, int total) override;
  void ImageStarted(int index, const std::string& source_path) override;
  void ImageProgress(int index, int percent) override;
  void ImageFinished(int index, std::chrono::seconds computation_time) override;
  void ShowFailure(const std::string& message) override;
  void ShowEnd(const std::string& lines) override;
  void ShowStop() override { Clear(); }

  // The line as it would be drawn now, without the terminal's control characters.
  std::string Line() const;

 private:
  void Draw();
  void Clear();
  std::optional<std::chrono::seconds> TimeLeft() const;

  std::ostream& terminal_;
  std::ostream& errors_;
  const Clock& clock_;
  int width_;
  int finished_ = 0;
  int total_ = -1;
  int saved_ = 0;
  std::chrono::steady_clock::duration saved_time_{};  // spent on the images saved so far
  std::string source_;
  int percent_ = 0;
  std::optional<std::chrono::steady_clock::time_point> image_start_;
  bool drawn_ = false;
};

}  // namespace orvex::cli

/*
 * Keeps one terminal line up to date with the run. Events from the observer change the counters,
 * the source name and the start time, and most of them redraw at once; Line builds the text from
 * that state, with TimeLeft giving the estimate. drawn_ records whether a line stands on the
 * terminal, so that Clear erases only what Draw wrote.
 */
#include "cli/progress_line_display.h"

#include <algorithm>
#include <ostream>

#include "cli/terminal_text.h"

namespace orvex::cli {
namespace {

// Erases from the cursor to the end of the line.
constexpr const char* kClearToEndOfLine = "\x1b[K";

}  // namespace

// Minutes are rounded to the nearest before hours are split off: 90 s gives 2 min, and 3570 s
// gives 60 minutes, shown as "1 h 0 min". Anything under a second shows as 1 s.
std::string TimeLeftText(std::chrono::seconds left) {
  const long long seconds = std::max<long long>(left.count(), 1);
  if (seconds < 60) return "about " + std::to_string(seconds) + " s left";
  const long long minutes = (seconds + 30) / 60;
  if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
  return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}

// At least 20 columns are assumed, which also keeps width_ - 1 positive for the casts in Line.
ProgressLineDisplay::ProgressLineDisplay(std::ostream& terminal, std::ostream& errors, const Clock& clock, int width)
    : terminal_(terminal), errors_(errors), clock_(clock), width_(std::max(width, 20)) {}

void ProgressLineDisplay::ProgressChanged(int finished, int total) {
  finished_ = finished;
  total_ = total;
  Draw();
}

void ProgressLineDisplay::ImageStarted(int, const std::string& source_path) {
  source_ = TerminalText(source_path);
  percent_ = 0;
  image_start_ = clock_.Now().steady;
  Draw();
}

void ProgressLineDisplay::ImageProgress(int, int percent) {
  percent_ = percent;
  Draw();
}

void ProgressLineDisplay::ImageFinished(int, std::chrono::seconds) {
  if (image_start_) saved_time_ += clock_.Now().steady - *image_start_;
  ++saved_;
  image_start_.reset();
}

// With 3 images saved in 30 s, a total of 10, 3 finished, and the current one at 50% after 6 s,
// the rest of this image takes 6 s and the 6 after it 10 s each: 66 s. No estimate is given until
// an image was saved or the current one has reached 5%.
std::optional<std::chrono::seconds> ProgressLineDisplay::TimeLeft() const {
  using Seconds = std::chrono::duration<double>;
  const Seconds elapsed = image_start_ ? Seconds(clock_.Now().steady - *image_start_) : Seconds(0);
  // The current image's pace once it has shown some; the images saved so far for the rest.
  const bool pace_known = image_start_ && percent_ >= 5;
  std::optional<Seconds> per_image;
  if (saved_ > 0) per_image = Seconds(saved_time_) / static_cast<double>(saved_);
  else if (pace_known) per_image = elapsed * 100.0 / percent_;
  if (!per_image || (total_ < 0 && !pace_known)) return std::nullopt;

  Seconds left = pace_known ? elapsed * (100.0 - percent_) / percent_
                            : std::max(*per_image - elapsed, Seconds(0));
  // The 1 taken off is the current image, which is already in left; the maximum keeps the last
  // image from giving a negative number.
  if (total_ >= 0) left += *per_image * std::max(total_ - finished_ - 1, 0);
  return std::chrono::duration_cast<std::chrono::seconds>(left + Seconds(0.5));
}

std::string ProgressLineDisplay::Line() const {
  std::string line = "Image " + std::to_string(std::min(finished_ + 1, total_ < 0 ? finished_ + 1 : total_));
  if (total_ >= 0) line += " of " + std::to_string(total_);
  line += " (" + std::to_string(percent_) + "%)";
  if (const std::optional<std::chrono::seconds> left = TimeLeft()) line += ", " + TimeLeftText(*left);
  if (!source_.empty()) {
    line += ": ";
    // The name's end tells the file; its start is cut when the line would not fit.
    const std::size_t room = static_cast<std::size_t>(width_ - 1) > line.size()
                                 ? static_cast<std::size_t>(width_ - 1) - line.size()
                                 : 0;
    if (source_.size() <= room) line += source_;
    else if (room > 3) {
      // Three places go to the dots. The loop then steps over UTF-8 continuation bytes, so that
      // the shown part does not begin in the middle of a character.
      std::size_t start = source_.size() - (room - 3);
      while (start < source_.size() && (static_cast<unsigned char>(source_[start]) & 0xC0) == 0x80) ++start;
      line += "..." + source_.substr(start);
    }
  }
  // Cuts the case where the counters and the time alone are wider than the terminal.
  return line.substr(0, static_cast<std::size_t>(width_ - 1));
}

void ProgressLineDisplay::Draw() {
  terminal_ << '\r' << Line() << kClearToEndOfLine << std::flush;
  drawn_ = true;
}

void ProgressLineDisplay::Clear() {
  if (drawn_) terminal_ << '\r' << kClearToEndOfLine << std::flush;
  drawn_ = false;
}

void ProgressLineDisplay::ShowFailure(const std::string& message) {
  // The message takes the place of the line, and the line is drawn again beneath it.
  Clear();
  errors_ << "orvex-cli: " << TerminalText(message) << std::endl;
  Draw();
}

void ProgressLineDisplay::ShowEnd(const std::string& lines) {
  Clear();
  terminal_ << TerminalLines(lines) << std::endl;
}

}  // namespace orvex::cli

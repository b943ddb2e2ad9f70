#include "cli/progress_line_display.h"

#include <sstream>

#include <gtest/gtest.h>

namespace orvex::cli {
namespace {

using std::chrono::seconds;

class ManualClock final : public Clock {
 public:
  Reading Now() const override { return {std::chrono::system_clock::time_point{} + now_, std::chrono::steady_clock::time_point{} + now_}; }
  void Advance(seconds step) { now_ += step; }

 private:
  seconds now_{0};
};

TEST(ProgressLine, TimeLeftInWordsAUserReadsAtAGlance) {
  EXPECT_EQ(TimeLeftText(seconds(0)), "about 1 s left");
  EXPECT_EQ(TimeLeftText(seconds(59)), "about 59 s left");
  EXPECT_EQ(TimeLeftText(seconds(89)), "about 1 min left");
  EXPECT_EQ(TimeLeftText(seconds(90)), "about 2 min left");
  EXPECT_EQ(TimeLeftText(seconds(3 * 3600 + 25 * 60)), "about 3 h 25 min left");
}

// Which image of how many, how far, and the time left from the pace so far: the current
// image's own pace, and the images saved before it for those still to come.
TEST(ProgressLine, SaysWhichImageHowFarAndTheTimeLeft) {
  ManualClock clock;
  std::ostringstream terminal, errors;
  ProgressLineDisplay display(terminal, errors, clock, 200);
  display.ProgressChanged(0, 3);
  display.ImageStarted(0, "/photos/a.jpg");
  EXPECT_EQ(display.Line(), "Image 1 of 3 (0%): /photos/a.jpg");
  clock.Advance(seconds(10));
  display.ImageProgress(0, 50);  // 10 s for half: 10 s more, then 2 x 20 s
  EXPECT_EQ(display.Line(), "Image 1 of 3 (50%), about 50 s left: /photos/a.jpg");
  clock.Advance(seconds(10));
  display.ImageFinished(0, seconds(20));
  display.ProgressChanged(1, 3);
  display.ImageStarted(1, "/photos/b.jpg");
  EXPECT_EQ(display.Line(), "Image 2 of 3 (0%), about 40 s left: /photos/b.jpg");

  // A list read as it is processed: no count, and the current image's rest only.
  ProgressLineDisplay streaming(terminal, errors, clock, 200);
  streaming.ProgressChanged(6, -1);
  streaming.ImageStarted(6, "c.jpg");
  clock.Advance(seconds(30));
  streaming.ImageProgress(6, 75);
  EXPECT_EQ(streaming.Line(), "Image 7 (75%), about 10 s left: c.jpg");
}

TEST(ProgressLine, StaysOneLineAndFailuresGoAboveIt) {
  ManualClock clock;
  std::ostringstream terminal, errors;
  ProgressLineDisplay display(terminal, errors, clock, 40);
  display.ProgressChanged(0, 12);
  display.ImageStarted(0, "/archive/1998/summer/\xc3\xa9t\xc3\xa9-at-the-lake.jpg");
  const std::string line = display.Line();
  EXPECT_LT(line.size(), 40u);
  EXPECT_EQ(line.rfind("Image 1 of 12 (0%): ...", 0), 0u) << line;
  EXPECT_TRUE(line.ends_with("-at-the-lake.jpg")) << line;
  EXPECT_EQ(terminal.str().find('\n'), std::string::npos);
  EXPECT_NE(terminal.str().find("\r" + line + "\x1b[K"), std::string::npos);

  display.ShowFailure("Cannot load \"b.jpg\": the file does not exist");
  EXPECT_EQ(errors.str(), "orvex-cli: Cannot load \"b.jpg\": the file does not exist\n");
  display.ShowEnd("Done.");
  EXPECT_TRUE(terminal.str().ends_with("\r\x1b[KDone.\n")) << terminal.str();
}

}  // namespace
}  // namespace orvex::cli

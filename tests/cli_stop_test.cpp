// SIGTERM in the middle of the comparison pass, end to end: whatever engine computes it,
// orvex-cli stops there and exits with 128 + SIGTERM, leaving no result and no temporary
// file. The time from the signal to the exit is printed, never asserted.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/engine_table.h"
#include "cli_process.h"
#include "engine_row_names.h"
#include "sanitizer.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

struct PassSize {
  int width;
  int height;
};

struct StoppedPass {
  AppearanceEngine engine;
  PassSize size;
  PassSize sanitized_size;  // in the sanitized build
};

// The picture each engine computes while the signal comes: 1 megapixel where the pass
// lasts long enough for its middle to be met (about a second or more in a Release build
// on two cores), smaller for the pair loops, whose passes cost N^2: the exact engine
// would take minutes over a megapixel, the single-threaded reference hours, and both
// reach the middle of these in a second or two. Under the sanitizers the exact engine's
// vector loops run about thirty times slower (the middle of 300 x 300 came after 26 s),
// so a sixth of the pixels lasts as long there.
const StoppedPass kStoppedPasses[] = {
    {AppearanceEngine::Reference, {120, 100}, {120, 100}},
    {AppearanceEngine::Exact, {300, 300}, {120, 120}},
    {AppearanceEngine::Spectral, {1000, 1000}, {1000, 1000}},
    {AppearanceEngine::Grid, {1000, 1000}, {1000, 1000}},
};

class CliStop : public ::testing::TestWithParam<EngineRow> {};

TEST_P(CliStop, SigtermInTheMiddleOfThePassLeavesNothing) {
  const EngineRow& row = GetParam();
  const auto size = std::find_if(std::begin(kStoppedPasses), std::end(kStoppedPasses),
                                 [&](const StoppedPass& pass) { return pass.engine == row.engine; });
  ASSERT_NE(size, std::end(kStoppedPasses)) << "choose the picture the " << row.name << " engine is stopped on";
  const auto [width, height] = testing::kAddressSanitizer ? size->sanitized_size : size->size;
  testing::TempDir dir;
  const fs::path source = dir / "photo.bmp";
  testing::WriteFile(source,
                     testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, 7)));

  testing::CliOptions options;
  options.timeout = std::chrono::minutes(5);  // a pass that never stops fails here instead of hanging
  testing::CliProcess cli({"--engine", std::string(row.name), "--threads", "2", source.string()}, options);
  if (!cli.WaitForOutput("\n50%\n", std::chrono::minutes(4))) {
    cli.Kill();
    FAIL() << "the pass never reached its middle: " << testing::Describe(cli.Wait());
  }
  const auto signalled = std::chrono::steady_clock::now();
  cli.Signal(SIGTERM);
  const testing::ChildOutcome stopped = cli.Wait();
  std::printf("  %s, %d x %d: %.1f ms from SIGTERM to the exit\n", std::string(row.name).c_str(), width, height,
              std::chrono::duration<double, std::milli>(stopped.ended - signalled).count());

  EXPECT_TRUE(stopped.exited) << testing::Describe(stopped);
  EXPECT_EQ(stopped.exit_code, 128 + SIGTERM) << testing::Describe(stopped);
  EXPECT_NE(stopped.err.find("stopped by SIGTERM"), std::string::npos) << stopped.err;
  EXPECT_EQ(stopped.out.find("\n100%\n"), std::string::npos) << "the pass ran to its end:\n" << stopped.out;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"photo.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Engines, CliStop, ::testing::ValuesIn(EngineRows()), testing::RowTestName);

}  // namespace
}  // namespace orvex

#include "engine/memory_estimate.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/grid_engine.h"
#include "appearance/spectral_engine.h"
#include "support/error.h"
#include "test_images.h"

namespace orvex {
namespace {

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

// AddressSanitizer reserves terabytes of address space and pads every allocation, so
// neither address-space limits nor peak memory mean there what they mean in a release.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

ImageJob FullJob() {
  ImageJob job;
  job.FileName = "lake.bmp";
  job.Shape = Shape::Slope;
  job.InverseSlope = 0.2f;
  job.Scaling = Scaling::WPGW;
  job.Alfa = 0.01f;
  return job;
}

ImageJob SubsampledJob(int factor) {
  ImageJob job = FullJob();
  job.SubsetMode = SubsetMode::Subsampled;
  job.SubFactor = factor;
  return job;
}

// A number from /proc/self/status, in bytes.
std::size_t StatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  return 0;
}

// Runs `work` in a forked child and returns what it wrote, or nothing when it failed.
std::optional<std::size_t> InChild(const std::function<std::size_t()>& work) {
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::size_t value = work();
    _exit(write(channel[1], &value, sizeof value) == sizeof value ? 0 : 1);
  }
  close(channel[1]);
  std::size_t value = 0;
  const bool received = read(channel[0], &value, sizeof value) == sizeof value;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return value;
}

// A 12-megapixel full-image job must stay within 3 GB in all (the spectral engine) and
// 1 GB (the grid engine, which `auto` takes at Alfa 0.01); a sub-sampled job holds one
// more full-size plane set but runs its engine on the small grid.
TEST(MemoryEstimate, PartsFollowTheJobsSizes) {
  const JobMemory full = EstimateJobMemory(FullJob(), 4000, 3000, AppearanceEngine::Auto, 2);
  EXPECT_LE(full.Total(), std::size_t{1} << 30);
  EXPECT_EQ(full.engine, GridWorkingBytes(4000, 3000, Shape::Slope, 0.2f, 0.01f, 2));
  const JobMemory spectral = EstimateJobMemory(FullJob(), 4000, 3000, AppearanceEngine::Spectral, 2);
  EXPECT_LE(spectral.Total(), std::size_t{3} << 30);
  EXPECT_EQ(spectral.engine, SpectralWorkingBytes(4000, 3000, 2));

  const std::size_t full_size_set = 3 * std::size_t{12'000'000} * sizeof(float);
  EXPECT_GT(full.planes, 3 * full_size_set);
  const JobMemory small = EstimateJobMemory(SubsampledJob(8), 4000, 3000, AppearanceEngine::Auto, 2);
  EXPECT_EQ(small.engine, GridWorkingBytes(500, 375, Shape::Slope, 0.2f, 0.01f, 2));
  EXPECT_GT(small.planes, 3 * full_size_set);

  // Below the crossover `auto` runs the exact engine, whose memory grows with the image
  // and not with the threads.
  const JobMemory tiny = EstimateJobMemory(FullJob(), 60, 40, AppearanceEngine::Auto, 64);
  EXPECT_EQ(tiny.engine, EstimateJobMemory(FullJob(), 60, 40, AppearanceEngine::Exact, 1).engine);
  EXPECT_GT(EstimateJobMemory(FullJob(), 1000, 1000, AppearanceEngine::Spectral, 8).engine,
            EstimateJobMemory(FullJob(), 1000, 1000, AppearanceEngine::Spectral, 2).engine);
}

// What the spectral engine really takes at its peak stays within its estimate, and not
// far below it. Four levels a channel keep the pass short; memory does not depend on them.
TEST(MemoryEstimate, SpectralEstimateBoundsTheMeasuredPeak) {
  if (kAddressSanitizer) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
  for (int threads : {1, 2}) {
    const int width = 900;
    const int height = 700;
    const auto growth = InChild([&]() -> std::size_t {
      FloatPlaneSet input = testing::RandomPlanes(width, height, 2);
      for (int c = 0; c < 3; ++c)
        for (float& v : input.channel(c).values()) v = std::floor(v / 64) * 64;
      FloatPlaneSet output(width, height);
      // Fresh planes are zero pages that only count once written; the output is not the
      // engine's.
      for (int c = 0; c < 3; ++c)
        for (float& v : output.channel(c).values()) v = 0.0f;
      DistanceTable weights(width, height);
      PrecalcParameters(kDistanceSurroundSilentSurround, 0.0f, weights);
      NullLogSink log;
      CancellationToken cancel;
      // Resets the peak to what the process holds now.
      if (!(std::ofstream("/proc/self/clear_refs") << "5")) return 0;
      const std::size_t before = StatusBytes("VmRSS");
      if (!ComputeVisualAppearanceSpectral(input, output, width, height, Shape::Slope, 0.2f, weights,
                                           PassContext{log, cancel, threads}))
        return 0;
      return StatusBytes("VmHWM") - before;
    });
    if (!growth || *growth == 0) GTEST_SKIP() << "the peak memory cannot be measured here";
    const std::size_t estimate = SpectralWorkingBytes(width, height, threads);
    EXPECT_LE(*growth, estimate + 4 * kMegabyte) << threads << " threads";
    EXPECT_GE(*growth, estimate / 2) << threads << " threads";
    std::cout << "  " << threads << " threads: measured " << *growth / kMegabyte << " MB, estimated "
              << estimate / kMegabyte << " MB\n";
  }
}

// The same for the grid engine, on a picture whose channels hold every level (its
// slices are sized by the levels present) with weights that reach across most of it, as
// the estimate assumes.
TEST(MemoryEstimate, GridEstimateBoundsTheMeasuredPeak) {
  if (kAddressSanitizer) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
  for (int threads : {1, 2}) {
    const int width = 2000;
    const int height = 1500;
    const float alfa = 0.01f;
    const auto growth = InChild([&]() -> std::size_t {
      const FloatPlaneSet input = testing::RandomPlanes(width, height, 2);
      FloatPlaneSet output(width, height);
      for (int c = 0; c < 3; ++c)
        for (float& v : output.channel(c).values()) v = 0.0f;
      DistanceTable weights(width, height);
      PrecalcParameters(kDistanceSurroundSilentSurround, alfa, weights);
      NullLogSink log;
      CancellationToken cancel;
      if (!(std::ofstream("/proc/self/clear_refs") << "5")) return 0;
      const std::size_t before = StatusBytes("VmRSS");
      if (!ComputeVisualAppearanceGrid(input, output, width, height, Shape::Slope, 0.2f, weights,
                                       PassContext{log, cancel, threads}))
        return 0;
      return StatusBytes("VmHWM") - before;
    });
    if (!growth || *growth == 0) GTEST_SKIP() << "the peak memory cannot be measured here";
    const std::size_t estimate = GridWorkingBytes(width, height, Shape::Slope, 0.2f, alfa, threads);
    EXPECT_LE(*growth, estimate + 4 * kMegabyte) << threads << " threads";
    EXPECT_GE(*growth, estimate / 2) << threads << " threads";
    std::cout << "  " << threads << " threads: measured " << *growth / kMegabyte << " MB, estimated "
              << estimate / kMegabyte << " MB\n";
  }
}

TEST(MemoryEstimate, RefusalGivesTheNeedAndTheAvailableAmount) {
  const JobMemory need{700 * kMegabyte, 300 * kMegabyte};
  EXPECT_NO_THROW(RequireMemory("lake.bmp", FullJob(), 4000, 3000, AppearanceEngine::Auto, need, std::nullopt));
  EXPECT_NO_THROW(RequireMemory("lake.bmp", FullJob(), 4000, 3000, AppearanceEngine::Auto, need, 1000 * kMegabyte));
  try {
    RequireMemory("/photos/lake.bmp", FullJob(), 4000, 3000, AppearanceEngine::Auto, need, 999 * kMegabyte);
    FAIL() << "a job needing more than is available was accepted";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(),
                 "Not enough memory for \"/photos/lake.bmp\" (4000 x 3000 pixels, full image, grid "
                 "engine): it needs about 1000 MB and 999 MB are available. A sub-sampled job needs less.");
  }
  try {
    RequireMemory("lake.bmp", SubsampledJob(2), 4000, 3000, AppearanceEngine::Auto, need, 10 * kMegabyte);
    FAIL() << "a job needing more than is available was accepted";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("sub-sampled by 2, grid engine"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("A larger sub-sampling factor needs less."), std::string::npos);
  }
}

// Under an address-space limit (ulimit -v), what is left under it is what is available.
TEST(MemoryEstimate, AvailableMemoryHonoursTheAddressSpaceLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  const auto available = InChild([]() -> std::size_t {
    const rlim_t room = 300 * kMegabyte;
    const rlimit limit{StatusBytes("VmSize") + room, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 0;
    return AvailableMemoryBytes().value_or(0);
  });
  ASSERT_TRUE(available.has_value());
  EXPECT_LE(*available, 300 * kMegabyte);
  EXPECT_GT(*available, 250 * kMegabyte);
}

// End to end: the command line refuses the job with the message, instead of being
// killed or failing half-way, when its address space cannot hold it.
TEST(MemoryEstimate, CommandLineRefusesAJobThatCannotFit) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  testing::TempDir dir;
  const int width = 1500;
  const int height = 1200;
  testing::WriteFile(dir / "big.bmp",
                     testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, 1)));
  std::array<int, 2> err_pipe{};
  ASSERT_EQ(pipe(err_pipe.data()), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(err_pipe[0]);
    dup2(err_pipe[1], STDERR_FILENO);
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    setrlimit(RLIMIT_AS, &limit);
    setenv("LC_ALL", "C", 1);
    const std::string image = (dir / "big.bmp").string();
    execl(ORVEX_CLI_PATH, ORVEX_CLI_PATH, "--quiet", "--engine", "spectral", "--alfa", "0",
          "--threads", "64", image.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err_pipe[1]);
  std::string err;
  char buffer[512];
  for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
  close(err_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_NE(err.find("Not enough memory for \"" + (dir / "big.bmp").string() +
                     "\" (1500 x 1200 pixels, full image, spectral engine): it needs about "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" MB are available"), std::string::npos) << err;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "big.bmp") << "left behind";
}

}  // namespace
}  // namespace orvex

#include "engine/memory_estimate.h"

#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "appearance/grid_engine.h"
#include "appearance/spectral_engine.h"
#include "appearance/visual_appearance.h"
#include "cli_process.h"
#include "in_child.h"
#include "sanitizer.h"
#include "support/error.h"
#include "support/process_limits.h"
#include "test_images.h"

namespace orvex {
namespace {

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

using testing::kAddressSanitizer;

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
std::size_t StatusBytes(const std::string& key) { return ProcessStatusBytes(key).value_or(0); }

// A 12-megapixel full-image job must stay within 3 GB in all (the spectral engine) and
// a third of a GB (the grid engine, which `auto` takes at Alfa 0.01, on a byte per level
// and a channel of appearance at a time: no full-size plane set of floats); a
// sub-sampled job holds a byte per level at full size and runs its engine on the small
// grid's planes.
TEST(MemoryEstimate, PartsFollowTheJobsSizes) {
  const JobMemory full = EstimateJobMemory(FullJob(), 4000, 3000, AppearanceEngine::Auto, 2);
  EXPECT_LE(full.Resident(), (std::size_t{1} << 30) / 3);
  EXPECT_EQ(full.engine, GridPassBytes(JobPassFacts(4000, 3000, Shape::Slope, 0.2f, 0.01f), 2));
  const JobMemory spectral = EstimateJobMemory(FullJob(), 4000, 3000, AppearanceEngine::Spectral, 2);
  EXPECT_LE(spectral.Resident(), std::size_t{3} << 30);
  EXPECT_EQ(spectral.engine, SpectralWorkingBytes(4000, 3000, 2));

  const std::size_t full_size_set = 3 * std::size_t{12'000'000} * sizeof(float);
  EXPECT_LT(full.planes, full_size_set);
  const JobMemory small = EstimateJobMemory(SubsampledJob(8), 4000, 3000, AppearanceEngine::Auto, 2);
  EXPECT_EQ(small.engine, GridWorkingBytes(500, 375, Shape::Slope, 0.2f, 0.01f, 2));
  EXPECT_LT(small.planes, full_size_set);
  EXPECT_LT(small.Resident(), full.Resident());

  // Below the crossover `auto` runs the exact engine, whose memory grows with the image
  // and not with the threads.
  const JobMemory tiny = EstimateJobMemory(FullJob(), 60, 40, AppearanceEngine::Auto, 64);
  EXPECT_EQ(tiny.engine, EstimateJobMemory(FullJob(), 60, 40, AppearanceEngine::Exact, 1).engine);
  EXPECT_GT(EstimateJobMemory(FullJob(), 1000, 1000, AppearanceEngine::Spectral, 8).engine,
            EstimateJobMemory(FullJob(), 1000, 1000, AppearanceEngine::Spectral, 2).engine);
}

// A photo's files add the alpha plane set aside for the whole job and the larger of
// what decoding and encoding hold; a job that would fit without that share is refused
// with it.
TEST(MemoryEstimate, ThePictureFilesAddTheirAlphaPlaneAndTheLargerCodecNeed) {
  const JobMemory bitmap = EstimateJobMemory(FullJob(), 4000, 3000, AppearanceEngine::Auto, 2);
  const FileMemory photo{12'000'000, 50 * kMegabyte, 80 * kMegabyte};
  const JobMemory with_photo = EstimateJobMemory(FullJob(), 4000, 3000, AppearanceEngine::Auto, 2, photo);
  EXPECT_EQ(with_photo.Resident(), bitmap.Resident() + 12'000'000 + 80 * kMegabyte);
  EXPECT_EQ(with_photo.AddressSpace(), bitmap.AddressSpace() + 12'000'000 + 80 * kMegabyte);

  const AvailableMemory room{bitmap.Resident(), std::nullopt};
  EXPECT_NO_THROW(RequireMemory("lake.bmp", FullJob(), 4000, 3000, AppearanceEngine::Auto, 2, room));
  EXPECT_THROW(RequireMemory("lake.jpg", FullJob(), 4000, 3000, AppearanceEngine::Auto, 2, room, photo), Error);
}

// Cancels the pass it is handed to as soon as the pass starts, once the engine has
// allocated what it works with: the peak is there without the quadratic work.
class CancelAtStart final : public LogSink {
 public:
  explicit CancelAtStart(CancellationToken& cancel) : cancel_(cancel) {}
  void LogMessage(std::string_view line) override {
    if (line == "0%") cancel_.Cancel();
  }

 private:
  CancellationToken& cancel_;
};

struct PeakCase {
  const char* name;
  AppearanceEngine engine;
  Shape shape;
  int width;
  int height;
  int threads;
  bool cancel_at_start;
  float alfa = 0.0f;
  // Levels a channel keeps: few keep a full spectral pass short, while the grid engine's
  // slices, which its estimate counts for every level, need them all.
  int levels = 4;
};

class EnginePeak : public ::testing::TestWithParam<PeakCase> {};

// What each engine really takes at its peak stays within what it states, and not far
// below it.
TEST_P(EnginePeak, StaysWithinTheEnginesOwnEstimate) {
  if (kAddressSanitizer) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
  const PeakCase& c = GetParam();
  const float inverse_slope = c.shape == Shape::Slope ? 0.2f : 0.0f;
  const auto growth = testing::InChild<std::size_t>([&]() -> std::size_t {
    FloatPlaneSet input = testing::RandomPlanes(c.width, c.height, 2);
    const float level_step = 256.0f / static_cast<float>(c.levels);
    for (int ch = 0; ch < 3; ++ch)
      for (float& v : input.channel(ch).values()) v = std::floor(v / level_step) * level_step;
    FloatPlaneSet output(c.width, c.height);
    // Fresh planes are zero pages that only count once written; the output is not the
    // engine's.
    for (int ch = 0; ch < 3; ++ch)
      for (float& v : output.channel(ch).values()) v = 0.0f;
    DistanceTable weights(c.width, c.height);
    FillDistanceTable(kDistanceSurroundSilentSurround, c.alfa, weights);
    CancellationToken cancel;
    CancelAtStart canceller(cancel);
    NullLogSink quiet;
    LogSink& log = c.cancel_at_start ? static_cast<LogSink&>(canceller) : quiet;
    // Resets the peak to what the process holds now.
    if (!(std::ofstream("/proc/self/clear_refs") << "5"))
      throw testing::Unmeasurable("this kernel cannot reset a process's peak (/proc/self/clear_refs)");
    const std::size_t before = StatusBytes("VmRSS");
    const bool completed = ComputeVisualAppearance(c.engine, input, output, c.width, c.height, c.shape,
                                                   inverse_slope, weights, PassContext{log, cancel, c.threads});
    if (completed && c.cancel_at_start) throw std::runtime_error("the pass went on after it was cancelled");
    if (!completed && !c.cancel_at_start) throw std::runtime_error("the pass stopped though nothing cancelled it");
    return StatusBytes("VmHWM") - before;
  });
  if (!growth.unmeasurable.empty()) GTEST_SKIP() << growth.unmeasurable;
  ASSERT_TRUE(growth.value) << "the pass in a child process " << growth.failure;
  const std::size_t estimate =
      AppearanceWorkingBytes(c.engine, c.width, c.height, c.shape, inverse_slope, c.alfa, c.threads);
  EXPECT_LE(*growth.value, estimate + 4 * kMegabyte);
  EXPECT_GE(*growth.value, estimate / 2);
  std::cout << "  " << c.name << ": measured " << *growth.value / kMegabyte << " MB, estimated "
            << estimate / kMegabyte << " MB\n";
}

INSTANTIATE_TEST_SUITE_P(
    Engines, EnginePeak,
    ::testing::Values(PeakCase{"ReferenceSlope", AppearanceEngine::Reference, Shape::Slope, 600, 400, 1, true},
                      PeakCase{"ExactSlope", AppearanceEngine::Exact, Shape::Slope, 1000, 700, 2, true},
                      PeakCase{"ExactSign", AppearanceEngine::Exact, Shape::Sign, 1600, 1200, 2, true},
                      PeakCase{"SpectralOneThread", AppearanceEngine::Spectral, Shape::Slope, 900, 700, 1, false},
                      PeakCase{"SpectralTwoThreads", AppearanceEngine::Spectral, Shape::Slope, 900, 700, 2, false},
                      PeakCase{"GridOneThread", AppearanceEngine::Grid, Shape::Slope, 2000, 1500, 1, false, 0.01f, 256},
                      PeakCase{"GridTwoThreads", AppearanceEngine::Grid, Shape::Slope, 2000, 1500, 2, false, 0.01f, 256}),
    [](const ::testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

TEST(MemoryEstimate, RefusalGivesTheNeedTheAvailableAmountAndWhatWouldHelp) {
  const JobMemory need = EstimateJobMemory(FullJob(), 4000, 3000, AppearanceEngine::Auto, 2);
  const auto with_memory = [](std::size_t bytes) { return AvailableMemory{bytes, std::nullopt}; };
  EXPECT_NO_THROW(RequireMemory("lake.bmp", FullJob(), 4000, 3000, AppearanceEngine::Auto, 2, {}));
  EXPECT_NO_THROW(RequireMemory("lake.bmp", FullJob(), 4000, 3000, AppearanceEngine::Auto, 2,
                                with_memory(need.Resident())));
  const auto refusal = [](const ImageJob& job, int width, int height, AvailableMemory available) {
    try {
      RequireMemory("/photos/lake.bmp", job, width, height, AppearanceEngine::Auto, 2, available);
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };

  // A full-image job that a sub-sampled one would replace: the advice names a factor
  // whose job fits.
  const std::string full = refusal(FullJob(), 4000, 3000, with_memory(need.Resident() - 1));
  EXPECT_EQ(full.rfind("Not enough memory for \"/photos/lake.bmp\" (4000 x 3000 pixels, full image, grid "
                       "engine): it needs about " + std::to_string((need.Resident() + kMegabyte - 1) / kMegabyte) +
                       " MB and ", 0), 0u) << full;
  const std::size_t advised_at = full.find("Sub-sampled by ");
  ASSERT_NE(advised_at, std::string::npos) << full;
  const int factor = std::stoi(full.substr(advised_at + 15));
  EXPECT_LE(EstimateJobMemory(SubsampledJob(factor), 4000, 3000, AppearanceEngine::Auto, 2).Resident(),
            need.Resident() - 1);
  EXPECT_GT(EstimateJobMemory(SubsampledJob(factor - 1), 4000, 3000, AppearanceEngine::Auto, 2).Resident(),
            need.Resident() - 1);

  // 20000 x 20000 sub-sampled: its levels and a picture at full size alone are more than
  // 2 GB, whatever the factor, so a larger factor is not advised.
  const std::string huge = refusal(SubsampledJob(2), 20000, 20000, with_memory(std::size_t{2} << 30));
  EXPECT_NE(huge.find("sub-sampled by 2, grid engine"), std::string::npos) << huge;
  EXPECT_NE(huge.find("Whatever the sub-sampling factor, its full-size planes alone need about "),
            std::string::npos) << huge;
  EXPECT_EQ(huge.find("Sub-sampled by "), std::string::npos) << huge;

  // Under an address-space limit the threads' stacks count too, and the message says
  // which limit it is.
  const std::string limited =
      refusal(FullJob(), 4000, 3000, AvailableMemory{std::nullopt, need.AddressSpace() - 1});
  EXPECT_NE(limited.find(" of address space and "), std::string::npos) << limited;
  EXPECT_GT(need.AddressSpace(), need.Resident());
}

// The limits of the process's own control group and of the groups above it, read from
// a tree laid out like /proc/self/cgroup and /sys/fs/cgroup.
TEST(MemoryEstimate, ControlGroupRoomIsTheLeastOfTheOwnGroupAndItsAncestors) {
  testing::TempDir tree;
  const auto write = [&](const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  };
  const auto hierarchy = tree / "cgroup";
  // Version 2: the job's group has room for 300 MB; its parent, the user's, for 100 MB.
  write(tree / "v2", "0::/user.slice/job.scope\n");
  write(hierarchy / "user.slice/memory.max", "1073741824\n");
  write(hierarchy / "user.slice/memory.current", std::to_string(1024 * kMegabyte - 100 * kMegabyte) + "\n");
  write(hierarchy / "user.slice/job.scope/memory.max", std::to_string(400 * kMegabyte) + "\n");
  write(hierarchy / "user.slice/job.scope/memory.current", std::to_string(100 * kMegabyte) + "\n");
  EXPECT_EQ(ControlGroupRoom(tree / "v2", hierarchy), 100 * kMegabyte);
  write(hierarchy / "user.slice/memory.max", "max\n");
  EXPECT_EQ(ControlGroupRoom(tree / "v2", hierarchy), 300 * kMegabyte);
  write(hierarchy / "user.slice/job.scope/memory.max", "max\n");
  EXPECT_EQ(ControlGroupRoom(tree / "v2", hierarchy), std::nullopt);

  // Version 1: the memory controller's line, among others.
  write(tree / "v1", "5:cpu,cpuacct:/other\n4:memory:/batch/task7\n0::/\n");
  write(hierarchy / "memory/batch/task7/memory.limit_in_bytes", std::to_string(64 * kMegabyte) + "\n");
  write(hierarchy / "memory/batch/task7/memory.usage_in_bytes", std::to_string(16 * kMegabyte) + "\n");
  write(hierarchy / "memory/memory.limit_in_bytes", "9223372036854771712\n");
  write(hierarchy / "memory/memory.usage_in_bytes", "1000000\n");
  EXPECT_EQ(ControlGroupRoom(tree / "v1", hierarchy), 48 * kMegabyte);
}

// Under an address-space limit (ulimit -v), what is left under it is what is available.
TEST(MemoryEstimate, AvailableMemoryHonoursTheAddressSpaceLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  const auto available = testing::InChild<std::size_t>([]() -> std::size_t {
    const rlim_t room = 300 * kMegabyte;
    const rlimit limit{StatusBytes("VmSize") + room, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) throw std::runtime_error("setrlimit refused the limit");
    return AvailableMemoryNow().address_space.value_or(0);
  });
  ASSERT_TRUE(available.value) << available.failure;
  EXPECT_LE(*available.value, 300 * kMegabyte);
  EXPECT_GT(*available.value, 250 * kMegabyte);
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
  testing::CliOptions options;
  options.limits.address_space = rlim_t{1} << 30;
  const testing::ChildOutcome run = testing::RunCli(
      {"--quiet", "--engine", "spectral", "--alfa", "0", "--threads", "64", (dir / "big.bmp").string()}, options);
  const std::string& err = run.err;
  ASSERT_TRUE(run.exited) << testing::Describe(run);
  EXPECT_EQ(run.exit_code, 1) << err;
  EXPECT_NE(err.find("Not enough memory for \"" + (dir / "big.bmp").string() +
                     "\" (1500 x 1200 pixels, full image, spectral engine): it needs about "),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" MB are left under the process's address-space limit"), std::string::npos) << err;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "big.bmp") << "left behind";
}

}  // namespace
}  // namespace orvex

// A preview or a contact sheet holds no more than its estimate says, the decoded photo
// above all: the memory check judges them by it, not by a full-size job's.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/job_product.h"
#include "in_child.h"
#include "sanitizer.h"
#include "support/log_sink.h"
#include "support/process_limits.h"
#include "test_images.h"

namespace orvex::view_memory_test {
namespace {

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

struct Held {
  std::size_t measured = 0;
  std::size_t estimated = 0;
  std::size_t engine = 0;  // of the estimate: the engine's own statement, held to its peak elsewhere
};

struct ViewCase {
  const char* name;
  bool sheet;
  std::vector<JobParameters> settings;
};

JobParameters Slope(double slope, double alfa) {
  JobParameters settings;
  settings.slope = slope;
  settings.alfa = alfa;
  return settings;
}

class ViewMemory : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewMemory, StaysWithinItsEstimate) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
  const ViewCase& c = GetParam();
  testing::TempDir dir;
  const int width = 2400;
  const int height = 1800;
  const std::string source = (dir / "photo.bmp").string();
  testing::WriteFile(source, testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, 3)));

  const auto held = testing::InChild<Held>([&]() -> Held {
    const ImageJob job = MakeImageJob(source, c.settings.front());
    const std::unique_ptr<JobProduct> product =
        c.sheet ? MakeSheetProduct(job, c.settings, 1) : MakePreviewProduct(job, 256, 1);
    PictureReader reader(source);
    const SaveOptions save = product->Saving(reader.format());
    const std::string path = product->PathBeside(reader.format(), ".");
    const JobMemory need = product->Need(reader, path, save);
    // Resets the peak to what the process holds now.
    if (!(std::ofstream("/proc/self/clear_refs") << "5"))
      throw testing::Unmeasurable("this kernel cannot reset a process's peak (/proc/self/clear_refs)");
    const std::size_t before = ProcessStatusBytes("VmRSS").value_or(0);
    NullLogSink quiet;
    const CancellationToken cancel;
    const std::optional<MadePicture> made = product->Make(reader.Decode(), quiet, cancel, {});
    if (!made) throw std::runtime_error("nothing was made");
    // Encoding is the photo library's, held against its own statement elsewhere.
    return {ProcessStatusBytes("VmHWM").value_or(0) - before,
            need.Resident() - need.files + SourceDecodingBytes(reader), need.engine};
  });
  if (!held.unmeasurable.empty()) GTEST_SKIP() << held.unmeasurable;
  ASSERT_TRUE(held.value) << "the view in a child process " << held.failure;
  EXPECT_LE(held.value->measured, held.value->estimated + 4 * kMegabyte);
  // The engine's statement is an upper bound that depends on the levels a picture has
  // (EnginePeak holds it); what the view counts besides is not far above what it holds.
  EXPECT_GE(held.value->measured, (held.value->estimated - held.value->engine) / 2);
  std::cout << "  " << c.name << ": measured " << held.value->measured / kMegabyte << " MB, estimated "
            << held.value->estimated / kMegabyte << " MB, of which the engine's " << held.value->engine / kMegabyte
            << " MB\n";
}

INSTANTIATE_TEST_SUITE_P(
    Views, ViewMemory,
    ::testing::Values(ViewCase{"Preview", false, {Slope(5, 0.01)}},
                      ViewCase{"Sheet", true, {Slope(2, 0.002), Slope(5, 0.05), Slope(10, 0.01)}}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvex::view_memory_test

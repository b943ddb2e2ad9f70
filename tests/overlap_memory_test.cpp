// A run that overlaps its jobs decodes the next picture ahead only where the memory holds
// it beside the job in progress: under an address-space limit that holds the job alone, the
// picture is decoded at its turn, as one job at a time decodes it, and both are saved.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/batch_run.h"
#include "engine/job_product.h"
#include "engine/result_path.h"
#include "in_child.h"
#include "io/picture_file.h"
#include "listed_jobs.h"
#include "sanitizer.h"
#include "support/process_limits.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

struct Observed {
  std::int64_t saved = 0;
  // Read from the files when the first job began saving: its own picture, and the next
  // one's if it was decoded ahead.
  std::uint64_t read_by_first_saving = 0;
};

TEST(OverlappedRunMemory, TheNextPictureIsDecodedAheadOnlyWhereTheMemoryHoldsItBesideTheJob) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
  testing::TempDir dir;
  const int width = 2000;
  const int height = 1500;
  const fs::path first = dir / "first.bmp";
  const fs::path second = dir / "second.bmp";
  testing::WriteFile(first, testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, 1)));
  testing::WriteFile(second, testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, 2)));
  const std::uint64_t file_bytes = fs::file_size(first);
  ImageJob first_job;
  first_job.FileName = first.string();
  ImageJob second_job = first_job;
  second_job.FileName = second.string();

  struct Case {
    const char* what;
    bool limited;  // the address space holds the first job and a few megabytes more
    bool ahead;
  };
  for (const Case& c : {Case{"room for both", false, true}, Case{"room for the job alone", true, false}}) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir / c.what;
    fs::create_directories(out);
    const auto observed = testing::InChild<Observed>([&]() -> Observed {
      BatchSettings settings;
      settings.output_directory = out.string();
      const CancellationToken cancel;
      const SystemClock clock;
      if (c.limited) {
        // A job first, alone, so that what a job leaves in the process (its threads' heaps)
        // is there before the limit is measured from it.
        BatchSettings elsewhere = settings;
        elsewhere.output_directory = (out / "warm").string();
        fs::create_directories(elsewhere.output_directory);
        testing::ListedJobs one({SourcedJob{SourcedJob::Kind::Job, first_job, {}, 0, 0}}, false);
        testing::EventLines quiet;
        JobRunner runner(elsewhere, quiet, cancel, clock);
        if (RunJobs(one, runner, quiet, {}, cancel).saved != 1) throw std::runtime_error("the first job failed alone");
      }
      if (c.limited) {
        const PictureReader reader(first.string());
        const std::unique_ptr<JobProduct> product = MakeResultProduct(first_job, settings.engine, settings.threads);
        const JobMemory need = product->Need(reader, BuildResultPath(first_job, PictureFormat::Bmp, "."),
                                             product->Saving(reader.format()));
        // Well short of the next picture's 9 MB beside the job's own decoded picture.
        constexpr std::size_t kMargin = std::size_t{8} << 20;
        const rlimit limit{ProcessStatusBytes("VmSize").value_or(0) + need.AddressSpace() + kMargin, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) throw std::runtime_error("setrlimit refused the limit");
      }
      testing::ListedJobs source({SourcedJob{SourcedJob::Kind::Job, first_job, {}, 0, 0},
                                  SourcedJob{SourcedJob::Kind::Job, second_job, {}, 1, 1}},
                                 true);
      testing::EventLines events;
      Observed seen;
      const std::uint64_t start = testing::BytesRead();
      events.on_line = [&](const std::string& line) {
        if (seen.read_by_first_saving != 0 || !line.starts_with("log Saving image ")) return;
        // A picture decoded ahead has been read by now, unless its thread is slow to run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.ahead ? 10 : 0);
        while (testing::BytesRead() - start < 2 * file_bytes && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seen.read_by_first_saving = testing::BytesRead() - start;
      };
      JobRunner runner(settings, events, cancel, clock);
      seen.saved = RunJobs(source, runner, events, {false, 2, true}, cancel).saved;
      return seen;
    });
    ASSERT_TRUE(observed.value) << observed.failure;
    EXPECT_EQ(observed.value->saved, 2);
    EXPECT_GE(observed.value->read_by_first_saving, file_bytes) << "the first picture was read";
    if (c.ahead)
      EXPECT_GE(observed.value->read_by_first_saving, 2 * file_bytes) << "the next picture was not decoded ahead";
    else
      EXPECT_LT(observed.value->read_by_first_saving, file_bytes + file_bytes / 2)
          << "the next picture was decoded ahead";
  }
}

}  // namespace
}  // namespace orvex

// One list run overlapped (the next picture decoded while one is computed, a result saved
// while the next is computed) and one job at a time: the observer hears the same events in
// the same order, the same files are saved byte for byte, and a picture the run will not
// process is never decoded ahead.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/batch_run.h"
#include "engine/result_path.h"
#include "listed_jobs.h"
#include "photo_fixtures.h"
#include "test_images.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

SourcedJob Listed(ImageJob job, int position) {
  return SourcedJob{SourcedJob::Kind::Job, std::move(job), {}, position, position};
}

struct ListRun {
  RunTally tally;
  std::vector<std::string> events;
  std::map<std::string, std::vector<std::uint8_t>> files;  // the output folder's, records included
  std::uint64_t bytes_read = 0;  // by the run
};

// Runs `items` saving into `out`, overlapped or one job at a time.
ListRun RunList(const std::vector<SourcedJob>& items, bool overlap, const fs::path& out, bool keep_going,
                BatchSettings settings = {}) {
  settings.output_directory = out.string();
  fs::create_directories(out);
  testing::ListedJobs source(items, overlap);
  testing::EventLines events(out.string());
  const CancellationToken cancel;
  const SystemClock clock;
  JobRunner runner(settings, events, cancel, clock);
  ListRun run;
  const std::uint64_t before = testing::BytesRead();
  run.tally = RunJobs(source, runner, events, {keep_going, static_cast<int>(items.size()), overlap}, cancel);
  run.bytes_read = testing::BytesRead() - before;
  run.events = events.lines;
  for (const fs::directory_entry& entry : fs::directory_iterator(out))
    run.files[entry.path().filename().string()] = testing::ReadFile(entry.path());
  return run;
}

// Photos, a bitmap, a photo whose data are cut short (its header reads, its decoding
// fails: in the overlapped run, ahead of its turn), a name the source could not make a
// job of, one it passes over, a missing file, and two sources whose results share a name
// (the second fails on the first's record, which the first is still saving when the
// second begins). With keep_going every item ends as it does one at a time; without it the
// run ends at the first failure as it does one at a time, the job begun behind it unheard.
TEST(OverlappedRun, TellsAndSavesWhatAOneAtATimeRunDoes) {
  testing::TempDir dir;
  const fs::path src = dir / "src";
  fs::create_directories(src);
  testing::SaveFixture(testing::BlockImage(12, 9), src / "a.jpg", PictureFormat::Jpeg);
  testing::SaveFixture(testing::BlockImage(40, 30), src / "whole.jpg", PictureFormat::Jpeg);
  testing::WriteFile(src / "broken.jpg", testing::Truncated(testing::ReadFile(src / "whole.jpg"), 0.5));
  testing::WriteFile(src / "b.bmp", testing::HandMadeBmp24(50, 40, testing::PhotoLikePixels(50, 40, 3)));
  testing::SaveFixture(testing::BlockImage(10, 8), src / "lake.jpg", PictureFormat::Jpeg);
  testing::SaveFixture(testing::BlockImage(8, 10), src / "lake.png", PictureFormat::Png);
  testing::SaveFixture(testing::BlockImage(16, 6), src / "c.jpg", PictureFormat::Jpeg);

  ImageJob unnamed = testing::DefaultJob(src / "list.txt");
  const SourcedJob not_a_job{SourcedJob::Kind::Failure, unnamed,
                             "Cannot load the picture named on list.txt, line 4: the name holds a NUL byte", 3, 3};
  const SourcedJob passed_over{SourcedJob::Kind::PassedOver, testing::DefaultJob(src / "notes.txt"),
                               "Passing over notes.txt: not a picture", 4, 4};
  const std::vector<SourcedJob> every = {
      Listed(testing::DefaultJob(src / "a.jpg"), 0),
      Listed(testing::DefaultJob(src / "broken.jpg"), 1),
      Listed(testing::DefaultJob(src / "b.bmp"), 2),
      not_a_job,
      passed_over,
      Listed(testing::DefaultJob(src / "missing.jpg"), 5),
      Listed(testing::DefaultJob(src / "lake.jpg", PictureFormat::Png), 6),
      Listed(testing::DefaultJob(src / "lake.png", PictureFormat::Png), 7),
      Listed(testing::DefaultJob(src / "c.jpg"), 8),
  };
  std::vector<SourcedJob> without_broken = every;
  without_broken.erase(without_broken.begin() + 1);

  struct Case {
    const char* name;
    const std::vector<SourcedJob>& items;
    bool keep_going;
    std::int64_t saved;
    std::int64_t failed;
  };
  for (const Case& c : {Case{"keep going", every, true, 4, 4}, Case{"ended at the damaged photo", every, false, 1, 1},
                        Case{"ended at a name that is no job", without_broken, false, 2, 1}}) {
    SCOPED_TRACE(c.name);
    const fs::path runs = dir / c.name;
    const ListRun alone = RunList(c.items, false, runs / "one at a time", c.keep_going);
    const ListRun overlapped = RunList(c.items, true, runs / "overlapped", c.keep_going);
    EXPECT_EQ(alone.tally.saved, c.saved);
    EXPECT_EQ(alone.tally.failed, c.failed);
    EXPECT_EQ(overlapped.events, alone.events);
    EXPECT_EQ(overlapped.files, alone.files);
    EXPECT_EQ(overlapped.tally.saved, alone.tally.saved);
    EXPECT_EQ(overlapped.tally.failed, alone.tally.failed);
    EXPECT_EQ(overlapped.tally.passed_over, alone.tally.passed_over);
    EXPECT_EQ(overlapped.tally.ended_by_failure, alone.tally.ended_by_failure);
    EXPECT_EQ(overlapped.tally.failure, alone.tally.failure);
    EXPECT_EQ(overlapped.tally.failed_row, alone.tally.failed_row);
  }
}

// A picture that the run will skip, or refuse from its header, is not decoded ahead while
// the one before it is computed: the run reads its header and no more. The bitmap's pixel
// data are megabytes; decoded, as the run that processes it shows, they are read whole.
TEST(OverlappedRun, APictureTheRunWillNotProcessIsNeverDecodedAhead) {
  testing::TempDir dir;
  const fs::path small = dir / "small.bmp";
  const fs::path large = dir / "large.bmp";
  testing::WriteFile(small, testing::HandMadeBmp24(20, 20, testing::PhotoLikePixels(20, 20, 1)));
  testing::WriteFile(large, testing::HandMadeBmp24(1500, 1000, testing::PhotoLikePixels(1500, 1000, 2)));
  const std::uint64_t large_bytes = fs::file_size(large);
  const std::vector<SourcedJob> items = {Listed(testing::DefaultJob(small), 0), Listed(testing::DefaultJob(large), 1)};

  struct Case {
    const char* name;
    bool skip_existing;
    std::optional<std::int64_t> most_pixels;
    bool decoded;
  };
  for (const Case& c : {Case{"its result exists", true, std::nullopt, false},
                        Case{"beyond the pixel limit", false, 1000, false},
                        Case{"processed", false, std::nullopt, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / c.name;
    fs::create_directories(out);
    if (c.skip_existing)
      testing::WriteFile(out / fs::path(BuildResultPath(testing::DefaultJob(large), PictureFormat::Bmp, ".")).filename(), {1});
    BatchSettings settings;
    settings.skip_existing = c.skip_existing;
    settings.pixel_limit.most = c.most_pixels;
    const ListRun run = RunList(items, true, out, true, settings);
    EXPECT_EQ(run.tally.saved, c.decoded ? 2 : 1);
    if (c.decoded)
      EXPECT_GE(run.bytes_read, large_bytes);
    else
      EXPECT_LT(run.bytes_read, large_bytes / 10) << "the large picture was read";
  }
}

// What a job leaves for the next picture (its planes, the grid pass's parts, its result's
// picture) serves only a picture of its size, and is known to come only when that picture
// is decoded ahead: any other way it is let go before the saving, beside which it would
// raise the job's peak, and nothing is left once the run is over.
TEST(OverlappedRun, KeepsWhatAJobLeavesOnlyForANextPictureOfItsSize) {
  testing::TempDir dir;
  const auto photo = [&](const char* name, int width, int height, int seed) {
    const fs::path file = dir / name;
    testing::WriteFile(file, testing::HandMadeBmp24(width, height, testing::PhotoLikePixels(width, height, seed)));
    return file;
  };
  const std::vector<SourcedJob> items = {Listed(testing::DefaultJob(photo("a.bmp", 600, 400, 1)), 0),
                                         Listed(testing::DefaultJob(photo("b.bmp", 600, 400, 2)), 1),
                                         Listed(testing::DefaultJob(photo("c.bmp", 300, 200, 3)), 2)};
  BatchSettings settings;
  settings.output_directory = (dir / "out").string();
  fs::create_directories(settings.output_directory);
  testing::ListedJobs source(items, true);
  testing::EventLines events(settings.output_directory);
  const CancellationToken cancel;
  const SystemClock clock;
  JobRunner runner(settings, events, cancel, clock);
  std::vector<bool> kept_while_saving;
  events.on_line = [&](const std::string& line) {
    if (line.starts_with("log Saving image ")) kept_while_saving.push_back(!runner.Kept().Empty());
  };
  EXPECT_EQ(RunJobs(source, runner, events, {false, 3, true}, cancel).saved, 3);
  // a's parts wait for b, of its size; b's would wait for c, of another size; c is last.
  EXPECT_EQ(kept_while_saving, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(runner.Kept().Empty());
}

}  // namespace
}  // namespace orvex

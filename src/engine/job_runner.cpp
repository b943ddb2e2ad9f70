#include "engine/job_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <new>
#include <system_error>
#include <utility>

#include "engine/decode_ahead.h"
#include "engine/job_failure.h"
#include "engine/job_product.h"
#include "engine/memory_estimate.h"
#include "engine/name_limit.h"
#include "engine/picture_enhancement.h"
#include "engine/source_record.h"
#include "engine/time_text.h"
#include "io/picture_file.h"
#include "io/replacing_file.h"
#include "support/error.h"
#include "support/freed_memory.h"
#include "support/parallel_tasks.h"
#include "support/resident_peak.h"

namespace orvex {
namespace {

// Where what a job saves goes: beside its source, or under the same name in the output
// directory.
std::string InOutputDirectory(const std::string& beside, const BatchSettings& settings) {
  if (settings.output_directory.empty()) return beside;
  const std::filesystem::path name = std::filesystem::path(beside).filename();
  return (std::filesystem::path(settings.output_directory) / name).string();
}

bool FileExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// What `job` saves under `settings`: a contact sheet of `sheet`, or its fast view, or its
// result, made with what the run keeps from one picture to the next.
std::unique_ptr<JobProduct> ProductFor(const ImageJob& job, const std::vector<JobParameters>* sheet,
                                       const BatchSettings& settings, EnhancementKeep* keep = nullptr) {
  if (sheet) return MakeSheetProduct(job, *sheet, settings.threads);
  if (settings.preview_side > 0) return MakePreviewProduct(job, settings.preview_side, settings.threads);
  return MakeResultProduct(job, settings.engine, settings.threads, keep);
}

}  // namespace

// The percentage of an image a progress bar shows, from the long stages' own fractions.
// A full-image job is all comparison pass; in a sub-sampled one the pass on the small grid
// took about four fifths of the time of the pass and the rebuild together (12 MP, factor 8).
// The loading, the scaling and the saving take seconds at most and are not counted.
class JobRunner::ImageProgressReport {
 public:
  ImageProgressReport(int index, BatchObserver& observer) : index_(index), observer_(observer) {}

  // Where the pass and the rebuild report: a full-image job is all pass; in a
  // sub-sampled one the pass fills the first four fifths.
  EnhancementProgress Stages(bool subsampled) {
    pass_ = StageShare(*this, 0, subsampled ? kSubsampledPassShare : 100);
    rebuild_ = StageShare(*this, kSubsampledPassShare, 100);
    return {&pass_, &rebuild_};
  }

 private:
  class StageShare final : public WorkProgress {
   public:
    StageShare() = default;
    StageShare(ImageProgressReport& report, int first, int last)
        : report_(&report), first_(first), last_(last) {}
    void Reached(double fraction) override {
      if (report_) report_->Report(first_ + static_cast<int>(fraction * (last_ - first_)));
    }

   private:
    ImageProgressReport* report_ = nullptr;
    int first_ = 0;
    int last_ = 0;
  };

  // Each percentage once: a pass reports every column, thousands of times.
  void Report(int percent) {
    percent = std::min(percent, 99);
    if (percent <= reported_) return;
    reported_ = percent;
    observer_.ImageProgress(index_, percent);
  }

  int index_;
  BatchObserver& observer_;
  StageShare pass_;
  StageShare rebuild_;
  int reported_ = -1;
};

// One job's steps: Make loads and computes, Save saves what it made (on the saving's
// thread when the run overlaps its jobs), Keep makes the saved result the run's.
class JobRunner::ImageRun {
 public:
  ImageRun(JobRunner& runner, int index, const ImageJob& job, std::optional<std::string> named_result,
           const std::vector<JobParameters>* sheet, BatchObserver& observer, const CancellationToken& cancel,
           JobOverlap* overlap)
      : runner_(runner), settings_(runner.settings_), index_(index), job_(job),
        named_result_(std::move(named_result)), sheet_(sheet), observer_(observer), cancel_(cancel),
        overlap_(overlap), progress_(index, observer) {}

  enum class Ending { Made, Skipped, Cancelled };

  // Load and compute, up to the result ready to be saved.
  Ending Make() {
    const std::string& source_path = job_.FileName;
    // The picture decoded ahead, if it is this job's, goes with the job whichever way it ends.
    std::unique_ptr<orvex::DecodeAhead> ahead = std::move(runner_.ahead_);
    if (ahead && ahead->source_path() != source_path) ahead.reset();
    const std::unique_ptr<JobProduct> product = ProductFor(job_, sheet_, settings_, &runner_.keep_);
    // The header only: the size it gives is judged before anything is decoded.
    PictureReader reader(source_path);
    save_ = product->Saving(reader.format());
    result_path_ = named_result_ ? *named_result_
                                 : InOutputDirectory(product->PathBeside(reader.format(), settings_.decimal_separator),
                                                     settings_);
    const std::string& result_path = result_path_;
    const auto taken = [&](const std::string& other, const std::string& how) {
      return Error("Cannot save the result of \"" + source_path + "\" as \"" + result_path + "\": " + how + " \"" +
                   other + "\", another source of that name; " +
                   (settings_.output_directory.empty() ? product->SameNameAdvice()
                                                       : settings_.same_name_advice));
    };
    // The job before may still be saving this very name (sources that differ in their
    // extension): it ends first, as it had before this job began when jobs did not overlap,
    // so that what follows finds its result and its record.
    if (overlap_ && result_path == runner_.saving_.result_path) {
      overlap_->EndSaving();
      if (cancel_.IsCancelled()) return Ending::Cancelled;
    }
    // A result in place is this source's only when its record says so: camera names such
    // as IMG_0001.jpg repeat across folders, and one output folder takes them all.
    const std::optional<std::string> recorded = RecordedSource(result_path);
    if (recorded && !IsSameSource(*recorded, source_path))
      throw taken(*recorded, "the file there is the result of");
    if (settings_.skip_existing && FileExists(result_path)) {
      // Saved by a version that kept no record: taken for this source's, as it always was,
      // so that an archive begun before keeps its results.
      if (!recorded) Log("No record of the source of " + result_path + ", saved by an earlier version: taken as this one's");
      Log("Skipping " + source_path + ": its result " + result_path + " exists");
      return Ending::Skipped;
    }
    // Sources whose names differ only in their extension (lake.jpg, lake.png) give one
    // result name for one result format: the later would replace the earlier.
    if (const auto earlier = runner_.saved_.find(result_path);
        earlier != runner_.saved_.end() && earlier->second != source_path)
      throw taken(earlier->second, "this run saved the result of");
    // Before the work, not after it: a folder that cannot take the result, or a name its
    // file system cannot hold, would waste it.
    ReplacingFile::CheckCreatable(result_path);
    RequireNameFits(result_path);
    // Claimed before the work too: of two processes given sources of one name at the same
    // moment (two shards of a list), the second learns it now and fails naming the first.
    // Only in an output folder, where the sources of every folder meet: beside its source
    // a result's name is its source's path, which only a source differing in its extension
    // shares (refused above within a run), and a record beside every photo of a user's
    // folders would be clutter. A result named by the caller is the caller's.
    if (!named_result_ && !settings_.output_directory.empty())
      if (const std::optional<std::string> other = claim_.Take(result_path, source_path))
        throw taken(*other, "the name is taken by the result, being made or made, of");
    const int width = reader.width();
    const int height = reader.height();
    RequirePixelLimit(source_path, width, height, settings_.pixel_limit);
    Log("Width: " + std::to_string(width) + " pixels");
    Log("Height: " + std::to_string(height) + " pixels");
    for (const std::string& note : reader.notes()) Log(note);

    Log("Memory allocation...");
    const JobMemory need = product->Need(reader, result_path, save_);
    AvailableMemory available = AvailableMemoryNow();
    // Beside the result of the job before, still being saved, this job's picture decoded
    // ahead, and what the jobs before kept or freed (held already, and counted again by
    // the need): when the job does not fit beside them, the saving ends, the rest is let
    // go, and the job is judged as it would be alone.
    if (!FitsBeside(need, runner_.saving_.bytes, available)) {
      ahead.reset();
      if (overlap_) overlap_->EndSaving();
      if (cancel_.IsCancelled()) return Ending::Cancelled;
      runner_.keep_.Clear();
      ReturnFreedMemory();
      available = AvailableMemoryNow();
    }
    product->RequireMemory(reader, result_path, save_, available);
    runner_.making_ = {result_path, need.AddressSpace()};
    held_by_files_ = need.files;
    engine_ = product->Engine(width, height);
    // Decoding and saving a large photo take seconds each: a stop ends them within a
    // strip of rows (or a read of the file, or a step of libwebp's), and nothing of the
    // image is saved.
    std::optional<LoadedPicture> loaded;
    if (ahead && ahead->Matches(reader)) {
      // Not decoded yet: the job before is ended first, its saving waited for, which goes
      // on behind as the decoding does and costs no time more, so that what it tells is
      // not held over the wait.
      if (overlap_ && !ahead->Done()) {
        overlap_->EndSaving();
        if (cancel_.IsCancelled()) return Ending::Cancelled;
      }
      loaded = ahead->Take();
    }
    ahead.reset();
    if (!loaded && !cancel_.IsCancelled()) loaded = reader.Decode(cancel_);
    if (!loaded || cancel_.IsCancelled()) return Ending::Cancelled;
    if (overlap_) overlap_->MakingBegins();
    runner_.keep_.for_next_picture = runner_.NextPictureHasSize(width, height);
    try {
      made_ = product->Make(std::move(*loaded), observer_, cancel_, progress_.Stages(product->Rebuilds()));
    } catch (const std::bad_alloc&) {
      throw NotEnoughMemory("Not enough memory to process \"" + source_path + "\" (" + std::to_string(width) + " x " +
                  std::to_string(height) + " pixels)");
    }
    if (!made_ || cancel_.IsCancelled()) return Ending::Cancelled;
    engine_ = made_->engine;
    // One result is saved at a time: the one before is saved first.
    if (overlap_) {
      overlap_->EndSaving();
      if (cancel_.IsCancelled()) return Ending::Cancelled;
    }
    // What the jobs before left serves the next picture only if it has this size, which
    // is known only of one decoded ahead; otherwise it would be held beside this saving.
    if (!runner_.NextPictureHasSize(width, height)) runner_.keep_.Clear();
    Log("Saving image " + result_path + "...");
    return Ending::Made;
  }

  // False when `cancel` stopped it: nothing was saved.
  bool Save(const CancellationToken& cancel) const {
    return SavePicture(made_->saved.picture, made_->saved.extras, result_path_, save_, cancel);
  }

  // What saving holds: the made picture, what the files take beside it, and the stack of
  // the thread that saves it.
  std::size_t SavingBytes() const {
    return Picture::BytesFor(made_->saved.picture.width(), made_->saved.picture.height()) + held_by_files_ +
           WorkerStackBytes(1);
  }

  // The result is saved: its record stays, and the run knows it as this source's.
  void Keep() {
    claim_.Keep();
    runner_.saved_[result_path_] = job_.FileName;
  }

  // A result's picture, once saved, serves the result of the picture decoded ahead when
  // that has its size (the job after this one has made its own by now); a preview's or a
  // sheet's, drawn by other hands, does not.
  void GiveBackPicture() {
    if (!sheet_ && settings_.preview_side <= 0 && made_ &&
        runner_.NextPictureHasSize(made_->saved.picture.width(), made_->saved.picture.height()))
      runner_.keep_.picture = std::move(made_->saved.picture);
  }

  int index() const { return index_; }
  const ImageJob& job() const { return job_; }
  const std::string& result_path() const { return result_path_; }
  AppearanceEngine engine() const { return engine_; }

 private:
  void Log(const std::string& line) { observer_.LogMessage(line); }

  JobRunner& runner_;
  const BatchSettings& settings_;
  int index_;
  ImageJob job_;
  std::optional<std::string> named_result_;
  const std::vector<JobParameters>* sheet_;
  BatchObserver& observer_;
  const CancellationToken& cancel_;
  JobOverlap* overlap_;
  ImageProgressReport progress_;
  SaveOptions save_;
  std::string result_path_;
  AppearanceEngine engine_ = settings_.engine;
  std::optional<MadePicture> made_;
  std::size_t held_by_files_ = 0;
  ResultClaim claim_;
};

JobRunner::SavingJob::SavingJob(const Clock& clock, const CancellationToken& run) : start_(clock.Now()), cancel_(&run) {}

JobRunner::SavingJob::~SavingJob() {
  cancel_.Cancel();
  if (saved_.valid()) saved_.wait();
}

JobRunner::JobRunner(const BatchSettings& settings, BatchObserver& observer, const CancellationToken& cancel,
                     const Clock& clock)
    : settings_(settings), observer_(observer), cancel_(cancel), clock_(clock) {}

JobRunner::~JobRunner() = default;

JobOutcome JobRunner::Run(int index, const ImageJob& job, const std::optional<std::string>& result_path,
                          const std::vector<JobParameters>* sheet) {
  auto started = Start(index, job, result_path, sheet, observer_, cancel_, nullptr);
  if (JobOutcome* ended = std::get_if<JobOutcome>(&started)) return std::move(*ended);
  return End(std::get<std::unique_ptr<SavingJob>>(std::move(started)), observer_);
}

std::variant<JobOutcome, std::unique_ptr<JobRunner::SavingJob>> JobRunner::Start(
    int index, const ImageJob& job, const std::optional<std::string>& result_path,
    const std::vector<JobParameters>* sheet, BatchObserver& observer, const CancellationToken& cancel,
    JobOverlap* overlap) {
  std::unique_ptr<SavingJob> saving(new SavingJob(clock_, cancel_));
  const auto seconds_until = [&](const Clock::Reading& end) {
    return std::chrono::duration<double>(end.steady - saving->start_.steady).count();
  };
  JobOutcome outcome;
  outcome.engine = settings_.engine;
  try {
    observer.ImageStarted(index, job.FileName);
    observer.LogMessage("Image: " + job.FileName);
    observer.LogMessage("Started at " + FormatLocalTimeOfDay(saving->start_.wall, settings_.time_pattern));
    saving->run_ = std::make_unique<ImageRun>(*this, index, job, result_path, sheet, observer, cancel, overlap);
    ImageRun& run = *saving->run_;
    const ImageRun::Ending ending = run.Make();
    making_ = {};
    if (ending == ImageRun::Ending::Made) {
      saving_ = {run.result_path(), run.SavingBytes()};
      const auto save = [&run, &token = saving->cancel_] { return run.Save(token); };
      try {
        saving->saved_ = std::async(overlap ? std::launch::async : std::launch::deferred, save);
      } catch (const std::system_error&) {
        // Without a thread of its own, the result is saved when the job is ended.
        saving->saved_ = std::async(std::launch::deferred, save);
      }
      return saving;
    }
    outcome.result_path = run.result_path();
    outcome.engine = run.engine();
    outcome.seconds = seconds_until(clock_.Now());
    outcome.peak_bytes = saving->resident_.Peak();
    if (ending == ImageRun::Ending::Cancelled) {
      outcome.status = JobStatus::Cancelled;
    } else {
      outcome.status = JobStatus::Skipped;
      outcome.message = "its result exists";
    }
  } catch (...) {
    // Whatever ended the job ends it as a failed job, in every front end alike.
    making_ = {};
    outcome.status = JobStatus::Failed;
    outcome.failure = std::current_exception();
    outcome.message = JobFailureMessage(job.FileName, outcome.failure, settings_.resource_advice);
    if (saving->run_) {
      outcome.engine = saving->run_->engine();
      outcome.result_path = saving->run_->result_path();
    }
    outcome.seconds = seconds_until(clock_.Now());
    outcome.peak_bytes = saving->resident_.Peak();
  }
  return outcome;
}

bool JobRunner::Saved(const SavingJob& saving) {
  return saving.saved_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

JobOutcome JobRunner::End(std::unique_ptr<SavingJob> saving, BatchObserver& observer) {
  ImageRun& run = *saving->run_;
  const auto seconds_until = [&](const Clock::Reading& end) {
    return std::chrono::duration<double>(end.steady - saving->start_.steady).count();
  };
  JobOutcome outcome;
  outcome.result_path = run.result_path();
  outcome.engine = run.engine();
  try {
    const bool saved = saving->saved_.get();
    saving_ = {};
    run.GiveBackPicture();
    if (saved) {
      run.Keep();
      observer.ImageSaved({run.index(), run.job().FileName, run.result_path()});
    }
    const Clock::Reading end = clock_.Now();
    outcome.seconds = seconds_until(end);
    outcome.peak_bytes = saving->resident_.Peak();
    if (!saved) {
      outcome.status = JobStatus::Cancelled;
      return outcome;
    }
    observer.LogMessage("Finished at " + FormatLocalTimeOfDay(end.wall, settings_.time_pattern));
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(end.steady - saving->start_.steady);
    observer.LogMessage("Computation time: " + FormatDuration(elapsed, settings_.time_pattern));
    observer.ImageFinished(run.index(), elapsed);
    outcome.status = JobStatus::Saved;
  } catch (...) {
    saving_ = {};
    outcome.status = JobStatus::Failed;
    outcome.failure = std::current_exception();
    outcome.message = JobFailureMessage(run.job().FileName, outcome.failure, settings_.resource_advice);
    outcome.seconds = seconds_until(clock_.Now());
    outcome.peak_bytes = saving->resident_.Peak();
  }
  return outcome;
}

bool JobRunner::NextPictureHasSize(int width, int height) const {
  return ahead_ && ahead_->HasSize(width, height);
}

void JobRunner::DecodeNextAhead(const ImageJob& job, const std::vector<JobParameters>* sheet) {
  if (ahead_ || cancel_.IsCancelled()) return;
  // Whatever keeps the picture from being decoded ahead meets the job again at its turn,
  // which tells it.
  try {
    const std::unique_ptr<JobProduct> product = ProductFor(job, sheet, settings_);
    PictureReader reader(job.FileName);
    const std::string result_path =
        InOutputDirectory(product->PathBeside(reader.format(), settings_.decimal_separator), settings_);
    if (result_path == making_.result_path || result_path == saving_.result_path) return;
    if (settings_.skip_existing && FileExists(result_path)) return;
    RequirePixelLimit(job.FileName, reader.width(), reader.height(), settings_.pixel_limit);
    const std::size_t pixels = static_cast<std::size_t>(reader.width()) * static_cast<std::size_t>(reader.height());
    JobMemory picture;
    picture.planes = Picture::BytesFor(reader.width(), reader.height()) + (reader.has_alpha() ? pixels : 0);
    picture.files = SourceDecodingBytes(reader);
    picture.thread_stacks = WorkerStackBytes(1);
    if (!FitsBeside(picture, making_.bytes + saving_.bytes, AvailableMemoryNow())) return;
    ahead_ = std::make_unique<orvex::DecodeAhead>(job.FileName, std::move(reader), cancel_);
  } catch (...) {
  }
}

}  // namespace orvex

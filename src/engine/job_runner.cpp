#include "engine/job_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <new>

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
#include "support/resident_peak.h"

namespace orvex {
namespace {

// The results a run has saved, by path, with the source of each.
using SavedResults = std::map<std::string, std::string>;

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

// The percentage of an image a progress bar shows, from the long stages' own fractions.
// A full-image job is all comparison pass; in a sub-sampled one the pass on the small grid
// took about four fifths of the time of the pass and the rebuild together (12 MP, factor 8).
// The loading, the scaling and the saving take seconds at most and are not counted.
class ImageProgressReport {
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

// What `job` saves under `settings`: a contact sheet of `sheet`, or its fast view, or its
// result, made with what the run keeps from one picture to the next.
std::unique_ptr<JobProduct> ProductFor(const ImageJob& job, const std::vector<JobParameters>* sheet,
                                       const BatchSettings& settings, EnhancementKeep* keep = nullptr) {
  if (sheet) return MakeSheetProduct(job, *sheet, settings.threads);
  if (settings.preview_side > 0) return MakePreviewProduct(job, settings.preview_side, settings.threads);
  return MakeResultProduct(job, settings.engine, settings.threads, keep);
}

class ImageRun {
 public:
  ImageRun(int index, const ImageJob& job, const std::optional<std::string>& named_result,
           const std::vector<JobParameters>* sheet, const BatchSettings& settings, BatchObserver& observer,
           const CancellationToken& cancel, SavedResults& saved, EnhancementKeep& keep)
      : index_(index), job_(job), named_result_(named_result), sheet_(sheet), settings_(settings),
        observer_(observer), cancel_(cancel), saved_(saved), keep_(keep), progress_(index, observer) {}

  enum class Ending { Saved, Skipped, Cancelled };

  // Load, compute, save.
  Ending Process() {
    const std::string& source_path = job_.FileName;
    const std::unique_ptr<JobProduct> product = ProductFor(job_, sheet_, settings_, &keep_);
    // The header only: the size it gives is judged before anything is decoded.
    PictureReader reader(source_path);
    const SaveOptions save = product->Saving(reader.format());
    const std::string result_path =
        named_result_ ? *named_result_
                      : InOutputDirectory(product->PathBeside(reader.format(), settings_.decimal_separator), settings_);
    result_path_ = result_path;
    const auto taken = [&](const std::string& other, const std::string& how) {
      return Error("Cannot save the result of \"" + source_path + "\" as \"" + result_path + "\": " + how + " \"" +
                   other + "\", another source of that name; " +
                   (settings_.output_directory.empty() ? product->SameNameAdvice()
                                                       : settings_.same_name_advice));
    };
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
    if (const auto earlier = saved_.find(result_path); earlier != saved_.end() && earlier->second != source_path)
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
    AvailableMemory available = AvailableMemoryNow();
    // What the pictures before kept is held already and counted again by the need: when
    // the job does not fit beside it, it goes, and the job is judged as it would be alone.
    if (!FitsBeside(product->Need(reader, result_path, save), 0, available)) {
      keep_.Clear();
      available = AvailableMemoryNow();
    }
    product->RequireMemory(reader, result_path, save, available);
    engine_ = product->Engine(width, height);
    // Decoding and saving a large photo take seconds each: a stop ends them within a
    // strip of rows (or a read of the file, or a step of libwebp's), and nothing of the
    // image is saved.
    std::optional<LoadedPicture> loaded = reader.Decode(cancel_);
    if (!loaded || cancel_.IsCancelled()) return Ending::Cancelled;
    std::optional<MadePicture> made;
    try {
      made = product->Make(std::move(*loaded), observer_, cancel_, progress_.Stages(product->Rebuilds()));
    } catch (const std::bad_alloc&) {
      throw NotEnoughMemory("Not enough memory to process \"" + source_path + "\" (" + std::to_string(width) + " x " +
                  std::to_string(height) + " pixels)");
    }
    if (!made || cancel_.IsCancelled()) return Ending::Cancelled;
    engine_ = made->engine;
    Log("Saving image " + result_path + "...");
    if (!SavePicture(made->saved.picture, made->saved.extras, result_path, save, cancel_)) return Ending::Cancelled;
    claim_.Keep();
    saved_[result_path] = source_path;
    observer_.ImageSaved({index_, source_path, result_path});
    return Ending::Saved;
  }

  const std::string& result_path() const { return result_path_; }
  AppearanceEngine engine() const { return engine_; }

 private:
  void Log(const std::string& line) { observer_.LogMessage(line); }

  int index_;
  const ImageJob& job_;
  const std::optional<std::string>& named_result_;
  const std::vector<JobParameters>* sheet_;
  const BatchSettings& settings_;
  BatchObserver& observer_;
  const CancellationToken& cancel_;
  SavedResults& saved_;
  EnhancementKeep& keep_;
  ImageProgressReport progress_;
  std::string result_path_;
  AppearanceEngine engine_ = settings_.engine;
  ResultClaim claim_;
};

}  // namespace

JobRunner::JobRunner(const BatchSettings& settings, BatchObserver& observer, const CancellationToken& cancel,
                     const Clock& clock)
    : settings_(settings), observer_(observer), cancel_(cancel), clock_(clock) {}

JobRunner::~JobRunner() = default;

JobOutcome JobRunner::Run(int index, const ImageJob& job, const std::optional<std::string>& result_path,
                          const std::vector<JobParameters>* sheet) {
  JobOutcome outcome;
  outcome.engine = settings_.engine;
  const Clock::Reading start = clock_.Now();
  const auto seconds_until = [&](const Clock::Reading& end) {
    return std::chrono::duration<double>(end.steady - start.steady).count();
  };
  // Measured apart from the process's own peak, which outside tools read.
  ResidentPeakSampler resident;
  std::optional<ImageRun> run;
  try {
    observer_.ImageStarted(index, job.FileName);
    observer_.LogMessage("Image: " + job.FileName);
    observer_.LogMessage("Started at " + FormatLocalTimeOfDay(start.wall, settings_.time_pattern));
    run.emplace(index, job, result_path, sheet, settings_, observer_, cancel_, saved_, keep_);
    const ImageRun::Ending ending = run->Process();
    outcome.result_path = run->result_path();
    outcome.engine = run->engine();
    const Clock::Reading end = clock_.Now();
    outcome.seconds = seconds_until(end);
    outcome.peak_bytes = resident.Peak();
    if (ending == ImageRun::Ending::Cancelled) {
      outcome.status = JobStatus::Cancelled;
      return outcome;
    }
    if (ending == ImageRun::Ending::Skipped) {
      outcome.status = JobStatus::Skipped;
      outcome.message = "its result exists";
      return outcome;
    }
    observer_.LogMessage("Finished at " + FormatLocalTimeOfDay(end.wall, settings_.time_pattern));
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(end.steady - start.steady);
    observer_.LogMessage("Computation time: " + FormatDuration(elapsed, settings_.time_pattern));
    observer_.ImageFinished(index, elapsed);
    outcome.status = JobStatus::Saved;
  } catch (...) {
    // Whatever ended the job ends it as a failed job, in every front end alike.
    outcome.status = JobStatus::Failed;
    outcome.failure = std::current_exception();
    outcome.message = JobFailureMessage(job.FileName, outcome.failure, settings_.resource_advice);
    if (run) {
      outcome.engine = run->engine();
      outcome.result_path = run->result_path();
    }
    outcome.seconds = seconds_until(clock_.Now());
    outcome.peak_bytes = resident.Peak();
  }
  return outcome;
}

}  // namespace orvex

#pragma once

#include <chrono>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "appearance/visual_appearance.h"
#include "engine/image_job.h"
#include "engine/job_parameters.h"
#include "engine/picture_enhancement.h"
#include "engine/pixel_limit.h"
#include "io/picture.h"
#include "support/cancellation.h"
#include "support/log_sink.h"
#include "support/resident_peak.h"

namespace orvex {

// The percentage of a sub-sampled image's progress at which its pass ends and its
// rebuild begins (job_runner.cpp says why), for every front end that shows one.
inline constexpr int kSubsampledPassShare = 80;

// What the front end decides from the user's locale and choices.
struct BatchSettings {
  std::string decimal_separator = ".";  // in result names
  std::string time_pattern = "HH:mm:ss";  // the locale's long time format, Qt notation
  AppearanceEngine engine = AppearanceEngine::Auto;
  int threads = 0;  // 0: every core
  // Where results are saved, under the names they would have beside their sources; empty:
  // beside the sources.
  std::string output_directory;
  // A job whose result file exists is skipped: results are only ever renamed into place
  // complete, so an existing one is whole, and a run started again finishes the work
  // without redoing it.
  bool skip_existing = false;
  // What every job saves: 0, its result; a longer side in pixels, the fast view of its
  // settings at that size (a preview for choosing settings, MakePreviewProduct). A job
  // given a contact sheet's settings saves the sheet.
  int preview_side = 0;
  // Said after the system refused a job a resource (a thread, a mapping): what the user
  // of this front end can change.
  std::string resource_advice = "A smaller job may go through.";
  // A source of more pixels is refused from its header, before it is decoded.
  PixelLimit pixel_limit;
  // Said when a result in the output folder is another source's of the same name: how
  // this front end keeps both.
  std::string same_name_advice = "give sources of one name from different folders different output folders";
};

// An image whose result has been saved, as the front ends learn of it.
struct SavedImage {
  int index = 0;  // the job's row
  std::string source_path;
  std::string result_path;
};

// The log, the progress bar (images finished of the job count at the start), and the
// images as they start and are saved. Called on the run's thread.
class BatchObserver : public LogSink {
 public:
  virtual void ProgressChanged(int finished, int total) = 0;
  virtual void ImageStarted(int /*index*/, const std::string& /*source_path*/) {}
  // How far the image at row `index` has got, 0 ... 99 percent, each value once and in
  // increasing order; its end is the ProgressChanged that follows.
  virtual void ImageProgress(int /*index*/, int /*percent*/) {}
  virtual void ImageSaved(const SavedImage& /*image*/) {}
  // The image at row `index` is done: saved, and its computation time logged.
  virtual void ImageFinished(int /*index*/, std::chrono::seconds /*computation_time*/) {}
};

class Clock {
 public:
  struct Reading {
    std::chrono::system_clock::time_point wall;  // shown as a time of day
    std::chrono::steady_clock::time_point steady;  // measures the computation time
  };
  virtual ~Clock() = default;
  virtual Reading Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  Reading Now() const override {
    return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
  }
};

enum class JobStatus { Saved, Skipped, Failed, Cancelled };

// How one job ended, with what a report of the run says of it.
struct JobOutcome {
  JobStatus status = JobStatus::Saved;
  std::string result_path;  // Saved, or Skipped for an existing result; empty when unknown
  std::string message;  // Failed: which file and what went wrong; Skipped: why
  // The engine that computed the pass (`auto` resolved); `requested` when it never ran.
  AppearanceEngine engine = AppearanceEngine::Auto;
  double seconds = 0;  // from the start of the job to its end, loading and saving included
  // The most the process held resident during the job, sampled while it ran.
  std::optional<std::size_t> peak_bytes;
  // Failed: what ended the job, for a front end that tells failures apart by their kind
  // (the Python module raises MemoryError, OSError, ...); `message` is its wording.
  std::exception_ptr failure;
};

// What a run that overlaps its jobs (RunJobs) does for the runner between the steps of
// one job: the job before it may still be saving its result, and the next job's picture
// may be decoded ahead. Called on the run's thread, from within JobRunner::Start.
class JobOverlap {
 public:
  virtual ~JobOverlap() = default;
  // The job before, whose result is being saved, is to end now: waits for its saving and
  // tells how it ended. Afterwards the job in progress may have been abandoned (its token
  // cancelled), for the run ends with the one before.
  virtual void EndSaving() = 0;
  // The job's picture is decoded and its making begins: the time to take the next job and
  // decode its picture ahead (JobRunner::DecodeNextAhead).
  virtual void MakingBegins() = 0;
};

class DecodeAhead;

// Runs one job after another for a front end, remembering the results it saved so that
// two sources never silently share one result file. Logs each image as the window's memo
// shows it, and tells `observer` when an image starts and finishes; the progress of the
// run as a whole is the caller's.
class JobRunner {
 public:
  JobRunner(const BatchSettings& settings, BatchObserver& observer, const CancellationToken& cancel,
            const Clock& clock);
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Loads, computes and saves the job at row `index`: with `sheet`, a contact sheet of
  // those settings tried on its picture; otherwise what the settings say. Nothing escapes
  // as an exception: a failure of any kind is a Failed outcome with a message naming the
  // file and the cause, and no partial result file is left. The file is saved under
  // `result_path` when one is given (a caller that names its one result itself), in place
  // of the name the settings give (beside the source, or in the output directory);
  // skip_existing applies to it alike.
  JobOutcome Run(int index, const ImageJob& job, const std::optional<std::string>& result_path = std::nullopt,
                 const std::vector<JobParameters>* sheet = nullptr);

  // A job whose result is being saved: on a thread of its own when it was started with an
  // overlap, otherwise when it is ended.
  class SavingJob;

  // Run in two parts, for a run that overlaps its jobs: the job's steps up to its saving,
  // told to `observer` and stopped by `cancel` (the run's own, or one that abandons this
  // job alone). Gives how the job ended when it ended before its saving (skipped, failed,
  // stopped), or its saving, which End finishes. With `overlap`, the saving goes on on a
  // thread of its own while the caller goes on, the job's picture is taken from
  // DecodeNextAhead when it was decoded ahead, and `overlap` is called between the steps.
  std::variant<JobOutcome, std::unique_ptr<SavingJob>> Start(int index, const ImageJob& job,
                                                             const std::optional<std::string>& result_path,
                                                             const std::vector<JobParameters>* sheet,
                                                             BatchObserver& observer, const CancellationToken& cancel,
                                                             JobOverlap* overlap);
  // Whether the saving is over, so that End would not wait.
  static bool Saved(const SavingJob& saving);
  // Waits for the saving and tells `observer` the rest of the job (its result saved, the
  // time it took); how it ended.
  JobOutcome End(std::unique_ptr<SavingJob> saving, BatchObserver& observer);

  // Starts decoding the picture of `job` on a thread of its own, for the job's Start to
  // take, where that is safe and room allows: not when its result exists under
  // skip_existing or is the one the job in progress or the one being saved makes, not
  // beyond the pixel limit, and only when the memory holds the picture beside the job in
  // progress and the result being saved. Otherwise, or when its header cannot be read
  // (which its turn reports), nothing is decoded ahead. One picture at a time.
  void DecodeNextAhead(const ImageJob& job, const std::vector<JobParameters>* sheet);

  // What the jobs so far have left for the next picture.
  const EnhancementKeep& Kept() const { return keep_; }

 private:
  // What the run holds for the job in progress and for the one being saved, by result path.
  struct Held {
    std::string result_path;
    std::size_t bytes = 0;
  };
  // One job's steps, and the percentages it reports (job_runner.cpp).
  class ImageRun;
  class ImageProgressReport;

  // Whether the picture decoded ahead, the next job's, has this size: what a job leaves
  // in keep_ serves that one only.
  bool NextPictureHasSize(int width, int height) const;

  const BatchSettings& settings_;
  BatchObserver& observer_;
  const CancellationToken& cancel_;
  const Clock& clock_;
  std::map<std::string, std::string> saved_;  // result path -> source path
  Held making_;  // the job between its memory check and its saving
  Held saving_;  // the job whose result is being saved behind the next one
  std::unique_ptr<orvex::DecodeAhead> ahead_;
  EnhancementKeep keep_;  // what one picture's enhancement leaves for the next
};

// A job from its start to its end: what it measures over its whole life, its steps, and
// the saving of its result.
class JobRunner::SavingJob {
 public:
  // A saving nobody ended (the run ended by an exception) is stopped: nothing of it stays.
  ~SavingJob();
  SavingJob(const SavingJob&) = delete;
  SavingJob& operator=(const SavingJob&) = delete;

 private:
  friend class JobRunner;
  SavingJob(const Clock& clock, const CancellationToken& run);

  const Clock::Reading start_;
  // Measured apart from the process's own peak, which outside tools read.
  ResidentPeakSampler resident_;
  std::unique_ptr<ImageRun> run_;
  CancellationToken cancel_;  // the saving's: the run's stop ends it, whatever the job's token
  std::future<bool> saved_;
};

}  // namespace orvex

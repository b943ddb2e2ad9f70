#include "engine/batch_run.h"

#include <new>

#include "appearance/distance_table.h"
#include "engine/job_validation.h"
#include "engine/memory_estimate.h"
#include "engine/result_path.h"
#include "engine/time_text.h"
#include "planes/transfer.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"
#include "subsample/local_linear_lut.h"
#include "subsample/subsample_image.h"
#include "support/error.h"

namespace orvex {
namespace {

// One image's planes and sizes, released together on every path out of the image.
struct ImageWorkspace {
  int FullWidth = 0;
  int FullHeight = 0;
  int ImageWidth = 0;  // the working size: full, or the small grid of a sub-sampled job
  int ImageHeight = 0;
  FloatPlaneSet InputPlanes;
  FloatPlaneSet OriginalPlanes;
  IntPlaneSet OutputPlanes;
  FloatPlaneSet AppearancePlanes;
  orvex::DistanceTable DistanceTable;
  orvex::MeanGray MeanGray = kDefaultMeanGray;
};

void Scale(const ImageJob& job, ImageWorkspace& work) {
  if (job.Scaling == Scaling::Linear)
    ScaleLinear(work.AppearancePlanes, work.OutputPlanes, work.ImageWidth, work.ImageHeight);
  else
    ScaleWPGW(work.AppearancePlanes, work.MeanGray, work.OutputPlanes, work.ImageWidth,
              work.ImageHeight);
}

class ImageRun {
 public:
  ImageRun(const ImageJob& job, const BatchSettings& settings, BatchObserver& observer,
           const CancellationToken& cancel, BatchRunState& state)
      : job_(job), settings_(settings), observer_(observer), cancel_(cancel), state_(state) {}

  // Steps 4 to 17 of one image: load, compute, save. False when cancelled.
  bool Process() {
    ValidateJob(job_);
    state_.sorgente = Picture::Load(state_.SourcePath);
    state_.ResultPath = BuildResultPath(job_, settings_.decimal_separator);
    const int width = state_.sorgente.width();
    const int height = state_.sorgente.height();
    Log("Width: " + std::to_string(width) + " pixels");
    Log("Height: " + std::to_string(height) + " pixels");
    state_.destinazione = state_.sorgente;

    Log("Memory allocation...");
    RequireMemory(state_.SourcePath, job_, width, height, settings_.engine,
                  EstimateJobMemory(job_, width, height, settings_.engine, settings_.threads),
                  AvailableMemoryBytes());
    ImageWorkspace work;
    try {
      Allocate(work, width, height);
    } catch (const std::bad_alloc&) {
      throw Error("Not enough memory to process \"" + state_.SourcePath + "\" (" +
                  std::to_string(width) + " x " + std::to_string(height) + " pixels)");
    }

    Log("Precalculation of parameters...");
    PrecalcParameters(job_.DistanceKind, job_.Alfa, work.DistanceTable);
    resetapp(work.AppearancePlanes, work.ImageWidth, work.ImageHeight);

    Log("Loading image...");
    Carica(state_.sorgente, work.InputPlanes, settings_.threads);
    if (job_.KeepOriginalGray) {
      Log("Calculating the mean gray of the original image");
      work.MeanGray = DeterminaMedieCanali(work.InputPlanes, width, height);
    }

    const bool subsampled = job_.SubsetMode == SubsetMode::Subsampled;
    if (subsampled) {
      Log("Creating subsampled image...");
      SubsampleImage(work.InputPlanes, work.InputPlanes, width, height, job_.SubFactor,
                     work.OriginalPlanes, settings_.threads);
    }
    if (!ComputeAppearance(work)) return false;
    Scale(job_, work);
    if (subsampled) {
      Log("Generating full image using Local Linear LUT...");
      if (!LocalLinearLUT(job_.SubFactor, work.OriginalPlanes, work.InputPlanes, work.OutputPlanes,
                          width, height, settings_.threads, cancel_))
        return false;
    }

    Salva(state_.destinazione, work.OutputPlanes, width, height, settings_.threads);
    Log("Saving image " + state_.ResultPath + "...");
    state_.destinazione.Save(state_.ResultPath);
    return true;
  }

 private:
  void Log(const std::string& line) { observer_.LogMessage(line); }

  void Allocate(ImageWorkspace& work, int width, int height) {
    work.FullWidth = work.ImageWidth = width;
    work.FullHeight = work.ImageHeight = height;
    work.InputPlanes = FloatPlaneSet(width, height);
    work.OutputPlanes = IntPlaneSet(width, height);
    if (job_.SubsetMode == SubsetMode::Subsampled) {
      work.OriginalPlanes = FloatPlaneSet(width, height);
      work.ImageWidth = width / job_.SubFactor;
      work.ImageHeight = height / job_.SubFactor;
    }
    work.AppearancePlanes = FloatPlaneSet(work.ImageWidth, work.ImageHeight);
    work.DistanceTable = orvex::DistanceTable(work.ImageWidth, work.ImageHeight);
  }

  bool ComputeAppearance(ImageWorkspace& work) {
    const PassContext context{observer_, cancel_, settings_.threads};
    // A pass may finish its last work just as the cancellation arrives; the image is
    // abandoned all the same.
    return ComputeVisualAppearance(settings_.engine, work.InputPlanes, work.AppearancePlanes,
                                   work.ImageWidth, work.ImageHeight, job_.Shape,
                                   job_.InverseSlope, work.DistanceTable, context) &&
           !cancel_.IsCancelled();
  }

  const ImageJob& job_;
  const BatchSettings& settings_;
  BatchObserver& observer_;
  const CancellationToken& cancel_;
  BatchRunState& state_;
};

}  // namespace

BatchOutcome RunBatch(const JobTable& jobs, const BatchSettings& settings, BatchObserver& observer,
                      const CancellationToken& cancel, const Clock& clock, BatchRunState& state) {
  observer.LogMessage("Starting computation...");
  const int total = jobs.JobCount();
  observer.ProgressChanged(0, total);

  for (int i = 0;; ++i) {
    const std::optional<ImageJob> job = jobs.Row(i);
    if (!job) break;
    if (cancel.IsCancelled()) return BatchOutcome::Cancelled;

    state.SourcePath = job->FileName;
    observer.LogMessage("Image: " + state.SourcePath);
    const Clock::Reading start = clock.Now();
    observer.LogMessage("Started at " + FormatLocalTimeOfDay(start.wall, settings.time_pattern));
    state.BasePath = BasePathOf(state.SourcePath);

    if (!ImageRun(*job, settings, observer, cancel, state).Process()) return BatchOutcome::Cancelled;

    const Clock::Reading end = clock.Now();
    observer.LogMessage("Finished at " + FormatLocalTimeOfDay(end.wall, settings.time_pattern));
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(end.steady - start.steady);
    observer.LogMessage("Computation time: " + FormatDuration(elapsed, settings.time_pattern));
    observer.ProgressChanged(i + 1, total);
  }
  return BatchOutcome::Completed;
}

}  // namespace orvex

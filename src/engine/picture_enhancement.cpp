#include "engine/picture_enhancement.h"

#include <string>

#include "appearance/distance_table.h"
#include "appearance/engine_choice.h"
#include "io/picture_planes.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"
#include "subsample/full_resolution_rebuild.h"
#include "subsample/subsample_image.h"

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

ImageWorkspace Allocate(const ImageJob& job, int width, int height) {
  ImageWorkspace work;
  work.FullWidth = width;
  work.FullHeight = height;
  const WorkingSize working = WorkingSizeOf(job, width, height);
  work.ImageWidth = working.width;
  work.ImageHeight = working.height;
  work.InputPlanes = FloatPlaneSet(width, height);
  work.OutputPlanes = IntPlaneSet(width, height);
  if (job.SubsetMode == SubsetMode::Subsampled) work.OriginalPlanes = FloatPlaneSet(width, height);
  work.AppearancePlanes = FloatPlaneSet(work.ImageWidth, work.ImageHeight);
  work.DistanceTable = orvex::DistanceTable(work.ImageWidth, work.ImageHeight);
  return work;
}

void Scale(const ImageJob& job, ImageWorkspace& work) {
  if (job.Scaling == Scaling::Linear)
    ScaleLinear(work.AppearancePlanes, work.OutputPlanes, work.ImageWidth, work.ImageHeight);
  else
    ScaleWhitePointGrayWorld(work.AppearancePlanes, work.MeanGray, work.OutputPlanes, work.ImageWidth,
                             work.ImageHeight);
}

}  // namespace

WorkingSize WorkingSizeOf(const ImageJob& job, int width, int height) {
  if (job.SubsetMode != SubsetMode::Subsampled || job.SubFactor < 1) return {width, height};
  return {width / job.SubFactor, height / job.SubFactor};
}

AppearanceEngine EngineForJob(const ImageJob& job, int width, int height, AppearanceEngine requested) {
  const WorkingSize working = WorkingSizeOf(job, width, height);
  return ResolveAppearanceEngine(requested,
                                 JobPassFacts(working.width, working.height, job.Shape, job.InverseSlope, job.Alfa));
}

Enhancement EnhancePicture(const Picture& source, const ImageJob& job, AppearanceEngine requested, int threads,
                           LogSink& log, const CancellationToken& cancel, const EnhancementProgress& progress) {
  const int width = source.width();
  const int height = source.height();
  ImageWorkspace work = Allocate(job, width, height);
  Enhancement enhancement{false, Picture(width, height)};

  log.LogMessage("Precalculation of parameters...");
  FillDistanceTable(job.DistanceKind, job.Alfa, work.DistanceTable);
  ClearAppearance(work.AppearancePlanes, work.ImageWidth, work.ImageHeight);

  log.LogMessage("Loading image...");
  CopyPictureToPlanes(source, work.InputPlanes, threads);
  if (job.KeepOriginalGray) {
    log.LogMessage("Calculating the mean gray of the original image");
    work.MeanGray = ChannelMeanGray(work.InputPlanes, width, height);
  }

  const bool subsampled = job.SubsetMode == SubsetMode::Subsampled;
  if (subsampled) {
    log.LogMessage("Creating subsampled image...");
    SubsampleImage(work.InputPlanes, work.InputPlanes, width, height, job.SubFactor, work.OriginalPlanes, threads);
  }
  const PassFacts facts = JobPassFacts(work.ImageWidth, work.ImageHeight, job.Shape, job.InverseSlope, job.Alfa);
  const AppearanceEngine engine = ResolveAppearanceEngine(requested, facts);
  if (const std::string note = EngineSubstitutionNote(requested, engine, facts); !note.empty()) log.LogMessage(note);
  const PassContext context{log, cancel, threads, progress.pass};
  // A pass may finish its last work just as the cancellation arrives; the image is
  // abandoned all the same.
  if (!RunAppearanceEngine(engine, work.InputPlanes, work.AppearancePlanes, work.ImageWidth, work.ImageHeight,
                           job.Shape, job.InverseSlope, work.DistanceTable, context) ||
      cancel.IsCancelled())
    return enhancement;
  Scale(job, work);
  if (subsampled) {
    log.LogMessage("Generating full image using Local Linear LUT...");
    if (!RebuildFullResolution(job.SubFactor, work.OriginalPlanes, work.InputPlanes, work.OutputPlanes, width,
                               height, threads, cancel, progress.rebuild))
      return enhancement;
  }
  CopyPlanesToPicture(work.OutputPlanes, width, height, enhancement.result, threads);
  enhancement.completed = true;
  return enhancement;
}

}  // namespace orvex

#include "engine/picture_enhancement.h"

#include <cstdint>
#include <optional>
#include <string>

#include "appearance/distance_table.h"
#include "appearance/engine_choice.h"
#include "appearance/grid_engine.h"
#include "appearance/weight_source.h"
#include "engine/grid_scaling.h"
#include "io/picture_planes.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"
#include "subsample/full_resolution_rebuild.h"
#include "subsample/subsample_image.h"

namespace orvex {
namespace {

// A plane, plane set or picture of width x height: `kept` when it is of that size (its
// values are the last picture's), otherwise a new one, zero-filled.
template <typename Planes>
Planes KeptOrNew(Planes* kept, int width, int height) {
  if (!kept) return Planes(width, height);
  Planes taken = std::move(*kept);
  *kept = Planes();
  if (taken.width() == width && taken.height() == height) return taken;
  taken = Planes();  // gone before the new one is had
  return Planes(width, height);
}

// Hands `planes` over to `keep` for the next picture (unless they are gone already, or no
// picture of their size follows), or lets them go.
template <typename Planes>
void Keep(Planes& planes, EnhancementKeep* keep, Planes EnhancementKeep::*part) {
  if (keep && keep->for_next_picture && planes.width() > 0) keep->*part = std::move(planes);
  planes = Planes();
}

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

void Scale(const ImageJob& job, ImageWorkspace& work, int threads) {
  if (job.Scaling == Scaling::Linear)
    ScaleLinear(work.AppearancePlanes, work.OutputPlanes, work.ImageWidth, work.ImageHeight, threads);
  else
    ScaleWhitePointGrayWorld(work.AppearancePlanes, work.MeanGray, work.OutputPlanes, work.ImageWidth,
                             work.ImageHeight, threads);
}

// Any job on any engine, on planes of floats: the input, its full-size copy for a
// sub-sampled job, the appearance, the output levels and the distance table.
Enhancement EnhanceOnPlanes(const Picture& source, const ImageJob& job, AppearanceEngine requested, int threads,
                            LogSink& log, const CancellationToken& cancel, const EnhancementProgress& progress) {
  const int width = source.width();
  const int height = source.height();
  ImageWorkspace work = Allocate(job, width, height);
  Enhancement enhancement{false, Picture(width, height)};

  // The set-up of a large picture takes seconds too: the cancellation is looked at
  // between its steps, and within the table of weights.
  log.LogMessage("Precalculation of parameters...");
  if (!FillDistanceTable(job.DistanceKind, job.Alfa, work.DistanceTable, cancel)) return enhancement;
  ClearAppearance(work.AppearancePlanes, work.ImageWidth, work.ImageHeight);
  if (cancel.IsCancelled()) return enhancement;

  log.LogMessage("Loading image...");
  CopyPictureToPlanes(source, work.InputPlanes, threads, &cancel);
  if (cancel.IsCancelled()) return enhancement;
  if (job.KeepOriginalGray) {
    log.LogMessage("Calculating the mean gray of the original image");
    work.MeanGray = ChannelMeanGray(work.InputPlanes, width, height);
  }

  const bool subsampled = job.SubsetMode == SubsetMode::Subsampled;
  if (subsampled) {
    if (cancel.IsCancelled()) return enhancement;
    log.LogMessage("Creating subsampled image...");
    SubsampleImage(work.InputPlanes, work.InputPlanes, width, height, job.SubFactor, work.OriginalPlanes, threads,
                   &cancel);
  }
  if (cancel.IsCancelled()) return enhancement;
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
  Scale(job, work, threads);
  if (cancel.IsCancelled()) return enhancement;
  if (subsampled) {
    log.LogMessage("Generating full image using Local Linear LUT...");
    if (!RebuildFullResolution(job.SubFactor, work.OriginalPlanes, work.InputPlanes, work.OutputPlanes, width,
                               height, threads, cancel, progress.rebuild))
      return enhancement;
  }
  CopyPlanesToPicture(work.OutputPlanes, width, height, enhancement.result, threads, &cancel);
  if (cancel.IsCancelled()) return Enhancement{};
  enhancement.completed = true;
  return enhancement;
}

// The source's levels, the source itself released when `owned` is it, and the mean gray
// the job scales to; false when cancelled on the way.
bool LoadLevels(const Picture& source, Picture* owned, const ImageJob& job, int threads, LogSink& log,
                const CancellationToken& cancel, LevelPlaneSet& levels, MeanGray& gray) {
  // Read before the source may go.
  const int width = source.width();
  const int height = source.height();
  log.LogMessage("Loading image...");
  CopyPictureToPlanes(source, levels, threads, &cancel);
  if (owned) *owned = Picture();
  if (cancel.IsCancelled()) return false;
  if (job.KeepOriginalGray) {
    log.LogMessage("Calculating the mean gray of the original image");
    gray = ChannelMeanGray(levels, width, height);
  }
  return !cancel.IsCancelled();
}

// The output levels as the result picture, made once the planes before it are freed.
Enhancement PictureOfLevels(const LevelPlaneSet& levels, int width, int height, int threads,
                            const CancellationToken& cancel, EnhancementKeep* keep) {
  Enhancement enhancement;
  enhancement.result = KeptOrNew(keep ? &keep->picture : nullptr, width, height);
  CopyPlanesToPicture(levels, width, height, enhancement.result, threads, &cancel);
  if (cancel.IsCancelled()) return Enhancement{};
  enhancement.completed = true;
  return enhancement;
}

// A full-image job on the grid engine, on a byte per level: the grid reads levels, takes
// its weights from their formula (no table of the picture's size) and hands over each
// channel's appearance a column at a time, twice, to be scaled into the channel's own
// levels (GridScaling): no full-size plane of floats at all. The log lines and the
// results are those of the general path. `owned`, when given, is the source itself,
// released as soon as its levels are read.
Enhancement EnhanceOnGrid(const Picture& source, Picture* owned, const ImageJob& job, int threads, LogSink& log,
                          const CancellationToken& cancel, WorkProgress* progress, EnhancementKeep* keep) {
  const int width = source.width();
  const int height = source.height();
  log.LogMessage("Precalculation of parameters...");
  LevelPlaneSet levels = KeptOrNew(keep ? &keep->levels : nullptr, width, height);
  MeanGray gray = kDefaultMeanGray;
  Enhancement enhancement;
  // Every path out hands the levels over, the pass's values in them of no use to the next.
  struct Handover {
    LevelPlaneSet& levels;
    EnhancementKeep* keep;
    ~Handover() { Keep(levels, keep, &EnhancementKeep::levels); }
  } const handover{levels, keep};
  if (!LoadLevels(source, owned, job, threads, log, cancel, levels, gray)) return enhancement;

  const std::optional<int> cell = GridCellFor(JobPassFacts(width, height, job.Shape, job.InverseSlope, job.Alfa));
  const WeightSource weights(job.Alfa);
  const PassContext context{log, cancel, threads, progress};
  GridScaling scaling(job.Scaling, gray, levels, width);
  const bool completed = RunGridPass({levels, width, height, job.Shape, job.InverseSlope, weights, cell.value_or(0)},
                                     scaling.Readings(), context, nullptr, keep ? &keep->grid : nullptr);
  if (keep && !keep->for_next_picture) keep->grid.Clear();
  if (!completed || cancel.IsCancelled()) return enhancement;
  return PictureOfLevels(levels, width, height, threads, cancel, keep);
}

// A sub-sampled job on the picture's levels: the block means go to a small plane set of
// their own, the pass and the scaling run on the small grid, and the rebuild reads each
// pixel's level and writes its output level in place, so that the only full-size planes
// are a byte per level. A 20-megapixel job holds less than a fifth of what planes of
// floats take, with the same log lines and results.
Enhancement EnhanceSubsampled(const Picture& source, Picture* owned, const ImageJob& job, AppearanceEngine requested,
                              int threads, LogSink& log, const CancellationToken& cancel,
                              const EnhancementProgress& progress, EnhancementKeep* keep) {
  const int width = source.width();
  const int height = source.height();
  const int factor = job.SubFactor;
  const WorkingSize working = WorkingSizeOf(job, width, height);
  const int cells_x = static_cast<int>((static_cast<std::int64_t>(width) + factor - 1) / factor);
  const int cells_y = static_cast<int>((static_cast<std::int64_t>(height) + factor - 1) / factor);
  FloatPlaneSet block_means(cells_x, cells_y);
  FloatPlaneSet appearance(working.width, working.height);
  IntPlaneSet small_levels(working.width, working.height);
  DistanceTable weights(working.width, working.height);

  Enhancement enhancement;
  log.LogMessage("Precalculation of parameters...");
  if (!FillDistanceTable(job.DistanceKind, job.Alfa, weights, cancel)) return enhancement;

  LevelPlaneSet levels = KeptOrNew(keep ? &keep->levels : nullptr, width, height);
  struct Handover {
    LevelPlaneSet& levels;
    EnhancementKeep* keep;
    ~Handover() { Keep(levels, keep, &EnhancementKeep::levels); }
  } const handover{levels, keep};
  MeanGray gray = kDefaultMeanGray;
  if (!LoadLevels(source, owned, job, threads, log, cancel, levels, gray)) return enhancement;
  log.LogMessage("Creating subsampled image...");
  SubsampleLevels(levels, block_means, width, height, factor, threads, &cancel);
  if (cancel.IsCancelled()) return enhancement;

  const PassFacts facts = JobPassFacts(working.width, working.height, job.Shape, job.InverseSlope, job.Alfa);
  const AppearanceEngine engine = ResolveAppearanceEngine(requested, facts);
  if (const std::string note = EngineSubstitutionNote(requested, engine, facts); !note.empty()) log.LogMessage(note);
  const PassContext context{log, cancel, threads, progress.pass};
  if (!RunAppearanceEngine(engine, block_means, appearance, working.width, working.height, job.Shape,
                           job.InverseSlope, weights, context) ||
      cancel.IsCancelled())
    return enhancement;
  if (job.Scaling == Scaling::Linear)
    ScaleLinear(appearance, small_levels, working.width, working.height, threads);
  else
    ScaleWhitePointGrayWorld(appearance, gray, small_levels, working.width, working.height, threads);
  appearance = FloatPlaneSet();
  weights = DistanceTable();

  log.LogMessage("Generating full image using Local Linear LUT...");
  if (!RebuildFullResolution(factor, levels, block_means, small_levels, levels, width, height, threads, cancel,
                             progress.rebuild))
    return enhancement;
  block_means = FloatPlaneSet();
  return PictureOfLevels(levels, width, height, threads, cancel, keep);
}

Enhancement Enhance(const Picture& source, Picture* owned, const ImageJob& job, AppearanceEngine requested,
                    int threads, LogSink& log, const CancellationToken& cancel, const EnhancementProgress& progress,
                    EnhancementKeep* keep) {
  switch (LayoutOf(job, source.width(), source.height(), requested)) {
    case JobLayout::GridLevels:
      return EnhanceOnGrid(source, owned, job, threads, log, cancel, progress.pass, keep);
    case JobLayout::SubsampledLevels:
      return EnhanceSubsampled(source, owned, job, requested, threads, log, cancel, progress, keep);
    case JobLayout::FloatPlanes:
      break;
  }
  return EnhanceOnPlanes(source, job, requested, threads, log, cancel, progress);
}

}  // namespace

// The grid takes a job's pass on levels where nothing else is asked of the planes: a
// full-image job (a pass the grid engine takes is never a replacement, so there is no
// note to log either).
JobLayout LayoutOf(const ImageJob& job, int width, int height, AppearanceEngine requested) {
  if (job.SubsetMode == SubsetMode::Subsampled) return JobLayout::SubsampledLevels;
  return EngineForJob(job, width, height, requested) == AppearanceEngine::Grid ? JobLayout::GridLevels
                                                                              : JobLayout::FloatPlanes;
}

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
                           LogSink& log, const CancellationToken& cancel, const EnhancementProgress& progress,
                           EnhancementKeep* keep) {
  return Enhance(source, nullptr, job, requested, threads, log, cancel, progress, keep);
}

Enhancement EnhancePicture(Picture&& source, const ImageJob& job, AppearanceEngine requested, int threads,
                           LogSink& log, const CancellationToken& cancel, const EnhancementProgress& progress,
                           EnhancementKeep* keep) {
  return Enhance(source, &source, job, requested, threads, log, cancel, progress, keep);
}

}  // namespace orvex

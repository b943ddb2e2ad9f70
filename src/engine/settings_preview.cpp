#include "engine/settings_preview.h"

#include <algorithm>
#include <cstdint>

#include "appearance/grid_cell_size.h"
#include "appearance/grid_engine.h"
#include "appearance/grid_session.h"
#include "engine/memory_estimate.h"
#include "engine/picture_enhancement.h"
#include "io/picture_planes.h"
#include "io/picture_reduce.h"
#include "scaling/mean_gray.h"
#include "scaling/tone_scaling.h"
#include "support/index_size.h"
#include "support/log_sink.h"

namespace orvex {
namespace {

// A full-size pass the view as saved may take without the grid: a small one.
constexpr long long kLargestSlowPass = 1000LL * 1000LL;

// The fast view's grid holds at most about this many nodes. Its convolutions, one per
// level and channel over the nodes, are most of a pass's time; the coarser cell moves a
// 12-megapixel photo's levels by half a level on average, 2 at the 99th percentile and
// 6 at most (bench/settings_preview_bench), where the copy reduced to the screen with
// Alfa scaled along moved them by up to two on average and seven at the 99th percentile.
// With 25,000 nodes they moved a quarter as much, but a 2-megapixel photo, whose own
// cell then fitted, waited 0.15 s for the view as saved; it now has its first view in
// under 0.1 s. With 9,000 the 99th percentile reached 3.
constexpr long long kFastViewNodes = 10'000;

// A view the grid does not compute is made on a copy of at most this many pixels a side,
// so that the exact engine takes it in about a second.
constexpr int kSlowFastViewSide = 200;

// The rule's cell, or the smallest coarser one within the fast view's nodes.
int FastViewCell(int width, int height, int rule) {
  int cell = rule;
  const auto nodes = [&](int c) {
    return static_cast<long long>((width - 1) / c + 2) * static_cast<long long>((height - 1) / c + 2);
  };
  while (nodes(cell) > kFastViewNodes && cell < kLargestGridCell) ++cell;
  return cell;
}

// The job on a copy reduced by `reduction`: the same distance on the photo keeps its
// weight, `reduction` times fewer pixels apart; a sub-sampled job's blocks keep their
// size on the photo.
ImageJob ReducedJob(const ImageJob& job, int reduction) {
  ImageJob reduced = job;
  reduced.Alfa = job.Alfa * static_cast<float>(reduction);
  if (job.SubsetMode == SubsetMode::Subsampled) reduced.SubFactor = std::max(1, job.SubFactor / reduction);
  return reduced;
}

// Each channel's appearance, scaled as a run scales it and reduced as ReducePicture
// reduces the saved result. Where the convolutions are kept, the appearance plane lives
// while its channel is scaled only: during the next channel's convolutions its memory is
// theirs. A pass that keeps nothing (the fast view) holds far less, and keeps its planes
// for all three channels: fresh memory comes zeroed from the kernel, which cost a tenth
// of a 12-megapixel fast view when each channel took its own.
class ScaledReduction {
 public:
  enum class Planes { PerChannel, Kept };

  ScaledReduction(const ImageJob& job, const MeanGray& gray, int width, int height, int factor, int threads,
                  Planes planes)
      : job_(job), gray_(gray), width_(width), height_(height), factor_(factor), threads_(threads),
        planes_(planes), reduced_((width + factor - 1) / factor, (height + factor - 1) / factor) {}

  Plane<float>& Appearance(int) {
    if (appearance_.width() != width_ || appearance_.height() != height_) appearance_ = Plane<float>(width_, height_);
    return appearance_;
  }
  void Done(int c) {
    if (levels_.width() != width_ || levels_.height() != height_) levels_ = Plane<std::uint8_t>(width_, height_);
    ScaleChannel(job_.Scaling, appearance_, gray_[Size(c)], levels_, width_, height_, threads_);
    if (planes_ == Planes::PerChannel) appearance_ = Plane<float>();
    ReduceChannel(levels_, factor_, c, reduced_, threads_);
    if (planes_ == Planes::PerChannel) levels_ = Plane<std::uint8_t>();
  }
  Picture Take() { return std::move(reduced_); }

 private:
  const ImageJob& job_;
  MeanGray gray_;
  int width_;
  int height_;
  int factor_;
  int threads_;
  Planes planes_;
  Plane<float> appearance_;
  Plane<std::uint8_t> levels_;
  Picture reduced_;
};

// The reduction of a view the grid does not compute: the preview's, or more, so that the
// copy is at most kSlowFastViewSide pixels a side.
int SlowFastViewReduction(int width, int height, int reduction) {
  const int side = std::max(width, height);
  return std::max(reduction, (side + kSlowFastViewSide - 1) / kSlowFastViewSide);
}

bool SameLook(const ImageJob& a, const ImageJob& b) {
  return a.SubsetMode == b.SubsetMode && a.SubFactor == b.SubFactor && a.Shape == b.Shape &&
         a.InverseSlope == b.InverseSlope && a.Scaling == b.Scaling && a.Alfa == b.Alfa &&
         a.KeepOriginalGray == b.KeepOriginalGray && a.DistanceKind == b.DistanceKind;
}

}  // namespace

struct SettingsPreview::Kept {
  std::shared_ptr<const Picture> source;
  int threads = 0;
  int reduction = 1;
  Picture reduced;
  // The photo's levels in a grid session, made at the first view the grid computes on
  // them; and the photo's mean gray, which a run keeping it computes on the photo.
  std::unique_ptr<GridSession> session;
  MeanGray gray = kDefaultMeanGray;
  // The last view as saved, for the settings it was made with.
  std::optional<ImageJob> saved_job;
  std::optional<PreviewPicture> saved;

  GridSession& Session() {
    if (!session) {
      LevelPlaneSet levels(source->width(), source->height());
      CopyPictureToPlanes(*source, levels, threads);
      gray = ChannelMeanGray(levels, source->width(), source->height());
      session = std::make_unique<GridSession>(std::move(levels), threads);
    }
    return *session;
  }
};

SettingsPreview::SettingsPreview(std::shared_ptr<const Picture> source, int longest_side, int threads)
    : kept_(std::make_unique<Kept>()) {
  Kept& kept = *kept_;
  kept.source = std::move(source);
  kept.threads = threads;
  const int side = std::max(1, longest_side);
  const Picture& photo = *kept.source;
  kept.reduction = ReductionFactor(photo.width(), photo.height(), side, side);
  kept.reduced = ReducePicture(photo, kept.reduction);
}

SettingsPreview::~SettingsPreview() = default;

int SettingsPreview::Reduction() const { return kept_->reduction; }

const Picture& SettingsPreview::ReducedSource() const { return kept_->reduced; }

std::optional<PreviewPicture> SettingsPreview::GridView(const ImageJob& job, bool as_saved,
                                                        const CancellationToken& cancel) {
  Kept& kept = *kept_;
  GridSession& session = kept.Session();
  const int width = session.width();
  const int height = session.height();
  const int rule = *GridCellFor(JobPassFacts(width, height, job.Shape, job.InverseSlope, job.Alfa));
  const int cell = as_saved ? rule : FastViewCell(width, height, rule);
  // A fast view at the rule's own cell is the view as saved: its convolutions are kept.
  const bool exact = cell == rule;
  ScaledReduction scaled(job, job.KeepOriginalGray ? kept.gray : kDefaultMeanGray, width, height, kept.reduction,
                         kept.threads, exact ? ScaledReduction::Planes::PerChannel : ScaledReduction::Planes::Kept);
  NullLogSink quiet;
  if (!session.Pass({job.Alfa, cell, job.Shape, job.InverseSlope}, exact,
                    [&](int c) -> Plane<float>& { return scaled.Appearance(c); }, [&](int c) { scaled.Done(c); },
                    PassContext{quiet, cancel, kept.threads}) ||
      cancel.IsCancelled())
    return std::nullopt;
  return PreviewPicture{exact ? PreviewKind::AsSaved : PreviewKind::Fast, scaled.Take(), AppearanceEngine::Grid};
}

std::optional<PreviewPicture> SettingsPreview::Fast(const ImageJob& job, const CancellationToken& cancel) {
  Kept& kept = *kept_;
  const Picture& source = *kept.source;
  if (kept.saved && SameLook(*kept.saved_job, job)) return PreviewPicture{kept.saved->kind, kept.saved->picture.Clone(), kept.saved->engine};
  switch (LayoutOf(job, source.width(), source.height(), AppearanceEngine::Auto)) {
    case JobLayout::GridLevels: {
      const int rule = *GridCellFor(JobPassFacts(source.width(), source.height(), job.Shape, job.InverseSlope, job.Alfa));
      // With the convolutions kept, the view as saved is the quickest there is.
      const bool saved_is_quick = kept.session && kept.session->Kept({job.Alfa, rule, job.Shape, job.InverseSlope});
      std::optional<PreviewPicture> view = GridView(job, saved_is_quick, cancel);
      if (view && view->kind == PreviewKind::AsSaved) Remember(job, *view);
      return view;
    }
    case JobLayout::SubsampledLevels:
      // Its comparison runs on the block means anyway: the job itself is quick, and it is
      // the view as saved. (On the reduced copy, whose blocks are no longer the job's, it
      // would be nothing like it.)
      return AsSaved(job, cancel);
    case JobLayout::FloatPlanes:
      break;
  }
  // A pass the grid does not take: the exact engine on a copy small enough.
  return OnReducedCopy(job, SlowFastViewReduction(source.width(), source.height(), kept.reduction), cancel);
}

std::optional<PreviewPicture> SettingsPreview::OnReducedCopy(const ImageJob& job, int reduction,
                                                             const CancellationToken& cancel) {
  Kept& kept = *kept_;
  const ImageJob reduced_job = ReducedJob(job, reduction);
  const Picture reduced_copy = reduction == kept.reduction ? Picture() : ReducePicture(*kept.source, reduction);
  const Picture& reduced = reduction == kept.reduction ? kept.reduced : reduced_copy;
  PreviewPicture view{PreviewKind::Fast, {},
                      EngineForJob(reduced_job, reduced.width(), reduced.height(), AppearanceEngine::Auto)};
  NullLogSink quiet;
  Enhancement enhancement = EnhancePicture(reduced, reduced_job, AppearanceEngine::Auto, kept.threads, quiet, cancel);
  if (!enhancement.completed) return std::nullopt;
  view.picture = std::move(enhancement.result);
  return view;
}

std::optional<PreviewPicture> SettingsPreview::AsSaved(const ImageJob& job, const CancellationToken& cancel) {
  Kept& kept = *kept_;
  if (kept.saved && SameLook(*kept.saved_job, job))
    return PreviewPicture{kept.saved->kind, kept.saved->picture.Clone(), kept.saved->engine};
  const Picture& source = *kept.source;
  std::optional<PreviewPicture> view;
  if (LayoutOf(job, source.width(), source.height(), AppearanceEngine::Auto) == JobLayout::GridLevels) {
    view = GridView(job, true, cancel);
  } else {
    NullLogSink quiet;
    Enhancement enhancement = EnhancePicture(source, job, AppearanceEngine::Auto, kept.threads, quiet, cancel);
    if (!enhancement.completed) return std::nullopt;
    view = PreviewPicture{PreviewKind::AsSaved, ReducePicture(enhancement.result, kept.reduction),
                          EngineForJob(job, source.width(), source.height(), AppearanceEngine::Auto)};
  }
  if (view) Remember(job, *view);
  return view;
}

void SettingsPreview::Remember(const ImageJob& job, const PreviewPicture& view) {
  kept_->saved_job = job;
  kept_->saved = PreviewPicture{view.kind, view.picture.Clone(), view.engine};
}

std::string SettingsPreview::AsSavedUnavailable(const ImageJob& job) const {
  const Picture& source = *kept_->source;
  const int width = source.width();
  const int height = source.height();
  const WorkingSize working = WorkingSizeOf(job, width, height);
  const AppearanceEngine engine = EngineForJob(job, width, height, AppearanceEngine::Auto);
  if (engine != AppearanceEngine::Grid &&
      static_cast<long long>(working.width) * static_cast<long long>(working.height) > kLargestSlowPass)
    return "At these settings a run computes this photo with the " +
           std::string(engine == AppearanceEngine::Spectral ? "spectral" : "exact") +
           " engine, which takes minutes: the preview shows the fast view only.";
  std::size_t need = EstimateJobMemory(job, width, height, AppearanceEngine::Auto, kept_->threads).Resident();
  if (LayoutOf(job, width, height, AppearanceEngine::Auto) == JobLayout::GridLevels) {
    // The session's levels, its kept convolutions, and one channel's appearance and
    // scaled levels.
    const std::size_t pixels = Size(width) * Size(height);
    const int cell = *GridCellFor(JobPassFacts(width, height, job.Shape, job.InverseSlope, job.Alfa));
    need = (kept_->session ? 0 : 3 * pixels) + pixels * (sizeof(float) + 1) +
           (kept_->session ? kept_->session->PassBytes(cell)
                           : GridSession::PassBytes(width, height, cell, kept_->threads, 3 * LevelSlots::kLevels));
  }
  const AvailableMemory room = AvailableMemoryNow();
  if (room.memory && need > *room.memory)
    return "The view as it will be saved needs about " + std::to_string(need >> 20) + " MB and " +
           std::to_string(*room.memory >> 20) + " MB are available: the preview shows the fast view only.";
  return {};
}

FastView FastViewOf(const ImageJob& job, int width, int height, int longest_side, int threads) {
  FastView view;
  const int side = std::max(1, longest_side);
  view.reduction = ReductionFactor(width, height, side, side);
  view.width = (width + view.reduction - 1) / view.reduction;
  view.height = (height + view.reduction - 1) / view.reduction;
  // The reduced copy, kept, and the view.
  const std::size_t reduced = 2 * Picture::BytesFor(view.width, view.height);
  switch (LayoutOf(job, width, height, AppearanceEngine::Auto)) {
    case JobLayout::GridLevels: {
      const int rule = *GridCellFor(JobPassFacts(width, height, job.Shape, job.InverseSlope, job.Alfa));
      const int cell = FastViewCell(width, height, rule);
      view.engine = AppearanceEngine::Grid;
      view.need.planes = reduced + 3 * Size(width) * Size(height) + Size(width) * Size(height) * (sizeof(float) + 1);
      view.need.engine = GridSession::PassBytes(width, height, cell, threads, 3 * LevelSlots::kLevels);
      view.need.thread_stacks = EstimateJobMemory(job, width, height, AppearanceEngine::Auto, threads).thread_stacks;
      // A cell of the rule's own keeps its convolutions: the view as saved.
      view.kept = 3 * Size(width) * Size(height) + (cell == rule ? view.need.engine : 0);
      return view;
    }
    case JobLayout::SubsampledLevels: {
      // The job itself on the photo, which the preview keeps: its estimate counts the
      // result picture, not the source.
      view.engine = EngineForJob(job, width, height, AppearanceEngine::Auto);
      view.need = EstimateJobMemory(job, width, height, AppearanceEngine::Auto, threads);
      view.need.planes += reduced;
      return view;
    }
    case JobLayout::FloatPlanes:
      break;
  }
  const int reduction = SlowFastViewReduction(width, height, view.reduction);
  const int copy_width = (width + reduction - 1) / reduction;
  const int copy_height = (height + reduction - 1) / reduction;
  const ImageJob reduced_job = ReducedJob(job, reduction);
  view.engine = EngineForJob(reduced_job, copy_width, copy_height, AppearanceEngine::Auto);
  view.need = EstimateJobMemory(reduced_job, copy_width, copy_height, AppearanceEngine::Auto, threads);
  view.need.planes += reduced + Picture::BytesFor(copy_width, copy_height);
  return view;
}

}  // namespace orvex

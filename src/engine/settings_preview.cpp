#include "engine/settings_preview.h"

#include <algorithm>

#include "engine/memory_estimate.h"
#include "engine/picture_enhancement.h"
#include "io/picture_reduce.h"
#include "support/log_sink.h"

namespace orvex {
namespace {

// A full-size pass the view as saved may take: the grid engine's, or a small one.
constexpr long long kLargestSlowPass = 1000LL * 1000LL;

}  // namespace

struct SettingsPreview::Kept {
  std::shared_ptr<const Picture> source;
  int threads = 0;
  int reduction = 1;
  Picture reduced;
};

SettingsPreview::SettingsPreview(std::shared_ptr<const Picture> source, int longest_side, int threads)
    : kept_(std::make_unique<Kept>()) {
  kept_->source = std::move(source);
  kept_->threads = threads;
  const int side = std::max(1, longest_side);
  kept_->reduction = ReductionFactor(kept_->source->width(), kept_->source->height(), side, side);
  kept_->reduced = ReducePicture(*kept_->source, kept_->reduction);
}

SettingsPreview::~SettingsPreview() = default;

int SettingsPreview::Reduction() const { return kept_->reduction; }

const Picture& SettingsPreview::ReducedSource() const { return kept_->reduced; }

std::optional<PreviewPicture> SettingsPreview::Fast(const ImageJob& job, const CancellationToken& cancel) {
  const int r = kept_->reduction;
  ImageJob reduced_job = job;
  // The same distance on the photo keeps its weight: r times fewer pixels apart.
  reduced_job.Alfa = job.Alfa * static_cast<float>(r);
  if (job.SubsetMode == SubsetMode::Subsampled) reduced_job.SubFactor = std::max(1, job.SubFactor / r);
  const Picture& reduced = kept_->reduced;
  PreviewPicture view{PreviewKind::Fast, {},
                      EngineForJob(reduced_job, reduced.width(), reduced.height(), AppearanceEngine::Auto)};
  NullLogSink quiet;
  Enhancement enhancement = EnhancePicture(reduced, reduced_job, AppearanceEngine::Auto, kept_->threads, quiet, cancel);
  if (!enhancement.completed) return std::nullopt;
  view.picture = std::move(enhancement.result);
  return view;
}

std::optional<PreviewPicture> SettingsPreview::AsSaved(const ImageJob& job, const CancellationToken& cancel) {
  const Picture& source = *kept_->source;
  PreviewPicture view{PreviewKind::AsSaved, {},
                      EngineForJob(job, source.width(), source.height(), AppearanceEngine::Auto)};
  NullLogSink quiet;
  Enhancement enhancement = EnhancePicture(source, job, AppearanceEngine::Auto, kept_->threads, quiet, cancel);
  if (!enhancement.completed) return std::nullopt;
  view.picture = ReducePicture(enhancement.result, kept_->reduction);
  return view;
}

std::string SettingsPreview::AsSavedUnavailable(const ImageJob& job) const {
  const Picture& source = *kept_->source;
  const WorkingSize working = WorkingSizeOf(job, source.width(), source.height());
  const AppearanceEngine engine = EngineForJob(job, source.width(), source.height(), AppearanceEngine::Auto);
  if (engine != AppearanceEngine::Grid &&
      static_cast<long long>(working.width) * static_cast<long long>(working.height) > kLargestSlowPass)
    return "At these settings a run computes this photo with the " +
           std::string(engine == AppearanceEngine::Spectral ? "spectral" : "exact") +
           " engine, which takes minutes: the preview shows the fast view only.";
  const JobMemory need = EstimateJobMemory(job, source.width(), source.height(), AppearanceEngine::Auto, kept_->threads);
  const AvailableMemory room = AvailableMemoryNow();
  if (room.memory && need.Resident() > *room.memory)
    return "The view as it will be saved needs about " + std::to_string(need.Resident() >> 20) + " MB and " +
           std::to_string(*room.memory >> 20) + " MB are available: the preview shows the fast view only.";
  return {};
}

}  // namespace orvex

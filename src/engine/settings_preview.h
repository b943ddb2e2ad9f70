#pragma once

#include <memory>
#include <optional>
#include <string>

#include "appearance/visual_appearance.h"
#include "engine/image_job.h"
#include "engine/memory_estimate.h"
#include "io/picture.h"
#include "support/cancellation.h"

namespace orvex {

// Which of the two views a preview picture is.
enum class PreviewKind {
  Fast,     // quick, close but not exact: see SettingsPreview
  AsSaved,  // the job as a run computes it, then reduced: within a level of the saved result
};

struct PreviewPicture {
  PreviewKind kind = PreviewKind::Fast;
  Picture picture;  // the size of SettingsPreview::ReducedSource()
  AppearanceEngine engine = AppearanceEngine::Auto;  // the engine that computed its pass
};

// Previews of a job's settings on one photo, for choosing them before a run. Two views,
// both reduced by block means to the preview's size:
//  - AsSaved: the job at the photo's full size, as a run computes it: the saved result
//    reduced the same way, to within a level;
//  - Fast: where the grid computes the job, its pass on the photo's own pixels with a
//    coarser grid (a tenth of a level from the view as saved on average, two at most on a
//    12-megapixel photo); a sub-sampled job's is the job itself (the view as saved);
//    elsewhere the job on a copy of at most 200 pixels a side, with Alfa multiplied by
//    the reduction so that the same distance on the photo keeps its weight. When the view
//    as saved can be had as quickly (its convolutions kept), Fast gives it instead, and
//    says so in its kind.
// Kept between calls: the reduced copy; the photo's levels and the levels each channel
// holds; for the last Alfa the weight sums, and for its two cells the geometry and the
// kernel's convolution, with every channel's convolved level sums of the view as saved,
// so that a new slope, shape, scaling or gray costs only the curves and the slice; and
// the last view as saved. One call runs at a time.
class SettingsPreview {
 public:
  // `source`: the photo as loaded (upright, 8 bits). The previews' longer side is at most
  // `longest_side` pixels. `threads`: 0 for every core.
  SettingsPreview(std::shared_ptr<const Picture> source, int longest_side, int threads = 0);
  ~SettingsPreview();
  SettingsPreview(const SettingsPreview&) = delete;
  SettingsPreview& operator=(const SettingsPreview&) = delete;

  // The block size of the reduction, and the source reduced by it.
  [[nodiscard]] int Reduction() const;
  [[nodiscard]] const Picture& ReducedSource() const;

  // The views of the settings of `job` (its file name is not read; its parameters must be
  // valid, ValidateJob). Nothing when cancelled; std::bad_alloc when memory runs out.
  std::optional<PreviewPicture> Fast(const ImageJob& job, const CancellationToken& cancel);
  std::optional<PreviewPicture> AsSaved(const ImageJob& job, const CancellationToken& cancel);

  // Why the view as it will be saved is not computed for these settings (the memory it
  // needs is not there, or its engine would take minutes), or empty when it is.
  [[nodiscard]] std::string AsSavedUnavailable(const ImageJob& job) const;

 private:
  struct Kept;
  std::optional<PreviewPicture> GridView(const ImageJob& job, bool as_saved, const CancellationToken& cancel);
  std::optional<PreviewPicture> OnReducedCopy(const ImageJob& job, int reduction, const CancellationToken& cancel);
  void Remember(const ImageJob& job, const PreviewPicture& view);

  std::unique_ptr<Kept> kept_;
};

// What SettingsPreview::Fast computes for a job on a width x height photo whose previews'
// longer side is at most `longest_side`, judged before the photo is decoded.
struct FastView {
  int reduction = 1;  // the block size of the reduction to the preview's size
  int width = 0;      // of the view
  int height = 0;
  AppearanceEngine engine = AppearanceEngine::Auto;  // that computes its pass
  // What computing it holds beside the photo: the reduced copy, the view, and the pass
  // (the grid's session on the photo's levels, the job itself, or the job on a copy).
  JobMemory need;
  // What of that a preview keeps for the views after it: the session's levels and the
  // convolutions it keeps.
  std::size_t kept = 0;
};

// `threads`: 0 for every core.
FastView FastViewOf(const ImageJob& job, int width, int height, int longest_side, int threads);

}  // namespace orvex

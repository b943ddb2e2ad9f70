#pragma once

#include <memory>
#include <optional>
#include <string>

#include "appearance/visual_appearance.h"
#include "engine/image_job.h"
#include "io/picture.h"
#include "support/cancellation.h"

namespace orvex {

// Which of the two views a preview picture is.
enum class PreviewKind {
  Fast,     // the job on a copy reduced to the preview's size: quick, close but not exact
  AsSaved,  // the job as a run computes it, then reduced: within a level of the saved result
};

struct PreviewPicture {
  PreviewKind kind = PreviewKind::Fast;
  Picture picture;  // the size of SettingsPreview::ReducedSource()
  AppearanceEngine engine = AppearanceEngine::Auto;  // the engine that computed its pass
};

// Previews of a job's settings on one photo, for choosing them before a run. Two views:
//  - Fast: the job on the photo reduced by block means to the preview's size, with Alfa
//    multiplied by the reduction so that the same distance on the photo keeps its weight;
//  - AsSaved: the job at the photo's full size, as a run computes it, reduced by the same
//    block means: the saved result reduced the same way, to within a level.
// What does not depend on a setting is made once and kept (the reduced copy); one call
// runs at a time.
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
  std::unique_ptr<Kept> kept_;
};

}  // namespace orvex

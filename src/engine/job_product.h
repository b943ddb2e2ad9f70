#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appearance/visual_appearance.h"
#include "engine/image_job.h"
#include "engine/job_parameters.h"
#include "engine/memory_estimate.h"
#include "engine/picture_enhancement.h"
#include "io/picture_extras.h"
#include "io/picture_file.h"
#include "support/cancellation.h"
#include "support/log_sink.h"

namespace orvex {

// A picture made of a source, ready to be saved.
struct MadePicture {
  LoadedPicture saved;  // the picture, and what it carries into its file
  AppearanceEngine engine = AppearanceEngine::Auto;  // that computed it
};

// What a run saves for one source picture: its result, the fast view of its settings, or
// a contact sheet of several settings. One interface, so that every step around the
// making is the same for each: the name beside the source or in the output folder,
// --skip-existing, the check that the file can be written, the memory check before
// decoding, saving through a ReplacingFile, the log and the report.
class JobProduct {
 public:
  virtual ~JobProduct() = default;

  // The path it is saved under beside its source, whose content is `source`; and how.
  virtual std::string PathBeside(PictureFormat source, std::string_view decimal_separator) const = 0;
  virtual SaveOptions Saving(PictureFormat source) const = 0;

  // What making and saving it holds at its peak, decoding the source included. `reader`
  // has read the source's header; the made picture is saved at `path` as `save` says.
  virtual JobMemory Need(const PictureReader& reader, const std::string& path, const SaveOptions& save) const = 0;
  // Throws orvex::Error naming the source when that does not fit in `available`.
  virtual void RequireMemory(const PictureReader& reader, const std::string& path, const SaveOptions& save,
                             const AvailableMemory& available) const = 0;

  // The engine that will compute it for a source of this size, as the run reports it
  // before anything is made.
  virtual AppearanceEngine Engine(int width, int height) const = 0;

  // Whether its making has a rebuild at full size after its pass, which the progress
  // shows apart.
  virtual bool Rebuilds() const { return false; }

  // Makes it from the decoded source, logging its steps; nothing when cancelled. Throws
  // std::bad_alloc when its memory cannot be had.
  virtual std::optional<MadePicture> Make(LoadedPicture source, LogSink& log, const CancellationToken& cancel,
                                          const EnhancementProgress& progress) = 0;

  // What to do when two sources of one run would be saved under one name.
  virtual std::string SameNameAdvice() const { return "rename one of the two sources"; }
};

// The job's result at full size, with its own parameters, format and quality: what the
// window saves. `requested`: the engine the run asks for; `threads`: 0 for every core;
// `keep`: what the run's enhancements keep from one picture to the next, when it keeps
// any. Throws orvex::Error when the job's parameters cannot be processed (ValidateJob).
std::unique_ptr<JobProduct> MakeResultProduct(const ImageJob& job, AppearanceEngine requested, int threads,
                                              EnhancementKeep* keep = nullptr);

// The fast view of the job's settings (SettingsPreview::Fast) with its longer side at most
// `longest_side` pixels, as a PNG named after the result (BuildPreviewPath), without the
// source's metadata and alpha: a view for choosing settings, not a result. The engine is
// the fast view's own choice.
std::unique_ptr<JobProduct> MakePreviewProduct(const ImageJob& job, int longest_side, int threads);

// A contact sheet of the source named by `job` (BuildSheetPath, a PNG): the source, then
// the fast view of each of `settings` in their order, each at most kSheetCellSide pixels
// on its longer side and labelled (SheetLabel). Throws orvex::Error when one of the
// settings cannot be processed.
inline constexpr int kSheetCellSide = 600;
std::unique_ptr<JobProduct> MakeSheetProduct(const ImageJob& job, std::vector<JobParameters> settings, int threads);

}  // namespace orvex

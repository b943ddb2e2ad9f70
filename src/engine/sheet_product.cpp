/*
 * Makes one PNG sheet that shows a photo beside its views under several settings. The constructor
 * turns the settings into checked jobs and labels; Need then estimates memory from the reader's
 * dimensions, and Make draws the views one after another through a single SettingsPreview. Labels
 * and sheet cells share an index in which 0 is the source, so job i belongs to label and cell i +
 * 1.
 */
#include <algorithm>
#include <stdexcept>

#include "engine/job_parameters.h"
#include "engine/job_product.h"
#include "engine/result_path.h"
#include "engine/settings_preview.h"
#include "engine/sheet_labels.h"
#include "io/contact_sheet.h"

namespace orvex {
namespace {

class SheetProduct final : public JobProduct {
 public:
  SheetProduct(const ImageJob& job, std::vector<JobParameters> settings, int threads)
      : source_(job.FileName), threads_(threads) {
    // Engine reads jobs_.front(), which needs at least one job.
    if (settings.empty()) throw std::logic_error("a contact sheet of no settings");
    labels_.emplace_back(kSheetSourceLabel);
    // Only the file name comes from `job`; the parameters come from each setting.
    // SettingsPreview::Fast requires valid ones, so they are checked before any view is estimated
    // or made.
    for (const JobParameters& each : settings) {
      jobs_.push_back(MakeImageJob(source_, each));
      ValidateJob(jobs_.back());
      labels_.push_back(SheetLabel(each));
    }
  }

  std::string PathBeside(PictureFormat, std::string_view) const override { return BuildSheetPath(source_); }

  // The format asked for is ignored: a sheet is PNG whatever the job's results are.
  SaveOptions Saving(PictureFormat) const override { return {PictureFormat::Png, kDefaultQuality}; }

  // The decoded photo stays whole while the views are computed (the preview keeps it),
  // with its alpha until the decoding is done; beside it the sheet, one view at a time
  // (the largest counted), what the views before it keep for the next (the largest
  // counted) and the sheet's encoding.
  JobMemory Need(const PictureReader& reader, const std::string& path, const SaveOptions& save) const override {
    const int width = reader.width();
    const int height = reader.height();
    JobMemory need;
    int cell_width = 1;
    int cell_height = 1;
    std::size_t kept = 0;
    for (const ImageJob& job : jobs_) {
      const FastView view = FastViewOf(job, width, height, kSheetCellSide, threads_);
      const JobMemory& one = view.need;
      // Each field takes its own maximum, perhaps from different jobs. Views needing 50 + 10 and
      // 20 + 40 MB of planes and engine count as 50 + 40, enough for either.
      need.planes = std::max(need.planes, one.planes);
      kept = std::max(kept, view.kept);
      need.engine = std::max(need.engine, one.engine);
      need.thread_stacks = std::max(need.thread_stacks, one.thread_stacks);
      // The size depends on the photo and kSheetCellSide, not on the job, so every turn sets the
      // same values.
      cell_width = view.width;
      cell_height = view.height;
    }
    const SheetLayout layout = LayOutSheet(cell_width, cell_height, labels_);
    // `kept` is added even though a grid view's own need includes it: the session outlives that
    // view, and a later view off the grid needs its memory beside it.
    need.planes += kept + Picture::BytesFor(width, height) + Picture::BytesFor(layout.width, layout.height);
    const std::size_t alpha =
        reader.has_alpha() ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
    // The source is decoded before the sheet is encoded, so the larger of the two is enough.
    need.files =
        alpha + std::max(SourceDecodingBytes(reader), EncodingBytes(path, save, layout.width, layout.height, false));
    return need;
  }

  void RequireMemory(const PictureReader& reader, const std::string& path, const SaveOptions& save,
                     const AvailableMemory& available) const override {
    RequireRoom(source_, reader.width(), reader.height(),
                "a contact sheet of " + std::to_string(jobs_.size()) + " settings", Need(reader, path, save),
                available);
  }

  // The first view's: a report names one engine for a job.
  AppearanceEngine Engine(int width, int height) const override {
    return FastViewOf(jobs_.front(), width, height, kSheetCellSide, threads_).engine;
  }

  std::optional<MadePicture> Make(LoadedPicture source, LogSink& log, const CancellationToken& cancel,
                                  const EnhancementProgress& progress) override {
    source.extras = PictureExtras();
    // The picture is moved, not copied, as Need counts the full-size photo once.
    SettingsPreview preview(std::make_shared<const Picture>(std::move(source.picture)), kSheetCellSide, threads_);
    const Picture& reduced = preview.ReducedSource();
    const SheetLayout layout = LayOutSheet(reduced.width(), reduced.height(), labels_);
    log.LogMessage("Contact sheet: the source and " + std::to_string(jobs_.size()) + " settings in " +
                   std::to_string(layout.columns) + " x " + std::to_string(layout.rows) + " cells of " +
                   std::to_string(reduced.width()) + " x " + std::to_string(reduced.height()) + " pixels");
    MadePicture made;
    made.saved.picture = DrawSheetFrame(layout);
    PlaceSheetPicture(made.saved.picture, layout, 0, reduced);
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      log.LogMessage("View " + std::to_string(i + 1) + " of " + std::to_string(jobs_.size()) + ": " +
                     labels_[i + 1]);
      // One preview serves all the jobs, so a view can reuse what earlier ones left, such as the
      // grid session. A cancelled view gives up the whole sheet, including the cells already
      // placed.
      std::optional<PreviewPicture> view = preview.Fast(jobs_[i], cancel);
      if (!view) return std::nullopt;
      if (i == 0) made.engine = view->engine;
      PlaceSheetPicture(made.saved.picture, layout, i + 1, view->picture);
      // With four settings this reports 0.25, 0.5, 0.75 and 1.
      if (progress.pass) progress.pass->Reached(static_cast<double>(i + 1) / static_cast<double>(jobs_.size()));
    }
    return made;
  }

 private:
  std::string source_;
  std::vector<ImageJob> jobs_;
  std::vector<std::string> labels_;  // the source's, then each view's
  // Passed to both the estimates and the preview, so that they assume the same thread count.
  int threads_;
};

}  // namespace

std::unique_ptr<JobProduct> MakeSheetProduct(const ImageJob& job, std::vector<JobParameters> settings, int threads) {
  return std::make_unique<SheetProduct>(job, std::move(settings), threads);
}

}  // namespace orvex

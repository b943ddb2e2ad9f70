/*
 * Makes a reduced view of a job's settings in place of the full-size result. FastViewOf plans the
 * view from the picture's size, the longest side and the thread count; the memory need and the
 * engine announced both come from that plan, so neither needs a decoded pixel. Make then gives the
 * decoded picture to a SettingsPreview and passes on the view it computes.
 */
#include <algorithm>

#include "engine/job_parameters.h"
#include "engine/job_product.h"
#include "engine/result_path.h"
#include "engine/settings_preview.h"

namespace orvex {
namespace {

class PreviewProduct final : public JobProduct {
 public:
  PreviewProduct(const ImageJob& job, int longest_side, int threads)
      : job_(job), longest_side_(longest_side), threads_(threads) {
    ValidateJob(job_);
  }

  std::string PathBeside(PictureFormat, std::string_view decimal_separator) const override {
    return BuildPreviewPath(job_, decimal_separator, longest_side_);
  }

  // PNG whatever the source, to agree with the ".png" that ends BuildPreviewPath's names.
  SaveOptions Saving(PictureFormat) const override { return {PictureFormat::Png, job_.Quality}; }

  // The decoded photo stays whole while the view is computed (the preview keeps it), with
  // its alpha until the decoding is done; then the reduced copy, the job on it and the
  // view's encoding.
  JobMemory Need(const PictureReader& reader, const std::string& path, const SaveOptions& save) const override {
    const int width = reader.width();
    const int height = reader.height();
    const FastView view = FastViewOf(job_, width, height, longest_side_, threads_);
    JobMemory need = view.need;
    // The plan's need leaves out the full-size photo, so it is added here.
    need.planes += Picture::BytesFor(width, height);
    // One byte per pixel, 12'000'000 for 4000 x 3000; converted before multiplying so that the
    // product is not formed in int.
    const std::size_t alpha =
        reader.has_alpha() ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
    // The decoder's and the encoder's memory are not held together, so only the larger counts: 30
    // MB and 5 MB add 30 MB, not 35.
    need.files =
        alpha + std::max(SourceDecodingBytes(reader), EncodingBytes(path, save, view.width, view.height, false));
    return need;
  }

  void RequireMemory(const PictureReader& reader, const std::string& path, const SaveOptions& save,
                     const AvailableMemory& available) const override {
    RequireRoom(job_.FileName, reader.width(), reader.height(),
                "a preview of at most " + std::to_string(longest_side_) + " pixels", Need(reader, path, save),
                available);
  }

  AppearanceEngine Engine(int width, int height) const override {
    return FastViewOf(job_, width, height, longest_side_, threads_).engine;
  }

  std::optional<MadePicture> Make(LoadedPicture source, LogSink& log, const CancellationToken& cancel,
                                  const EnhancementProgress&) override {
    // Neither the alpha nor the metadata of the whole photo belong to a reduced view.
    source.extras = PictureExtras();
    // The picture is moved into the shared pointer, not copied, so source.picture must not be read
    // after this.
    SettingsPreview preview(std::make_shared<const Picture>(std::move(source.picture)), longest_side_, threads_);
    log.LogMessage("Fast view of the settings, reduced " + std::to_string(preview.Reduction()) + " times to " +
                   std::to_string(preview.ReducedSource().width()) + " x " +
                   std::to_string(preview.ReducedSource().height()) + " pixels...");
    std::optional<PreviewPicture> view = preview.Fast(job_, cancel);
    if (!view) return std::nullopt;
    MadePicture made;
    // The extras keep their defaults, which agrees with the `false` for alpha that Need gives
    // EncodingBytes.
    made.saved.picture = std::move(view->picture);
    made.engine = view->engine;
    return made;
  }

 private:
  ImageJob job_;
  int longest_side_;
  int threads_;
};

}  // namespace

std::unique_ptr<JobProduct> MakePreviewProduct(const ImageJob& job, int longest_side, int threads) {
  return std::make_unique<PreviewProduct>(job, longest_side, threads);
}

}  // namespace orvex

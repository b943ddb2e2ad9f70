/*
 * Makes a job's full-size result. The path, the save options, the memory check, the engine and the
 * enhancement all work from the same stored job, requested engine and thread count, so what is
 * announced before the run matches what Make does.
 */
#include "engine/job_parameters.h"
#include "engine/job_product.h"
#include "engine/result_path.h"

namespace orvex {
namespace {

class ResultProduct final : public JobProduct {
 public:
  ResultProduct(const ImageJob& job, AppearanceEngine requested, int threads, EnhancementKeep* keep)
      : job_(job), requested_(requested), threads_(threads), keep_(keep) {
    // EnhancePicture expects valid parameters; they are checked here, on the product's own copy,
    // which later changes to the caller's job do not reach.
    ValidateJob(job_);
  }

  std::string PathBeside(PictureFormat source, std::string_view decimal_separator) const override {
    return BuildResultPath(job_, source, decimal_separator);
  }

  // Settled by the same function BuildResultPath uses, so the encoding and the name's extension
  // agree.
  SaveOptions Saving(PictureFormat source) const override { return {ResultPictureFormat(job_, source), job_.Quality}; }

  JobMemory Need(const PictureReader& reader, const std::string& path, const SaveOptions& save) const override {
    return EstimateJobMemory(job_, reader.width(), reader.height(), requested_, threads_, Files(reader, path, save));
  }

  void RequireMemory(const PictureReader& reader, const std::string& path, const SaveOptions& save,
                     const AvailableMemory& available) const override {
    // Qualified because this method's own name hides the namespace's function.
    orvex::RequireMemory(job_.FileName, job_, reader.width(), reader.height(), requested_, threads_, available,
                         Files(reader, path, save));
  }

  AppearanceEngine Engine(int width, int height) const override {
    return EngineForJob(job_, width, height, requested_);
  }

  bool Rebuilds() const override { return job_.SubsetMode == SubsetMode::Subsampled; }

  std::optional<MadePicture> Make(LoadedPicture source, LogSink& log, const CancellationToken& cancel,
                                  const EnhancementProgress& progress) override {
    // Asked before the picture is moved away below, while its size can still be read.
    const AppearanceEngine engine = Engine(source.picture.width(), source.picture.height());
    Enhancement enhancement =
        EnhancePicture(std::move(source.picture), job_, requested_, threads_, log, cancel, progress, keep_);
    if (!enhancement.completed) return std::nullopt;
    // The extras skip the enhancement and rejoin its result, which has the source's size, so an
    // alpha still matches it pixel for pixel.
    return MadePicture{{std::move(enhancement.result), std::move(source.extras)}, engine};
  }

  std::string SameNameAdvice() const override { return "choose another result format for one of the two"; }

 private:
  static FileMemory Files(const PictureReader& reader, const std::string& path, const SaveOptions& save) {
    const int width = reader.width();
    const int height = reader.height();
    // Alpha takes a byte per pixel, or nothing without one. The encoding is estimated at the
    // source's full size, alpha included, as the result keeps both.
    return {reader.has_alpha() ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0,
            reader.DecodingBytes(), EncodingBytes(path, save, width, height, reader.has_alpha())};
  }

  ImageJob job_;
  AppearanceEngine requested_;
  int threads_;
  // Not owned: it must outlive the product, and null means that nothing is kept between pictures.
  EnhancementKeep* keep_;
};

}  // namespace

std::unique_ptr<JobProduct> MakeResultProduct(const ImageJob& job, AppearanceEngine requested, int threads,
                                              EnhancementKeep* keep) {
  return std::make_unique<ResultProduct>(job, requested, threads, keep);
}

}  // namespace orvex

/*
 * Decodes a job's source and result on a pool of one thread and hands both back in one Loaded
 * signal. Load starts a decode or, while one runs, parks its request in next_, where a newer
 * request overwrites it. OnFinished then either starts the parked request and drops the finished
 * pictures, or emits them. The worker has its own copy of the request and touches no member of the
 * loader, so it needs no lock.
 */
#include "ui/preview_loader.h"

#include <exception>

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "io/picture_file.h"
#include "io/picture_reduce.h"
#include "ui/picture_image.h"

namespace orvex::ui {
namespace {

struct LoadedImage {
  QImage image;
  QSize full_size;
  std::shared_ptr<const Picture> pixels;  // when kept
};

// The picture whole, and the image of it reduced as LoadPictureWithin would.
LoadedImage LoadImageKeepingPixels(const std::string& path, QSize bound) {
  auto pixels = std::make_shared<const Picture>(LoadPicture(path));
  const QSize full_size(pixels->width(), pixels->height());
  const int factor =
      bound.isEmpty() ? 1 : ReductionFactor(full_size.width(), full_size.height(), bound.width(), bound.height());
  // A factor of 1 skips the reduced copy; the pixels handed back are the whole picture either way.
  QImage image = factor > 1 ? ImageOfPicture(ReducePicture(*pixels, factor)) : ImageOfPicture(*pixels);
  return {std::move(image), full_size, std::move(pixels)};
}

LoadedImage LoadImage(const std::string& path, QSize bound, bool keep_pixels) {
  if (keep_pixels) return LoadImageKeepingPixels(path, bound);
  if (bound.isEmpty()) {
    const Picture picture = LoadPicture(path);
    return {ImageOfPicture(picture), QSize(picture.width(), picture.height()), {}};
  }
  const BoundedPicture bounded = LoadPictureWithin(path, bound.width(), bound.height());
  return {ImageOfPicture(bounded.picture), QSize(bounded.full_width, bounded.full_height), {}};
}

QString MessageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Runs on the loader's thread: touches files and images only, never a widget.
PreviewPictures LoadPictures(PreviewRequest request) {
  PreviewPictures pictures;
  try {
    LoadedImage source = LoadImage(request.source_path, request.bound, request.keep_source_pixels);
    pictures.source = std::move(source.image);
    pictures.full_size = source.full_size;
    pictures.source_pixels = std::move(source.pixels);
    if (pictures.source.isNull()) pictures.problem = QStringLiteral("Not enough memory to show the source.");
  } catch (const std::exception& e) {
    pictures.problem = MessageOf(e);
  }
  // After a failed source the result is not decoded, and the source's problem stands. A failed
  // result leaves the source usable.
  if (!request.result_path.empty() && !pictures.source.isNull()) {
    try {
      pictures.result = LoadImage(request.result_path, request.bound, false).image;
    } catch (const std::exception& e) {
      pictures.problem = MessageOf(e);
    }
  }
  pictures.request = std::move(request);
  return pictures;
}

}  // namespace

PreviewLoader::PreviewLoader(QObject* parent) : QObject(parent) {
  qRegisterMetaType<PreviewPictures>();
  pool_.setMaxThreadCount(1);
}

PreviewLoader::~PreviewLoader() { pool_.waitForDone(); }

void PreviewLoader::Load(PreviewRequest request) {
  if (IsLoading()) {
    next_ = std::move(request);
    return;
  }
  Start(std::move(request));
}

void PreviewLoader::Start(PreviewRequest request) {
  loading_ = new QFutureWatcher<PreviewPictures>(this);
  // Connected before the future is set, so that a load that ends at once is still reported.
  connect(loading_, &QFutureWatcher<PreviewPictures>::finished, this, &PreviewLoader::OnFinished);
  loading_->setFuture(QtConcurrent::run(&pool_, LoadPictures, std::move(request)));
}

void PreviewLoader::OnFinished() {
  QFutureWatcher<PreviewPictures>* done = loading_;
  // Cleared before Loaded is emitted, so that a slot calling Load from it starts at once. The
  // watcher outlives this call, since deleteLater waits for the event loop, and its result can
  // still be read below.
  loading_ = nullptr;
  done->deleteLater();
  if (next_) {
    PreviewRequest next = std::move(*next_);
    next_.reset();
    Start(std::move(next));
    return;
  }
  emit Loaded(done->result());
}

}  // namespace orvex::ui

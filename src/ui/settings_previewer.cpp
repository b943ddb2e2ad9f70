#include "ui/settings_previewer.h"

#include <exception>
#include <new>

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "ui/picture_image.h"

namespace orvex::ui {
namespace {

QString NoMemoryText() { return QStringLiteral("There is not enough memory for this preview."); }

}  // namespace

// Made on the window's thread; `preview` is made and used only on the previewer's
// thread, by one task at a time, as SettingsPreview asks.
struct SettingsPreviewer::Photo {
  std::string path;
  std::shared_ptr<const Picture> pixels;
  int longest_side = 0;
  std::unique_ptr<SettingsPreview> preview;
};

SettingsPreviewer::SettingsPreviewer(QObject* parent) : QObject(parent) {
  qRegisterMetaType<SettingsView>();
  // One task at a time: the engine's own passes take every core, and the photo's kept
  // work is for one caller at a time.
  pool_.setMaxThreadCount(1);
}

SettingsPreviewer::~SettingsPreviewer() {
  Stop();
  pool_.waitForDone();
}

void SettingsPreviewer::SetPhoto(const std::string& path, std::shared_ptr<const Picture> pixels, int longest_side) {
  if (HasPhoto(path)) return;
  ClearPhoto();
  photo_ = std::make_shared<Photo>();
  photo_->path = path;
  photo_->pixels = std::move(pixels);
  photo_->longest_side = longest_side;
}

void SettingsPreviewer::ClearPhoto() {
  Stop();
  photo_.reset();
}

bool SettingsPreviewer::HasPhoto(const std::string& path) const { return photo_ && photo_->path == path; }

void SettingsPreviewer::Compute(const ImageJob& job) {
  if (!photo_) return;
  Task task{photo_, job, PreviewKind::Fast};
  if (IsComputing()) {
    // Started when the pass in progress has given up: the thread is the engine's.
    cancel_->Cancel();
    next_ = std::move(task);
    return;
  }
  Start(std::move(task));
}

void SettingsPreviewer::Stop() {
  next_.reset();
  if (IsComputing()) cancel_->Cancel();
}

void SettingsPreviewer::Start(Task task) {
  cancel_ = std::make_shared<CancellationToken>();
  computing_ = new QFutureWatcher<SettingsView>(this);
  connect(computing_, &QFutureWatcher<SettingsView>::finished, this, &SettingsPreviewer::OnFinished);
  computing_->setFuture(QtConcurrent::run(&pool_, &SettingsPreviewer::ComputeView, std::move(task),
                                          std::shared_ptr<const CancellationToken>(cancel_)));
}

// Runs on the previewer's thread: touches the photo and images only, never a widget.
SettingsView SettingsPreviewer::ComputeView(const Task& task, const std::shared_ptr<const CancellationToken>& cancel) {
  Photo& photo = *task.photo;
  SettingsView view{photo.path, task.job, task.kind, {}, 1, {}, {}};
  try {
    if (!photo.preview) {
      if (cancel->IsCancelled()) return view;
      photo.preview = std::make_unique<SettingsPreview>(photo.pixels, photo.longest_side);
    }
    SettingsPreview& preview = *photo.preview;
    view.reduction = preview.Reduction();
    const std::optional<PreviewPicture> made =
        task.kind == PreviewKind::Fast ? preview.Fast(task.job, *cancel) : preview.AsSaved(task.job, *cancel);
    if (!made) return view;
    view.image = ImageOfPicture(made->picture);
    if (view.image.isNull()) {
      view.problem = NoMemoryText();
      return view;
    }
    if (task.kind == PreviewKind::Fast)
      view.as_saved_unavailable = QString::fromStdString(preview.AsSavedUnavailable(task.job));
  } catch (const std::bad_alloc&) {
    view.image = QImage();
    view.problem = NoMemoryText();
  } catch (const std::exception& e) {
    view.image = QImage();
    view.problem = QString::fromUtf8(e.what());
  }
  return view;
}

void SettingsPreviewer::OnFinished() {
  QFutureWatcher<SettingsView>* done = computing_;
  computing_ = nullptr;
  done->deleteLater();
  const SettingsView view = done->result();
  const bool out_of_date = cancel_->IsCancelled();
  // The next task starts before the view is handed on, so that whatever its receiver
  // asks for next finds this object as it will stay.
  if (next_) {
    Task next = std::move(*next_);
    next_.reset();
    Start(std::move(next));
  } else if (!out_of_date && view.kind == PreviewKind::Fast && !view.image.isNull() &&
             view.as_saved_unavailable.isEmpty()) {
    Start({photo_, view.job, PreviewKind::AsSaved});
  }
  if (out_of_date || (view.image.isNull() && view.problem.isEmpty()))
    emit ViewDropped(view);
  else
    emit ViewReady(view);
}

}  // namespace orvex::ui

#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include "engine/image_job.h"
#include "engine/settings_preview.h"
#include "io/picture.h"
#include "support/cancellation.h"

template <typename T>
class QFutureWatcher;

namespace orvex::ui {

// One view of a job's settings on a photo, as the previewer's thread made it.
struct SettingsView {
  std::string source_path;  // the photo it was made from
  ImageJob job;             // the settings it was made with
  PreviewKind kind = PreviewKind::Fast;
  QImage image;             // null when the work stopped part-way or failed
  int reduction = 1;        // the image is the photo reduced this many times
  QString problem;          // why it failed (memory, most likely)
  QString as_saved_unavailable;  // a fast view's: why the view as saved does not follow
};

// Computes the views of the form's settings on the selected photo on a thread of its own:
// the fast view first, then the view as it will be saved, unless the engine says why not.
// A change of settings or photo cancels the work in progress and only the latest request
// is computed next: requests in between are dropped, never queued, so typing in a box
// costs at most one pass that is cut short. What the engine keeps of a photo between
// settings (SettingsPreview) lives as long as the photo stays the same.
class SettingsPreviewer final : public QObject {
  Q_OBJECT

 public:
  explicit SettingsPreviewer(QObject* parent = nullptr);
  // Cancels the work in progress and waits for it: it reads the photo this object holds.
  ~SettingsPreviewer() override;

  // The photo whose views are computed from now on, its pixels as decoded; the views'
  // longer side is at most `longest_side`. The photo at the path already held keeps what
  // was kept of it; another one cancels the work on the last.
  void SetPhoto(const std::string& path, std::shared_ptr<const Picture> pixels, int longest_side);
  // Cancels the work and forgets the photo.
  void ClearPhoto();
  [[nodiscard]] bool HasPhoto(const std::string& path) const;

  // Computes the views of `job`'s settings (valid, as ParameterForm::Read gives them) on
  // the photo; nothing without one.
  void Compute(const ImageJob& job);
  // Cancels the work in progress and what was to follow it.
  void Stop();
  [[nodiscard]] bool IsComputing() const { return computing_ != nullptr; }

 signals:
  // A view of the latest settings on the photo held, or why it could not be made.
  void ViewReady(const orvex::ui::SettingsView& view);
  // A view that newer settings or another photo made useless: never shown. Its image is
  // null when the work stopped part-way.
  void ViewDropped(const orvex::ui::SettingsView& view);

 private:
  struct Photo;
  struct Task {
    std::shared_ptr<Photo> photo;
    ImageJob job;
    PreviewKind kind = PreviewKind::Fast;
  };

  static SettingsView ComputeView(const Task& task, const std::shared_ptr<const CancellationToken>& cancel);
  void Start(Task task);
  void OnFinished();

  QThreadPool pool_;
  std::shared_ptr<Photo> photo_;
  QFutureWatcher<SettingsView>* computing_ = nullptr;
  std::shared_ptr<CancellationToken> cancel_;  // of the task computing
  std::optional<Task> next_;
};

}  // namespace orvex::ui

Q_DECLARE_METATYPE(orvex::ui::SettingsView)

#pragma once

#include <string>

#include <QWidget>

#include "ui/preview_loader.h"

class QLabel;
class QToolButton;

namespace orvex::ui {

class ComparisonView;

// The job whose pictures the preview shows.
struct PreviewJob {
  int row = -1;  // the job's index in the list
  std::string source_path;
  std::string result_path;  // empty until a run has saved the job's result
};

// The before-and-after window: a job's source and result, side by side or split, fitted
// or at 100 %. A window of its own beside the main one, whose design has no room for
// pictures. The fitted view is drawn from a reduced decode, which a 12 MP photo gives in
// a fraction of the time its full pixels take; those are loaded when the user asks for
// 100 %.
class PreviewWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewWindow(QWidget* parent = nullptr);

  // Shows `job`'s pictures; the same job with the same result again changes nothing.
  void ShowJob(const PreviewJob& job);
  // Nothing to show: the list is empty or the selected row holds no job.
  void ShowNoJob();

  [[nodiscard]] const PreviewJob& Job() const { return job_; }
  [[nodiscard]] const ComparisonView& View() const { return *view_; }
  // The pictures shown are every pixel of the files, not a reduction.
  [[nodiscard]] bool ShowsFullPixels() const { return shows_full_; }
  [[nodiscard]] bool IsLoading() const { return loader_->IsLoading(); }

 signals:
  // The arrow keys: -1 the job before, +1 the job after.
  void StepRequested(int step);
  // The pictures asked for last are on screen, or the reason they are not.
  void PicturesShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void Load(bool full_pixels);
  void OnLoaded(const PreviewPictures& pictures);
  void OnActualSizeChosen(bool actual);
  void ShowArrangement();
  [[nodiscard]] QSize ReducedBound() const;

  PreviewJob job_;
  bool shows_full_ = false;
  PreviewLoader* loader_;
  ComparisonView* view_ = nullptr;
  QToolButton* side_by_side_ = nullptr;
  QToolButton* split_ = nullptr;
  QToolButton* fit_ = nullptr;
  QToolButton* actual_size_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace orvex::ui

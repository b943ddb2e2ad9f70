#pragma once

#include <optional>
#include <string>
#include <variant>

#include <QWidget>

#include "engine/image_job.h"
#include "engine/settings_preview.h"
#include "ui/comparison_view.h"
#include "ui/preview_loader.h"

class QLabel;
class QToolButton;

namespace orvex::ui {

class SettingsPreviewer;
struct SettingsView;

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
//
// Once given the form's settings, it also shows them applied to the job's photo, so that
// they can be judged before a run: a fast view on a copy reduced to the screen, then the
// view as it will be saved, recomputed as the settings change. Two of the three pictures
// are compared at a time; the user chooses the pair, and until the job has a result the
// source and the settings' view are shown.
class PreviewWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewWindow(QWidget* parent = nullptr);

  // Shows `job`'s pictures; the same job with the same result again changes nothing.
  void ShowJob(const PreviewJob& job);
  // Nothing to show: the list is empty or the selected row holds no job.
  void ShowNoJob();
  // The form's settings, shown applied to each job's photo from now on; settings that
  // look the same as the last (the result's format and quality aside) compute nothing.
  void ShowSettings(const ImageJob& settings);
  // Settings that make no job: `problem` is shown in place of their view.
  void ShowSettingsProblem(const QString& problem);

  // The view of the settings on screen: which one, and the settings it was made with.
  struct SettingsShown {
    ImageJob job;
    PreviewKind kind = PreviewKind::Fast;
  };
  [[nodiscard]] const std::optional<SettingsShown>& ShownSettings() const { return shown_settings_; }
  [[nodiscard]] bool IsComputingSettings() const;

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
  // A view of the settings is on screen, or the reason there is none.
  void SettingsViewShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  void Load(bool full_pixels);
  void OnLoaded(const PreviewPictures& pictures);
  void OnActualSizeChosen(bool actual);
  void ShowArrangement();
  void ChoosePair(ComparisonView::Pair pair);
  // The pair chosen, or the source and the settings' view while the chosen pair lacks
  // its result; the source and result alone without settings.
  void ShowPair();
  // Asks for the view of the settings shown when it is not on screen or on its way.
  void RefreshSettingsView();
  void OnSettingsView(const SettingsView& view);
  void ShowSettingsPending();
  void ForgetSettingsViews();
  [[nodiscard]] QSize ReducedBound() const;
  [[nodiscard]] int SettingsViewSide() const;

  PreviewJob job_;
  bool shows_full_ = false;
  PreviewLoader* loader_;
  SettingsPreviewer* previewer_;
  ComparisonView* view_ = nullptr;
  // The form's settings, or why they make no job; nothing until the first are given.
  std::optional<std::variant<ImageJob, QString>> settings_;
  std::optional<ImageJob> requested_;  // the look whose views are on their way or shown
  std::optional<SettingsShown> shown_settings_;
  bool settings_final_ = false;  // no other view of the shown settings follows
  ComparisonView::Pair chosen_pair_ = ComparisonView::Pair::SourceAndSettings;
  QToolButton* source_and_settings_ = nullptr;
  QToolButton* settings_and_result_ = nullptr;
  QToolButton* source_and_result_ = nullptr;
  QToolButton* side_by_side_ = nullptr;
  QToolButton* split_ = nullptr;
  QToolButton* fit_ = nullptr;
  QToolButton* actual_size_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* settings_note_ = nullptr;
};

}  // namespace orvex::ui

#pragma once

#include <optional>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "ui/parameter_form.h"
#include "ui/pixel_limit_box.h"
#include "ui/window_services.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace orvex::ui {

class JobGridModel;
class PreviewWindow;
class RunController;

// The most jobs the window's list holds: the grid shows every one of them.
inline constexpr int kJobListCapacity = 500;

// The main window: the parameter form, the job grid, the log and the progress bar. Its
// controls carry the design's names as object names. Around the design: a status column
// in the grid, Stop and the time left, files dropped from outside, "Apply to selected",
// the pixel limit kept between sessions, and a preview window of the selected job with
// the form's settings applied to it.
class Tcodice : public QWidget {
  Q_OBJECT

 public:
  explicit Tcodice(WindowServices services, QWidget* parent = nullptr);

  // The grid's text at grid row `row` (0: the header row) and column `column` (0: the
  // job number), as the grid shows it.
  [[nodiscard]] QString GridCell(int row, int column) const;
  [[nodiscard]] bool IsRunning() const;
  // The rows of the jobs selected in the grid, in the list's order.
  [[nodiscard]] std::vector<int> SelectedJobRows() const;

  // Adds the files named and the pictures directly inside the folders named as jobs with
  // the parameters shown, with the checks of "Add images"; files that are not pictures
  // are named in a message. Files dropped on the window and named on the command line.
  void AddPaths(const QStringList& paths);

 signals:
  // A run has ended and its closing message, if any, has been shown.
  void RunEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void SetTabOrder();
  // The settings the form shows, or nothing after telling the user why they make no job.
  std::optional<FormSettings> ReadSettingsOrSay();
  void AddImages();
  void AppendJobs(const FormSettings& settings, const QStringList& files);
  void ClearList();
  void RemoveSelectedJobs();
  void ApplyToSelected();
  void UpdateApplyEnabled();
  // Every change of a setting goes to the preview, which shows it applied to the photo.
  void ConnectSettingsToPreview();
  void PreviewSettings();
  void PreviewSelectedJob(bool open);
  void PlacePreview();
  void StepSelection(int step);

  WindowServices services_;
  JobGridModel* grid_model_;
  PreviewWindow* preview_ = nullptr;
  bool preview_shown_before_ = false;  // after that, the preview is where the user left it

  // Owned by their Qt parents.
  QWidget* form_ = nullptr;
  ParameterForm parameters_;
  PixelLimitBox pixel_limit_;
  QPushButton* start_ = nullptr;        // esegui
  QPushButton* add_images_ = nullptr;   // nuovaimg
  QPushButton* clear_list_ = nullptr;   // eliminalista
  QPushButton* apply_ = nullptr;        // applica
  QPushButton* stop_ = nullptr;         // stop
  QLabel* time_left_ = nullptr;         // timeLeft
  QProgressBar* progress_ = nullptr;    // globale
  QTableView* grid_ = nullptr;          // tabella
  QPlainTextEdit* log_ = nullptr;       // msg
  RunController* run_ = nullptr;
};

}  // namespace orvex::ui

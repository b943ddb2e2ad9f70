#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <QLocale>
#include <QStringList>
#include <QWidget>

#include "engine/batch_run.h"
#include "engine/job_table.h"
#include "ui/batch_runner.h"
#include "ui/job_status.h"
#include "ui/parameter_form.h"
#include "ui/user_dialogs.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace orvex::ui {

class JobGridModel;
class PreviewWindow;

// The most jobs the window's list holds: the grid shows every one of them.
inline constexpr int kJobListCapacity = 500;

// What the window works with but does not own.
struct WindowServices {
  JobTable& jobs;
  UserDialogs& dialogs;
  const Clock& clock;
  QLocale locale = QLocale();  // reads the typed numbers, writes the result names
  BatchRunner::LineTap worker_line_tap = {};
};

// The main window: the parameter controls, the job grid, the log and the progress bar.
// Its controls carry the design's names as object names. Around the design: a status
// column in the grid, Stop and the time left, files dropped from outside, and a preview
// window of the selected job.
class Tcodice : public QWidget {
  Q_OBJECT

 public:
  explicit Tcodice(WindowServices services, QWidget* parent = nullptr);
  ~Tcodice() override;

  // The grid's text at grid row `row` (0: the header row) and column `column` (0: the
  // job number).
  [[nodiscard]] QString GridCell(int row, int column) const;
  [[nodiscard]] bool IsRunning() const;

 public slots:
  void eseguiClick();
  void nuovaimgClick();
  void eliminalistaClick();
  // Ends a run after cancelling its current image, which is not saved.
  void StopRun();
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
  void AppendJobs(const FormSettings& settings, const QStringList& files);
  void RemoveSelectedJobs();
  void OnLogLine(const QString& line);
  void OnProgress(int finished, int total);
  void OnImageStarted(int index);
  void OnImageProgress(int index, int percent);
  void OnImageSaved(const SavedImage& image);
  void OnImageFinished(int index, qint64 computation_seconds);
  void OnRunEnded();
  void ShowTimeLeft();
  // Whether a report of the run about job `index` is about the job now in that row: rows
  // cleared during the run were other jobs.
  [[nodiscard]] bool ReportsOnListedJob(int index) const { return index > cleared_through_; }
  void SetStatus(int index, const JobStatus& status);
  void PreviewSelectedJob(bool open);
  void PlacePreview();
  void StepSelection(int step);

  WindowServices services_;
  BatchRunner* runner_;
  JobGridModel* grid_;
  PreviewWindow* preview_ = nullptr;
  bool preview_shown_before_ = false;  // after that, the preview is where the user left it
  QTimer* time_left_timer_;

  // The run in progress, or the last one.
  BatchSettings run_settings_;
  std::chrono::steady_clock::time_point run_started_;
  bool stop_requested_ = false;
  int last_started_ = -1;     // the row of the image the run started last
  int cleared_through_ = -1;  // the rows of this run that "Clear list" took away
  std::string results_folder_;  // of the last result the run saved

  // Controls, owned by their Qt parents.
  QWidget* form_ = nullptr;
  ParameterForm parameters_;
  QPushButton* esegui = nullptr;
  QPushButton* nuovaimg = nullptr;
  QPushButton* eliminalista = nullptr;
  QTableView* tabella = nullptr;
  QPlainTextEdit* msg = nullptr;
  QProgressBar* globale = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* time_left_ = nullptr;
};

}  // namespace orvex::ui

#pragma once

#include <chrono>
#include <string>

#include <QObject>

#include "engine/batch_run.h"
#include "ui/pixel_limit_box.h"
#include "ui/window_services.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace orvex::ui {

class BatchRunner;
class JobGridModel;

// The window's controls that a run drives.
struct RunControls {
  QPushButton* start = nullptr;      // esegui
  QPushButton* stop = nullptr;       // stop
  QProgressBar* progress = nullptr;  // globale
  QLabel* time_left = nullptr;       // timeLeft
  QPlainTextEdit* log = nullptr;     // msg
  PixelLimitBox pixel_limit;         // read when a run starts
};

// Runs the list's jobs when Start is pressed: Start disabled and Stop enabled while the
// run goes, its log lines, the progress bar, the time left, each job's status in the
// grid, and the message at its end.
class RunController final : public QObject {
  Q_OBJECT

 public:
  // `window` is the parent of the controller and of the messages it shows.
  RunController(RunControls controls, JobGridModel& grid, const WindowServices& services, QWidget* window);
  // A run still going is abandoned.
  ~RunController() override;

  [[nodiscard]] bool IsRunning() const;
  // Runs every job of the list; nothing happens while a run goes, and a pixel limit that
  // is no number is said in a box instead.
  void Start();
  // Ends the run after cancelling its current image, which is not saved.
  void Stop();
  // The list has been emptied: the image in progress goes on, but it is no longer a job
  // of the list, and the rows the run reaches next are whatever is added from now on.
  void ListCleared();
  // Cancels a run still going and waits for it, showing nothing more of it: the window
  // is going.
  void Abandon();

 signals:
  // A run has started: the list is the run's until it ends.
  void Started();
  // A run has ended and its closing message, if any, has been shown.
  void Ended();

 private:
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

  RunControls controls_;
  JobGridModel& grid_;
  WindowServices services_;
  QWidget* window_;
  BatchRunner* runner_;
  QTimer* time_left_timer_;

  // The run in progress, or the last one.
  BatchSettings settings_;
  std::chrono::steady_clock::time_point started_;
  bool stop_requested_ = false;
  int last_started_ = -1;       // the row of the image the run started last
  int cleared_through_ = -1;    // the rows of this run that "Clear list" took away
  std::string results_folder_;  // of the last result the run saved
};

}  // namespace orvex::ui

/*
 * Carries a batch run from the Start button to its closing message and shows its course in the
 * controls and the grid. Start resets what is kept per run and hands the settings to the
 * BatchRunner, whose signals then drive the On... handlers up to OnRunEnded. Reports name a job by
 * its row, so a handler asks ReportsOnListedJob before it touches the grid. What earlier reports
 * left in last_started_ and results_folder_ decides how OnRunEnded closes the run.
 */
#include "ui/run_controller.h"

#include <algorithm>
#include <variant>

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "engine/locale_settings.h"
#include "engine/time_text.h"
#include "ui/batch_runner.h"
#include "ui/job_grid_model.h"
#include "ui/job_status.h"
#include "ui/time_left.h"

namespace orvex::ui {
namespace {

// The progress bar counts every image as this many steps, so that it moves within an image.
constexpr int kStepsPerImage = 100;

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

RunController::RunController(RunControls controls, JobGridModel& grid, const WindowServices& services,
                             QWidget* window)
    : QObject(window),
      controls_(controls),
      grid_(grid),
      services_(services),
      window_(window),
      runner_(new BatchRunner(services.jobs, services.clock, services.worker_line_tap, this)),
      time_left_timer_(new QTimer(this)) {
  connect(controls_.start, &QPushButton::clicked, this, &RunController::Start);
  connect(controls_.stop, &QPushButton::clicked, this, &RunController::Stop);
  // Queued, so these handlers run from the event loop of this object's thread, where widgets may
  // be touched, whichever thread emits the report.
  connect(runner_, &BatchRunner::LogLine, this, &RunController::OnLogLine, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ProgressChanged, this, &RunController::OnProgress, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageStarted, this, &RunController::OnImageStarted, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageProgress, this, &RunController::OnImageProgress, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageSaved, this, &RunController::OnImageSaved, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::ImageFinished, this, &RunController::OnImageFinished, Qt::QueuedConnection);
  connect(runner_, &BatchRunner::Ended, this, &RunController::OnRunEnded);
  // Between the image's own steps the estimate still counts down.
  time_left_timer_->setInterval(1000);
  connect(time_left_timer_, &QTimer::timeout, this, &RunController::ShowTimeLeft);
}

RunController::~RunController() { Abandon(); }

bool RunController::IsRunning() const { return runner_->IsRunning(); }

void RunController::Start() {
  if (runner_->IsRunning()) return;
  // Read before anything is reset: a limit that cannot be used leaves the grid and the fields of
  // the last run as they were.
  const std::variant<PixelLimit, QString> limit = controls_.pixel_limit.Read();
  if (const auto* problem = std::get_if<QString>(&limit)) {
    services_.dialogs.ShowMessage(window_, MessageKind::Critical, *problem);
    return;
  }
  // Built afresh, so no value of the last run carries over. It stays a member because
  // OnImageFinished formats durations with its time pattern.
  settings_ = BatchSettings{};
  ApplyLocale(services_.locale, settings_);
  settings_.pixel_limit = std::get<PixelLimit>(limit);
  started_ = services_.clock.Now().steady;
  stop_requested_ = false;
  last_started_ = -1;
  // Below every row, so ReportsOnListedJob accepts reports from row 0 on until the list is
  // cleared.
  cleared_through_ = -1;
  results_folder_.clear();
  // Every job of the list runs again, done or not.
  grid_.ResetStatuses();
  controls_.time_left->clear();
  controls_.start->setEnabled(false);
  controls_.stop->setEnabled(true);
  time_left_timer_->start();
  runner_->Start(settings_);
  emit Started();
}

void RunController::Stop() {
  if (!runner_->IsRunning()) return;
  // Set before the cancel, so that OnRunEnded can tell a stop by the user from other
  // cancellations.
  stop_requested_ = true;
  controls_.stop->setEnabled(false);
  runner_->Cancel();
}

void RunController::ListCleared() {
  // If row 3 was the last to start, reports on rows 0 to 3 are ignored from now on and row 4 is
  // the first that counts again. The maximum keeps the mark from moving back.
  if (runner_->IsRunning()) cleared_through_ = std::max(last_started_, cleared_through_);
}

void RunController::Abandon() {
  // Disconnected first, so that what the runner emits while it is cancelled and waited for no
  // longer reaches the handlers.
  disconnect(runner_, nullptr, this, nullptr);
  runner_->Cancel();
  runner_->Wait();
}

void RunController::OnLogLine(const QString& line) { controls_.log->appendPlainText(line); }

// With 2 of 5 images finished the bar stands at 200 of 500.
void RunController::OnProgress(int finished, int total) {
  QProgressBar* bar = controls_.progress;
  // A maximum of 0 would turn the bar into a busy indicator; an empty run shows an empty bar.
  bar->setMaximum(std::max(total, 1) * kStepsPerImage);
  // Jobs added during the run go past the count the bar was set up with.
  bar->setValue(std::min(finished, total) * kStepsPerImage);
  ShowTimeLeft();
}

void RunController::OnImageStarted(int index) {
  last_started_ = index;
  if (ReportsOnListedJob(index)) grid_.SetStatus(index, {JobState::Running, 0, {}, {}, {}});
}

void RunController::OnImageProgress(int index, int percent) {
  QProgressBar* bar = controls_.progress;
  // Image 2 at 40 percent gives 240. The cap matters for jobs beyond the count the bar was set up
  // with, since QProgressBar ignores a value above its maximum.
  bar->setValue(std::min(index * kStepsPerImage + percent, bar->maximum()));
  if (ReportsOnListedJob(index)) grid_.SetStatus(index, {JobState::Running, percent, {}, {}, {}});
  ShowTimeLeft();
}

void RunController::OnImageSaved(const SavedImage& image) {
  // Noted even when the row has been cleared: the file exists all the same, and OnRunEnded offers
  // its folder.
  results_folder_ = QFileInfo(FromUtf8(image.result_path)).absolutePath().toStdString();
  if (ReportsOnListedJob(image.index)) {
    JobStatus status = grid_.Status(image.index);
    status.result_path = image.result_path;
    grid_.SetStatus(image.index, status);
  }
}

void RunController::OnImageFinished(int index, qint64 computation_seconds) {
  if (!ReportsOnListedJob(index)) return;
  // Starts from the row's present status, so a result path stored by OnImageSaved is kept.
  JobStatus status = grid_.Status(index);
  status.state = JobState::Done;
  status.computation_time =
      FromUtf8(FormatDuration(std::chrono::seconds(computation_seconds), settings_.time_pattern));
  grid_.SetStatus(index, status);
}

void RunController::OnRunEnded() {
  const BatchResult& result = runner_->LastResult();
  // The controls go back to idle before any message is shown, since a modal box holds this method
  // up until it is closed.
  controls_.start->setEnabled(true);
  controls_.stop->setEnabled(false);
  time_left_timer_->stop();
  controls_.time_left->clear();
  UserDialogs& dialogs = services_.dialogs;
  if (result.outcome == BatchOutcome::Failed) {
    const QString error = FromUtf8(result.error);
    if (ReportsOnListedJob(result.failed_index))
      grid_.SetStatus(result.failed_index, {JobState::Failed, 0, {}, error, {}});
    controls_.log->appendPlainText(QStringLiteral("Failed: %1").arg(error));
    dialogs.ShowMessage(window_, MessageKind::Critical, error);
  } else if (result.outcome == BatchOutcome::Cancelled) {
    // The image in progress was abandoned: its job waits for the next run.
    if (last_started_ >= 0 && ReportsOnListedJob(last_started_) &&
        grid_.Status(last_started_).state == JobState::Running)
      grid_.SetStatus(last_started_, {});
    // Only a cancellation asked for through Stop is logged.
    if (stop_requested_)
      controls_.log->appendPlainText(QStringLiteral("Stopped: %1.").arg(FromUtf8(result.stopped)));
  } else if (results_folder_.empty()) {
    // Nothing was saved, so there is no folder to offer.
    dialogs.ShowMessage(window_, MessageKind::Information, QString::fromUtf8(kDoneMessage));
  } else {
    const QString folder = FromUtf8(results_folder_);
    if (dialogs.OfferToOpenFolder(window_, QString::fromUtf8(kDoneMessage), folder)) dialogs.OpenFolder(folder);
  }
  emit Ended();
}

void RunController::ShowTimeLeft() {
  if (!runner_->IsRunning()) return;
  // Measured in steps of the bar, not in images: 150 of 600 steps after 60 seconds leave 60 * 450
  // / 150 = 180 seconds, shown as about 3 minutes. Without an estimate the label is emptied.
  const auto left = EstimateTimeLeft(services_.clock.Now().steady - started_, controls_.progress->value(),
                                     controls_.progress->maximum());
  controls_.time_left->setText(left ? TimeLeftText(*left) : QString());
}

}  // namespace orvex::ui

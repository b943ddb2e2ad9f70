/*
 * Starts a batch on a one-thread pool and turns the observer calls it makes there into signals of
 * the runner. The future's watcher brings the end of the run back to the runner's own thread,
 * where OnFinished stores the result and emits Ended. A run counts as running until then, even if
 * its worker has already left.
 */
#include "ui/batch_runner.h"

#include <utility>

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace orvex::ui {
namespace {

class SignallingObserver final : public BatchObserver {
 public:
  SignallingObserver(BatchRunner& runner, const BatchRunner::LineTap& tap, const CancellationToken& cancel)
      : runner_(runner), tap_(tap), cancel_(cancel) {}

  void LogMessage(std::string_view line) override {
    emit runner_.LogLine(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    // The tap runs inside the batch's own call, so a tap that blocks holds the run at this line.
    if (tap_) tap_(line, cancel_);
  }
  void ProgressChanged(int finished, int total) override { emit runner_.ProgressChanged(finished, total); }
  void ImageStarted(int index, const std::string&) override { emit runner_.ImageStarted(index); }
  void ImageProgress(int index, int percent) override { emit runner_.ImageProgress(index, percent); }
  void ImageSaved(const SavedImage& image) override { emit runner_.ImageSaved(image); }
  void ImageFinished(int index, std::chrono::seconds computation_time) override {
    emit runner_.ImageFinished(index, static_cast<qint64>(computation_time.count()));
  }

 private:
  BatchRunner& runner_;
  const BatchRunner::LineTap& tap_;
  const CancellationToken& cancel_;
};

}  // namespace

BatchRunner::BatchRunner(const JobTable& jobs, const Clock& clock, LineTap tap, QObject* parent)
    : QObject(parent), jobs_(jobs), clock_(clock), tap_(std::move(tap)) {
  // Queued signals copy their arguments, which needs the type registered.
  qRegisterMetaType<SavedImage>();
  pool_.setMaxThreadCount(1);
}

BatchRunner::~BatchRunner() {
  // Cancel first, or Wait would last as long as the whole batch.
  Cancel();
  Wait();
}

void BatchRunner::Start(const BatchSettings& settings) {
  if (IsRunning()) return;
  // A new token for each run, so an earlier Cancel does not carry over. The old one can go: no run
  // is using it.
  cancel_ = std::make_unique<CancellationToken>();
  running_ = new QFutureWatcher<BatchResult>(this);
  // Connected before the future is set, so that even a very short run's end is seen.
  connect(running_, &QFutureWatcher<BatchResult>::finished, this, &BatchRunner::OnFinished);
  // `settings` is copied because the caller's object may be gone before the worker reads it.
  running_->setFuture(QtConcurrent::run(&pool_, [this, settings, &cancel = *cancel_] {
    SignallingObserver observer(*this, tap_, cancel);
    return RunBatch(jobs_, settings, observer, cancel, clock_);
  }));
}

void BatchRunner::Cancel() {
  if (IsRunning()) cancel_->Cancel();
}

// The pool's own wait: waiting on the future could run a run not yet started on the
// calling thread, which is the window's.
void BatchRunner::Wait() { pool_.waitForDone(); }

void BatchRunner::OnFinished() {
  // Cleared before Ended is emitted, so a slot of that signal can start the next run. The watcher
  // is still delivering its own signal here, hence deleteLater.
  QFutureWatcher<BatchResult>* done = std::exchange(running_, nullptr);
  last_ = done->result();
  done->deleteLater();
  emit Ended();
}

}  // namespace orvex::ui

#include "ui/batch_runner.h"

#include <QThread>

namespace orvex::ui {

struct BatchRunner::Run {
  CancellationToken cancel;
  BatchResult result;
};

namespace {

class SignallingObserver final : public BatchObserver {
 public:
  SignallingObserver(BatchRunner& runner, const BatchRunner::LineTap& tap,
                     const CancellationToken& cancel)
      : runner_(runner), tap_(tap), cancel_(cancel) {}

  void LogMessage(std::string_view line) override {
    emit runner_.LogLine(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    if (tap_) tap_(line, cancel_);
  }
  void ProgressChanged(int finished, int total) override {
    emit runner_.ProgressChanged(finished, total);
  }
  void ImageStarted(int index, const std::string& source_path) override {
    emit runner_.ImageStarted(index, QString::fromStdString(source_path));
  }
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
  qRegisterMetaType<SavedImage>();
}

BatchRunner::~BatchRunner() {
  Cancel();
  Wait();
}

void BatchRunner::Start(const BatchSettings& settings) {
  if (IsRunning()) return;
  run_ = std::make_unique<Run>();
  Run& run = *run_;
  thread_.reset(QThread::create([this, &run, settings] {
    SignallingObserver observer(*this, tap_, run.cancel);
    run.result = RunBatch(jobs_, settings, observer, run.cancel, clock_);
  }));
  // Queued: the thread announces its end from itself, the runner lives on the window's.
  connect(thread_.get(), &QThread::finished, this, &BatchRunner::OnThreadFinished,
          Qt::QueuedConnection);
  thread_->start();
}

void BatchRunner::Cancel() {
  if (run_) run_->cancel.Cancel();
}

void BatchRunner::Wait() {
  if (thread_) thread_->wait();
}

void BatchRunner::OnThreadFinished() {
  if (!thread_) return;
  thread_->wait();
  thread_.reset();
  last_ = std::move(run_->result);
  run_.reset();
  emit Ended();
}

}  // namespace orvex::ui

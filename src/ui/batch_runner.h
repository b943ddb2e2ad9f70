#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include <QObject>
#include <QString>
#include <QThreadPool>

#include "engine/batch_run.h"

template <typename T>
class QFutureWatcher;

namespace orvex::ui {

// Runs the batch over a shared job table on a thread of its own, so that the window
// stays live. Log lines and progress leave the worker only as queued signals, so the
// window is touched on its own thread.
class BatchRunner : public QObject {
  Q_OBJECT

 public:
  // Called on the worker thread with every log line just after it is sent to the
  // window, and with the run's token; tests hold a run at a chosen line with it.
  using LineTap = std::function<void(std::string_view line, const CancellationToken& cancel)>;

  BatchRunner(const JobTable& jobs, const Clock& clock, LineTap tap = {}, QObject* parent = nullptr);
  // Cancels a run still going and waits for it: its thread reports to this object.
  ~BatchRunner() override;

  // Does nothing while a run is in progress: one run owns the batch state at a time.
  void Start(const BatchSettings& settings);
  [[nodiscard]] bool IsRunning() const { return running_ != nullptr; }
  void Cancel();
  // Blocks until the worker has left the run; Ended still follows through the event loop.
  void Wait();
  // The result of the run that last ended.
  [[nodiscard]] const BatchResult& LastResult() const { return last_; }

 signals:
  void LogLine(const QString& line);
  void ProgressChanged(int finished, int total);
  void ImageStarted(int index);
  void ImageProgress(int index, int percent);
  void ImageSaved(const orvex::SavedImage& image);
  void ImageFinished(int index, qint64 computation_seconds);
  void Ended();

 private:
  void OnFinished();

  const JobTable& jobs_;
  const Clock& clock_;
  LineTap tap_;
  QThreadPool pool_;
  std::unique_ptr<CancellationToken> cancel_;  // of the run in progress, or the last one
  QFutureWatcher<BatchResult>* running_ = nullptr;
  BatchResult last_;
};

}  // namespace orvex::ui

Q_DECLARE_METATYPE(orvex::SavedImage)

#include "python/background_work.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace py = pybind11;

namespace orvex::python {
namespace {

// How long the calling thread waits between looks at signals and progress: Ctrl-C is
// taken within this, and the wake-ups cost nothing next to the work.
constexpr std::chrono::milliseconds kSlice{20};

// The work's own thread, cancelled and waited for on every way out of the call: nothing
// is left running on the caller's arrays and callbacks.
class WorkThread {
 public:
  explicit WorkThread(const Work& work) : thread_([this, &work] { Body(work); }) {}
  ~WorkThread() { Stop(); }
  WorkThread(const WorkThread&) = delete;
  WorkThread& operator=(const WorkThread&) = delete;

  // Waits a slice at most, without the GIL; whether the work has ended.
  bool WaitSlice() {
    py::gil_scoped_release unlocked;
    std::unique_lock lock(mutex_);
    return ended_changed_.wait_for(lock, kSlice, [this] { return ended_; });
  }

  // Cancels the work and waits for it, without the GIL.
  void Stop() {
    if (!thread_.joinable()) return;
    cancel_.Cancel();
    Join();
  }

  // Waits for the ended work's thread; what the work threw, thrown again; whether it did
  // its work.
  bool Finish() {
    Join();
    if (failure_) std::rethrow_exception(failure_);
    return done_;
  }

  double Latest() const { return progress_.Latest(); }

 private:
  void Body(const Work& work) {
    try {
      done_ = work(cancel_, progress_);
    } catch (...) {
      failure_ = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    ended_ = true;
    ended_changed_.notify_all();
  }

  void Join() {
    if (!thread_.joinable()) return;
    if (PyGILState_Check()) {
      py::gil_scoped_release unlocked;
      thread_.join();
    } else {
      thread_.join();
    }
  }

  CancellationToken cancel_;
  ProgressMailbox progress_;
  std::exception_ptr failure_;
  bool done_ = false;
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace

void RunInBackground(const Work& work, const py::object& progress) {
  WorkThread thread(work);
  double reported = -1;
  const auto report = [&](double fraction) {
    if (progress.is_none() || fraction <= reported) return;
    reported = fraction;
    progress(fraction);
  };
  try {
    report(0.0);
    while (!thread.WaitSlice()) {
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
      report(thread.Latest());
    }
  } catch (...) {
    thread.Stop();
    throw;
  }
  if (thread.Finish()) report(1.0);
}

}  // namespace orvex::python

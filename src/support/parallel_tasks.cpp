#include "support/parallel_tasks.h"

#include "support/usable_processors.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace orvex {

int ThreadsFor(int requested) {
  if (requested > 0) return requested;
  // Read once: the files and the mask do not change under a running job.
  static const int usable = UsableProcessors();
  return usable;
}

std::size_t WorkerStackBytes(int threads) {
  // What a thread started without attributes gets: glibc takes it from the stack limit.
  std::size_t stack = std::size_t{8} << 20;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
  constexpr std::size_t kGuardPage = 4096;
  return static_cast<std::size_t>(ThreadsFor(threads)) * (stack + kGuardPage);
}

bool RunTasks(int count, int threads, const std::function<bool(int)>& work,
              const std::function<void(int)>& started) {
  return RunTasks(count, threads, [&](int task, int) { return work(task); }, started);
}

bool RunTasks(int count, int threads, const std::function<bool(int task, int worker)>& work,
              const std::function<void(int)>& started) {
  constexpr auto kReportInterval = std::chrono::milliseconds(4);
  const auto on_calling_thread = [&] {
    // No thread to start for one worker: the calling thread runs the tasks and reports
    // between them, as often as it would while waiting.
    auto last_report = std::chrono::steady_clock::now();
    for (int task = 0; task < count; ++task) {
      if (!work(task, 0)) return false;
      if (const auto now = std::chrono::steady_clock::now(); now - last_report >= kReportInterval) {
        started(task + 1);
        last_report = now;
      }
    }
    started(count);
    return true;
  };
  const int workers = std::clamp(threads, 1, std::max(1, count));
  if (workers == 1) return on_calling_thread();

  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable finished;
  int running = 0;  // workers started and not yet done, under `mutex`
  std::exception_ptr first_error;  // under `mutex`

  // A task that throws (an allocation refused, a library's error) stops the others as a
  // task returning false does, and its exception reaches the caller, which knows what
  // was being worked on; escaping a thread it would end the process.
  const auto worker = [&](int index) {
    while (!failed.load(std::memory_order_relaxed)) {
      const int task = next.fetch_add(1, std::memory_order_relaxed);
      if (task >= count) break;
      try {
        if (!work(task, index)) failed.store(true, std::memory_order_relaxed);
      } catch (...) {
        failed.store(true, std::memory_order_relaxed);
        std::lock_guard lock(mutex);
        if (!first_error) first_error = std::current_exception();
      }
    }
    std::lock_guard lock(mutex);
    if (--running == 0) finished.notify_one();
  };

  {
    std::vector<std::jthread> pool;
    for (int index = 0; index < workers; ++index) {
      {
        std::lock_guard lock(mutex);
        ++running;
      }
      try {
        pool.emplace_back(worker, index);
      } catch (const std::system_error&) {
        // The system has no more threads for this process (a process limit, or no memory
        // for a stack): the workers already running take every task; with none, the
        // calling thread does.
        std::lock_guard lock(mutex);
        --running;
        break;
      }
    }
    if (pool.empty()) return on_calling_thread();
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, kReportInterval, [&] { return running == 0; })) {
      lock.unlock();
      try {
        started(std::min(next.load(std::memory_order_relaxed), count));
      } catch (...) {
        // The workers stop at their next task; the pool's end waits for them.
        failed.store(true, std::memory_order_relaxed);
        throw;
      }
      lock.lock();
    }
  }
  if (first_error) std::rethrow_exception(first_error);
  if (failed.load()) return false;
  started(count);
  return true;
}

}  // namespace orvex

#include "support/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orvex {

int ThreadsFor(int requested) {
  if (requested > 0) return requested;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

bool RunTasks(int count, int threads, const std::function<bool(int)>& work,
              const std::function<void(int)>& started) {
  constexpr auto kReportInterval = std::chrono::milliseconds(4);
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable finished;
  int running = std::clamp(threads, 1, std::max(1, count));

  const auto worker = [&] {
    while (!failed.load(std::memory_order_relaxed)) {
      const int task = next.fetch_add(1, std::memory_order_relaxed);
      if (task >= count) break;
      if (!work(task)) failed.store(true, std::memory_order_relaxed);
    }
    std::lock_guard lock(mutex);
    if (--running == 0) finished.notify_one();
  };

  {
    std::vector<std::jthread> pool;
    for (int i = running; i > 0; --i) pool.emplace_back(worker);
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, kReportInterval, [&] { return running == 0; })) {
      lock.unlock();
      started(std::min(next.load(std::memory_order_relaxed), count));
      lock.lock();
    }
  }
  if (failed.load()) return false;
  started(count);
  return true;
}

}  // namespace orvex

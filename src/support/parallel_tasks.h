#pragma once

#include <cstddef>
#include <functional>

namespace orvex {

// Runs work(0) .. work(count - 1) on `threads` worker threads, handing the tasks out in
// increasing order. The calling thread runs no task (unless there is only one worker,
// when it runs them all itself): every few milliseconds, and once more when all tasks are
// done, it calls started(n) with the number of tasks handed out so far, so whatever it
// reports (log lines) comes from one thread, in order. When a task returns false, no
// further task starts, the final call is skipped and RunTasks returns false. When the
// system refuses a thread, the workers it did start (or the calling thread) run the
// tasks: fewer threads, never a failed run. When a task throws, no further task starts,
// the workers are joined and the first exception is thrown to the caller.
[[nodiscard]] bool RunTasks(int count, int threads, const std::function<bool(int)>& work,
                            const std::function<void(int)>& started);

// The same, telling each task which worker runs it (0 .. threads - 1): a worker runs one
// task at a time, so tasks can use scratch space of their worker's without locking.
[[nodiscard]] bool RunTasks(int count, int threads, const std::function<bool(int task, int worker)>& work,
                            const std::function<void(int)>& started);

// Worker threads for a request: 0 means one per processor this process may use
// (UsableProcessors).
int ThreadsFor(int requested);

// The address space `threads` worker threads (0: one per core) reserve for their stacks:
// barely touched, but counted by an address-space limit.
std::size_t WorkerStackBytes(int threads);

}  // namespace orvex

#include "cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>

namespace orvex::cli {
namespace {

// SIGUSR1 wakes the watcher to end it when the run ends.
sigset_t WatchedSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  return signals;
}

}  // namespace

StopSignals::StopSignals(CancellationToken& cancel) {
  const sigset_t signals = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    watcher_ = std::thread([this, &cancel, signals] {
      int signal = 0;
      while (sigwait(&signals, &signal) == 0) {
        if (signal == SIGUSR1) {
          if (ending_.load()) return;
          continue;  // someone else's: the watcher stays
        }
        received_.store(signal);
        cancel.Cancel();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had (a process limit): the signals end the process at once, as
    // they would without this, rather than never.
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
}

StopSignals::~StopSignals() {
  if (!watcher_.joinable()) return;
  ending_.store(true);
  pthread_kill(watcher_.native_handle(), SIGUSR1);
  watcher_.join();
}

}  // namespace orvex::cli

#include "cli/stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace orvex::cli {
namespace {

// SIGUSR1 only wakes the watcher when the run ends without a stop.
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
  watcher_ = std::thread([this, &cancel, signals] {
    int signal = 0;
    while (sigwait(&signals, &signal) == 0) {
      if (signal == SIGUSR1) return;
      received_.store(signal);
      cancel.Cancel();
    }
  });
}

StopSignals::~StopSignals() {
  pthread_kill(watcher_.native_handle(), SIGUSR1);
  watcher_.join();
}

}  // namespace orvex::cli

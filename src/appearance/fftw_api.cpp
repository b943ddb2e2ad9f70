#include "appearance/fftw_api.h"

namespace orvex {

std::mutex& FftwPlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace orvex

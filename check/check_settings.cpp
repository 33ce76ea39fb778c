/*
 * Picks the default thread count, giving 1 when the hardware reports 0 (unknown).
 */
#include "check/check_settings.h"

#include <algorithm>
#include <thread>

namespace depcheck {

int defaultJobs() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hardware, 1u, 16u));
}

}  // namespace depcheck

/*
 * Settles pool growth from its arguments alone, so 30 workers of 64 become 60, and 60 become 64.
 */
#include "check/look_up_pace.h"

#include <algorithm>

namespace depcheck {

size_t workersAllowed(size_t allowed, size_t most, const LookupTimes& times, size_t waiting,
                      size_t batch) {
  if (allowed >= most || !times.slow() || waiting < allowed * batch) {
    return allowed;
  }
  return std::min(most, 2 * allowed);
}

}  // namespace depcheck

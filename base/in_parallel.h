#ifndef DEPCHECK_BASE_IN_PARALLEL_H_
#define DEPCHECK_BASE_IN_PARALLEL_H_

#include <cstddef>
#include <functional>

namespace depcheck {

// Runs `task` `times` times at once, this thread among those that run it;
// the times no thread could be had for run here after its own. The first
// failure of any is thrown once all are done.
void inParallel(size_t times, const std::function<void()>& task);

// Runs `task` for 0 to count - 1 on up to `jobs` threads (this one among
// them, and the only one when the system gives no other); the first failure
// is thrown again here once every thread has stopped, and stops the rest.
void runInParallel(size_t count, int jobs, const std::function<void(size_t)>& task);

}  // namespace depcheck

#endif  // DEPCHECK_BASE_IN_PARALLEL_H_

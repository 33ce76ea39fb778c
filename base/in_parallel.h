#ifndef DEPCHECK_BASE_IN_PARALLEL_H_
#define DEPCHECK_BASE_IN_PARALLEL_H_

#include <cstddef>
#include <functional>

namespace depcheck {

// Runs `task` `times` times at once, this thread among those that run it;
// the times no thread could be had for run here after its own. The first
// failure of any is thrown once all are done.
void inParallel(size_t times, const std::function<void()>& task);

}  // namespace depcheck

#endif  // DEPCHECK_BASE_IN_PARALLEL_H_

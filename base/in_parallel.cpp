/*
 * Runs a task on helper threads and the calling one, keeping the first exception for the caller;
 * runInParallel's threads draw indexes from one shared counter, so uneven tasks balance out.
 */
#include "base/in_parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "base/thread_group.h"

namespace depcheck {

void inParallel(size_t times, const std::function<void()>& task) {
  std::mutex failureMutex;
  std::exception_ptr failure;
  const auto run = [&] {
    try {
      task();
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  ThreadGroup helpers;
  const size_t started = times > 1 ? helpers.start(times - 1, run) : 0;
  for (size_t here = started; here < times; ++here) run();
  // The helpers use this function's locals, and the failure is read below without the lock.
  helpers.join();
  if (failure) std::rethrow_exception(failure);
}

void runInParallel(size_t count, int jobs, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  const size_t threads = std::min(count, static_cast<size_t>(std::max(jobs, 1)));
  inParallel(std::max<size_t>(threads, 1), [&] {
    try {
      for (size_t i = next++; i < count; i = next++) task(i);
    } catch (...) {
      // Later draws now end their loops; tasks already begun still finish.
      next = count;
      throw;
    }
  });
}

}  // namespace depcheck

/*
 * Helper threads take up to all but one of the runs and are joined before a failure is rethrown,
 * as they use this call's locals by reference.
 */
#include "base/in_parallel.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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
  std::vector<std::thread> helpers;
  helpers.reserve(times);
  try {
    while (helpers.size() + 1 < times) helpers.emplace_back(run);
  } catch (const std::system_error&) {
  }
  // With times 4 and only two helpers started, two runs are made here.
  for (size_t here = helpers.size(); here < times; ++here) run();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

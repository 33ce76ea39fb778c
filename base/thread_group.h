#ifndef DEPCHECK_BASE_THREAD_GROUP_H_
#define DEPCHECK_BASE_THREAD_GROUP_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace depcheck {

// Threads started for one piece of work and joined together: every thread
// the tool starts is started here. The system may refuse a thread (a limit
// on a user's processes, no room for its stack): the group then has fewer,
// and its owner shares the work among those it got and the thread that
// started them, which is always there. A thread never ends the process:
// what its work throws is kept for the owner to throw where it can be
// reported.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  // Joins the threads still running; a failure not thrown is dropped.
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Starts a thread running `work`; false when the system refused it (or
  // there was no memory for it). Never throws.
  bool start(const std::function<void()>& work);
  // Starts up to `count` threads, each running `work`; how many started
  // (it stops at the first refused).
  size_t start(size_t count, const std::function<void()>& work);
  // The threads started and not joined yet.
  size_t size() const { return threads_.size(); }
  // Waits for every thread started.
  void join();
  // Throws the first failure of the threads' work so far, if any.
  void rethrowFailure();

  // The threads the process asked for so far, those the system refused, and
  // the most that ran at once (the process's first thread among them): what
  // a verbose run ends with when some were refused.
  struct Tally {
    int64_t asked = 0;
    int64_t refused = 0;
    int64_t mostAtOnce = 1;
  };
  static Tally tally();
  // Counts from nothing again (a run in a process that ran one before).
  static void resetTally();

 private:
  void run(const std::function<void()>& work);

  std::vector<std::thread> threads_;
  std::mutex failureMutex_;
  std::exception_ptr failure_;
};

// Keeps `object` until the calling thread ends, then calls `destroy` with
// it: for what a thread keeps between calls (a cache, a buffer, an open
// folder), through a thread_local pointer. A thread_local object with a
// destructor would end the process where it is first used with no memory
// left (glibc cannot note the destructor, and gives up), and crashes the
// 32-bit Windows build as its thread ends. A thread of a ThreadGroup
// destroys what it kept as it ends; any other thread (the process's first)
// keeps it to the end of the process. Throws std::bad_alloc, and then
// destroys `object` itself, when there is no room to note it.
void keepUntilThreadEnds(void* object, void (*destroy)(void*));

// The same for an object made by the caller; returns it.
template <typename T>
T* keepUntilThreadEnds(std::unique_ptr<T> object) {
  T* kept = object.release();
  keepUntilThreadEnds(kept, [](void* what) { delete static_cast<T*>(what); });
  return kept;
}

}  // namespace depcheck

#endif  // DEPCHECK_BASE_THREAD_GROUP_H_

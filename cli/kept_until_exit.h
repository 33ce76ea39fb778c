#ifndef DEPCHECK_CLI_KEPT_UNTIL_EXIT_H_
#define DEPCHECK_CLI_KEPT_UNTIL_EXIT_H_

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace depcheck {

// What a run built is not taken apart when the run is done: the process ends
// with it, and its memory (millions of names and paths, for a big tree) goes
// back to the system at once. The guard stops the state's threads, then keeps
// the state, reachable, as memory kept on purpose.
template <typename State>
class KeptUntilExit {
 public:
  explicit KeptUntilExit(std::unique_ptr<State> state) : state_(std::move(state)) {}
  ~KeptUntilExit() {
    state_->stopThreads();
    try {
      static std::vector<State*>* const kept = new std::vector<State*>;
      kept->push_back(state_.get());
      static_cast<void>(state_.release());  // kept above
    } catch (const std::bad_alloc&) {
      // No room to keep it: it is taken apart after all.
    }
  }
  KeptUntilExit(const KeptUntilExit&) = delete;
  KeptUntilExit& operator=(const KeptUntilExit&) = delete;

  State& operator*() const { return *state_; }
  State* operator->() const { return state_.get(); }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace depcheck

#endif  // DEPCHECK_CLI_KEPT_UNTIL_EXIT_H_

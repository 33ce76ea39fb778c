#ifndef DEPCHECK_BASE_RESULT_CELLS_H_
#define DEPCHECK_BASE_RESULT_CELLS_H_

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace depcheck {

// Results handed from the threads that make them to the one thread that
// takes them in order, each in a cell of its own, found by the result's
// index: no lock to take, and nothing allocated to hand one over. The
// indexes waiting at once must be fewer apart than the cells, so that a
// cell is one thread's from the claim of its index until it is released.
template <typename T>
class ResultCells {
 public:
  // At least `count` cells: a power of two, for the index's cell.
  explicit ResultCells(size_t count) : mask_(roundedUp(count) - 1), cells_(new Cell[mask_ + 1]) {}

  // By the thread that made it.
  void put(size_t index, T&& value) {
    Cell& cell = cells_[index & mask_];
    cell.value = std::move(value);
    cell.ready.store(true, std::memory_order_release);
  }
  // By the taker: whether it is there, the result read in place, and the
  // cell given back for the result a cell count on.
  bool ready(size_t index) const {
    return cells_[index & mask_].ready.load(std::memory_order_acquire);
  }
  T& at(size_t index) { return cells_[index & mask_].value; }
  void release(size_t index) {
    cells_[index & mask_].ready.store(false, std::memory_order_relaxed);
  }
  // Every result left dropped, when no thread is putting one.
  void clear() {
    for (size_t i = 0; i <= mask_; ++i) {
      if (!cells_[i].ready.load(std::memory_order_relaxed)) continue;
      cells_[i].value = T();
      cells_[i].ready.store(false, std::memory_order_relaxed);
    }
  }

 private:
  struct Cell {
    T value;
    std::atomic<bool> ready{false};
  };
  static size_t roundedUp(size_t count) {
    size_t size = 1;
    while (size < count) size *= 2;
    return size;
  }
  size_t mask_;
  std::unique_ptr<Cell[]> cells_;
};

}  // namespace depcheck

#endif  // DEPCHECK_BASE_RESULT_CELLS_H_

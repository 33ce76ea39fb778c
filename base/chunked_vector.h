#ifndef DEPCHECK_BASE_CHUNKED_VECTOR_H_
#define DEPCHECK_BASE_CHUNKED_VECTOR_H_

#include <cstddef>
#include <utility>
#include <vector>

#include "base/index_iterator.h"

namespace depcheck {

// A vector that grows a chunk at a time: past the first chunk its elements
// never move, so growing it copies none of them and touches only the memory
// of the new ones. For a check's findings, one per file: large, many, and
// added to as each model is read.
template <typename T>
class ChunkedVector {
 public:
  static constexpr size_t kChunk = 1024;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t index) { return chunks_[index / kChunk][index % kChunk]; }
  const T& operator[](size_t index) const { return chunks_[index / kChunk][index % kChunk]; }

  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == kChunk * chunks_.size()) {
      // The first chunk grows as a vector does, as most checks are small;
      // the next ones are made whole.
      chunks_.emplace_back();
      if (chunks_.size() > 1) chunks_.back().reserve(kChunk);
    }
    T& added = chunks_[size_ / kChunk].emplace_back(std::forward<Args>(args)...);
    ++size_;
    return added;
  }
  void push_back(const T& value) { emplace_back(value); }
  void push_back(T&& value) { emplace_back(std::move(value)); }

  // Grows with copies of `value`, or drops the last elements.
  void resize(size_t size, const T& value = T()) {
    while (size_ > size) {
      chunks_[(size_ - 1) / kChunk].pop_back();
      if (--size_ % kChunk == 0) chunks_.pop_back();
    }
    while (size_ < size) emplace_back(value);
  }
  // Drops every element and gives back their memory.
  void clear() {
    std::vector<std::vector<T>>().swap(chunks_);
    size_ = 0;
  }

  using iterator = IndexIterator<ChunkedVector>;
  using const_iterator = IndexIterator<const ChunkedVector>;
  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  // Each of kChunk elements once full; from the second on, made whole, so
  // that it never moves its elements.
  std::vector<std::vector<T>> chunks_;
  size_t size_ = 0;
};

}  // namespace depcheck

#endif  // DEPCHECK_BASE_CHUNKED_VECTOR_H_

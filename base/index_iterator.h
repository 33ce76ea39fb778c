#ifndef DEPCHECK_BASE_INDEX_ITERATOR_H_
#define DEPCHECK_BASE_INDEX_ITERATOR_H_

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace depcheck {

// An iterator over a container read by index, each element as the
// container's `operator[]` gives it: a reference, or a value made on the fly
// (then only an input iterator).
template <typename Container>
class IndexIterator {
 public:
  using reference = decltype(std::declval<Container&>()[size_t{0}]);
  using value_type = std::remove_cv_t<std::remove_reference_t<reference>>;
  using difference_type = std::ptrdiff_t;
  using pointer =
      std::conditional_t<std::is_reference_v<reference>, std::remove_reference_t<reference>*, void>;
  using iterator_category = std::conditional_t<std::is_reference_v<reference>,
                                               std::forward_iterator_tag, std::input_iterator_tag>;

  IndexIterator(Container* container, size_t index) : container_(container), index_(index) {}
  reference operator*() const { return (*container_)[index_]; }
  auto operator->() const { return &**this; }  // for elements that are references
  IndexIterator& operator++() {
    ++index_;
    return *this;
  }
  bool operator==(const IndexIterator& other) const { return index_ == other.index_; }
  bool operator!=(const IndexIterator& other) const { return index_ != other.index_; }

 private:
  Container* container_;
  size_t index_;
};

}  // namespace depcheck

#endif  // DEPCHECK_BASE_INDEX_ITERATOR_H_

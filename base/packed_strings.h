#ifndef DEPCHECK_BASE_PACKED_STRINGS_H_
#define DEPCHECK_BASE_PACKED_STRINGS_H_

#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace depcheck {

// Many strings end to end in one text, and where each ends: a folder of a
// million names takes their bytes and four more each, not a string each.
class PackedStrings {
 public:
  // Throws std::bad_alloc past 4 GiB, where the ends would wrap.
  void add(std::string_view text) {
    if (text.size() > std::numeric_limits<uint32_t>::max() - text_.size()) throw std::bad_alloc();
    text_ += text;
    ends_.push_back(static_cast<uint32_t>(text_.size()));
  }
  std::string_view at(size_t index) const {
    const size_t start = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(start, ends_[index] - start);
  }
  size_t size() const { return ends_.size(); }
  // Room for `count` more strings of `bytes` in all.
  void reserve(size_t count, size_t bytes) {
    ends_.reserve(ends_.size() + count);
    text_.reserve(text_.size() + bytes);
  }
  // Room for `count` more strings of `bytes` in all, put in by the caller
  // (on several threads at once, each its own strings): string i of them
  // ends where setEnd says, and its bytes go into textData().
  void extend(size_t count, size_t bytes) {
    if (bytes > std::numeric_limits<uint32_t>::max() - text_.size()) throw std::bad_alloc();
    ends_.resize(ends_.size() + count);
    text_.resize(text_.size() + bytes);
  }
  void setEnd(size_t index, size_t end) { ends_[index] = static_cast<uint32_t>(end); }
  char* textData() { return text_.data(); }
  size_t textSize() const { return text_.size(); }
  void clear() {
    text_.clear();
    ends_.clear();
  }
  void shrinkToFit() {
    text_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

 private:
  std::string text_;
  std::vector<uint32_t> ends_;
};

}  // namespace depcheck

#endif  // DEPCHECK_BASE_PACKED_STRINGS_H_

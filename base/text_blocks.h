#ifndef DEPCHECK_BASE_TEXT_BLOCKS_H_
#define DEPCHECK_BASE_TEXT_BLOCKS_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace depcheck {

// Texts kept end to end in blocks that never move: a text kept stays where
// it is for as long as the blocks live, even when they change hands. The
// paths of a big tree then cost their bytes, not a string each.
class TextBlocks {
 public:
  static constexpr size_t kBlock = size_t{64} * 1024;

  TextBlocks() = default;
  // Blocks of at least `blockBytes` each.
  explicit TextBlocks(size_t blockBytes) : blockBytes_(blockBytes) {}
  TextBlocks(const TextBlocks&) = delete;
  TextBlocks& operator=(const TextBlocks&) = delete;
  TextBlocks(TextBlocks&&) noexcept = default;
  TextBlocks& operator=(TextBlocks&&) noexcept = default;

  // A copy of `text`, kept here.
  std::string_view keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > left_) {
      const size_t size = std::max(blockBytes_, text.size());
      blocks_.push_back(std::make_unique<char[]>(size));
      end_ = blocks_.back().get();
      left_ = size;
    }
    char* const kept = end_;
    std::memcpy(kept, text.data(), text.size());
    end_ += text.size();
    left_ -= text.size();
    return std::string_view(kept, text.size());
  }
  // Takes in the blocks of `other`, whose texts stay where they are: kept
  // from now on as long as these.
  void adopt(TextBlocks&& other) {
    for (std::unique_ptr<char[]>& block : other.blocks_) blocks_.push_back(std::move(block));
    other.blocks_.clear();
    other.end_ = nullptr;
    other.left_ = 0;
  }
  void clear() {
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    end_ = nullptr;
    left_ = 0;
  }

 private:
  size_t blockBytes_ = kBlock;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* end_ = nullptr;  // where the next text goes, in the block being filled
  size_t left_ = 0;      // room after it
};

}  // namespace depcheck

#endif  // DEPCHECK_BASE_TEXT_BLOCKS_H_

#ifndef DEPCHECK_PACK_PACK_PLAN_H_
#define DEPCHECK_PACK_PACK_PLAN_H_

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/chunked_vector.h"
#include "base/hash_index.h"
#include "base/text_blocks.h"
#include "check/check.h"
#include "platform/file_system.h"

namespace depcheck {

struct PackSettings {
  std::string destination;  // a folder, or an archive when it ends in ".zip"
  std::string root;         // empty: each model's own folder
  bool dryRun = false;
  int jobs = 1;  // threads that copy
  // No notes on standard error (what is left out, what is missing): only errors.
  bool quiet = false;
};

enum class PackStatus : uint8_t { kCopied, kMissing, kOutsideRoot, kNotRelocatable };
// In words, as the manifest writes it: "copied".
const char* describePackStatus(PackStatus status);

// One file of the pack: where it comes from and where it goes.
// Its texts are the plan's, kept as long as the plan.
struct PackItem {
  // The rare texts, in one part: a place that is not how `source` ends;
  // where a copied file really is (links resolved) when that is not its
  // source made absolute (the copy opens it there); and, outside the root,
  // the root as given and a --root that would take it in. Each empty when
  // not so.
  struct Elsewhere {
    std::string place;
    std::string real;
    std::string root;
    std::string widerRoot;
  };
  // Once copied: its size and digest (kept by the plan, made when the
  // copies begin, not with each item).
  struct Copied {
    static constexpr uint64_t kNotYet = ~uint64_t{0};
    uint64_t size = kNotYet;  // no file is that big
    std::array<unsigned char, 32> sha256{};
    bool done() const { return size != kNotYet; }
  };

  // As the model names it; for a model given by the user, its path.
  std::string_view name() const { return std::string_view(nameText_, nameSize_); }
  void setName(std::string_view name) {
    nameText_ = name.data();
    nameSize_ = static_cast<uint32_t>(name.size());
  }
  std::string_view source;  // the file, as the system takes its path; empty when missing
  std::unique_ptr<Elsewhere> elsewhere;
  Elsewhere& madeElsewhere() {
    if (!elsewhere) elsewhere = std::make_unique<Elsewhere>();
    return *elsewhere;
  }
  // Its path in the pack, '/' between folders; empty when it has none. Most
  // places are how `source` ends: the plan then keeps no text of their own
  // (`placeInSource` holds the place's size, and `elsewhere->place` is empty).
  uint32_t placeInSource = 0;
  std::string_view placeText() const {
    if (placeInSource > 0) return source.substr(source.size() - placeInSource);
    return elsewhere ? std::string_view(elsewhere->place) : std::string_view();
  }
  // The model that first named it, in the plan's `namerOf` (one text for
  // every file it names); -1 for a model given by the user.
  int32_t namedBy = -1;
  PackStatus status = PackStatus::kCopied;

 private:
  // The name in two parts, after the status: a big tree's plan holds 48
  // bytes an item, where a view would take 56.
  uint32_t nameSize_ = 0;
  const char* nameText_ = nullptr;
};

// The files of every check, in report order, each once; the places found
// taken twice (files that differ only in case or come from two folders)
// before anything is written.
class PackPlan {
 public:
  // `currentDirectory` is absolute, as resolved paths are made absolute.
  PackPlan(platform::FileSystem& files, const PackSettings& settings, std::string currentDirectory);

  // Before the checks: false when --root names no folder.
  bool prepare(std::string& error);
  // Adds the files of a finished check, taking over the resolved paths of
  // its findings. False when the root cannot be found.
  bool add(Check& check, std::string& error);

  const std::deque<PackItem>& items() const { return items_; }
  // The model that first named `item`, or null.
  const std::string_view* namerOf(const PackItem& item) const {
    return item.namedBy < 0 ? nullptr : &namers_[static_cast<size_t>(item.namedBy)];
  }
  std::deque<PackItem>& items() { return items_; }
  // Once every check is added: finds the places that no pack can hold (a
  // file where another one needs a folder of its name, in any case; a
  // drive letter; in a zip, a name that is not UTF-8) and adds them to the
  // collisions.
  void checkPlaces();
  // Messages naming both files, one for each place taken twice, and one for
  // each place that cannot be packed.
  const std::vector<std::string>& collisions() const { return collisions_; }
  // The items to copy, in order of their places (folder by folder).
  std::vector<size_t> copyOrder() const;
  // Where a copied item really is, the path its copy opens.
  std::string realSource(const PackItem& item) const;
  // Before the copies: room for what each copy learns, by item. The copies
  // of different items may fill theirs on different threads.
  void prepareCopies();
  PackItem::Copied& copyOf(size_t item) { return copies_[item]; }
  // What the copy of `items()[item]` learnt, or null when it was not copied.
  const PackItem::Copied* copiedOf(size_t item) const {
    return item < copies_.size() && copies_[item].done() ? &copies_[item] : nullptr;
  }

 private:
  // The root of one check's pack: as given, absolute, and where it really
  // is; and how much of a path is the root, by folder, once asked.
  struct Root {
    std::string text;  // --root, or the model's folder
    std::string absolute;
    std::string real;  // ends in '/'
    std::unordered_map<std::string, size_t> partByFolder;
  };
  // The root of a check whose model is in `modelFolder`; false when it is
  // not a folder.
  bool findRoot(const std::string& modelFolder, Root& root, std::string& error);
  // How much of `absolute` is the root: its text, or, when the root or the
  // current directory was reached through a link (a --root of "$PWD" in a
  // linked folder), the first folder on its way that really is the root.
  // npos when it is not below the root. The files of a folder share it.
  size_t rootPartOf(Root& root, const std::string& absolute);
  // Plans a file that was found at `resolved`: copied to `place`, or
  // outside the root (`place` empty). True when its source is `resolved`
  // itself (`item.source`, a text of the check's that the plan takes in),
  // false when it is `source`.
  bool planFound(PackItem& item, std::string& source, Root& root, std::string_view resolved,
                 std::string& place);
  // Adds `item` unless it is there already; its name and, with
  // `keepSource`, its source, till then anyone's, become the plan's.
  void addItem(PackItem item, bool keepSource);
  // Where the file at `absolute` really is; `absolute` itself when that
  // cannot be told (the copy, which follows no link, then fails instead).
  std::string realPathOf(const std::string& absolute);

  platform::FileSystem& files_;
  const PackSettings& settings_;
  std::string currentDirectory_;
  std::deque<PackItem> items_;           // no copies as it grows
  std::deque<std::string_view> namers_;  // texts in `texts_`
  // By hash, each item once: a file not copied by its status and source, a
  // copied one by its folded place (the same file again, or another one
  // that would take its place). A hash is only a hint; the items compare.
  HashIndex byKey_;
  HashIndex byPlace_;
  std::vector<std::string> collisions_;
  // The real path of each folder a file was found in, by its absolute path:
  // the files of a folder then cost one look each.
  std::unordered_map<std::string, std::string> realFolders_;
  // By item, once the copies begin: in chunks, which the memory the checks
  // gave back holds, where one block would be memory of its own.
  ChunkedVector<PackItem::Copied> copies_;
  // The items' texts, in blocks that never move: the names and sources of a
  // big tree cost their bytes, not a string each. Most sources are the
  // checks' own texts, taken in whole.
  TextBlocks texts_;
};

}  // namespace depcheck

#endif  // DEPCHECK_PACK_PACK_PLAN_H_

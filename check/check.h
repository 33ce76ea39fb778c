#ifndef DEPCHECK_CHECK_CHECK_H_
#define DEPCHECK_CHECK_CHECK_H_

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/chunked_vector.h"
#include "base/index_iterator.h"
#include "base/packed_strings.h"
#include "base/text_blocks.h"
#include "model/model_damage.h"
#include "model/name_spot.h"
#include "namelist/name_list.h"
#include "platform/file_system.h"

namespace depcheck {

// A file that a missing name probably meant, as found by the tiers of
// hints/hint_finder.h, cheapest first.
enum class HintTier : uint8_t {
  kOtherExtension = 1,  // the same stem with another extension, in the same folder
  kOtherFolder = 2,     // the same file name in another folder
  kSimilarName = 3,     // a name a few edits away, in the same folder
};
struct Hint {
  // As spelt on disk, '/' between folders: from the model's folder, or, for
  // a file below a searched folder, from the start directory (the folder as
  // given first).
  std::string path;
  HintTier tier = HintTier::kOtherExtension;
  bool searched = false;  // found below a searched folder
};

// The hints of one missing file, which never change once found: a name seen
// from one folder is looked into once a run, and every check and report that
// holds it shares the one list. A check that misses many files among
// numbered names holds millions of hints: the hints found in one folder
// point into the names of that folder's listing, which their lists share,
// and the paths of any other list are kept end to end in one block.
class HintList {
 public:
  // A hint of the list: its path is `folder` then `name`, both read where
  // the list keeps them.
  struct Item {
    std::string_view folder;  // "" or a folder's path and '/'
    std::string_view name;
    HintTier tier;
    bool searched;  // below a searched folder: the path starts from the start directory
    std::string path() const { return std::string(folder).append(name); }
  };
  using Iterator = IndexIterator<const HintList>;

  HintList() = default;
  HintList(const std::vector<Hint>& hints);  // not explicit: a list is its hints
  HintList(std::initializer_list<Hint> hints) : HintList(std::vector<Hint>(hints)) {}
  // Hints of one tier, all in one folder: the names `chosen` of `names`,
  // each after `folder`.
  HintList(std::shared_ptr<const PackedStrings> names, std::string_view folder,
           const std::vector<uint32_t>& chosen, HintTier tier);

  bool empty() const { return block_ == nullptr; }
  size_t size() const { return block_ ? block_->items.size() : 0; }
  Item operator[](size_t index) const {
    const Block& block = *block_;
    return Item{block.folder, block.names->at(block.items[index]),
                block.tiers.empty() ? block.tier : block.tiers[index],
                !block.searched.empty() && block.searched[index]};
  }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }
  // The same for every copy of one list: a report that shows a list many
  // times may write it once and repeat what it wrote.
  const void* identity() const { return block_.get(); }

 private:
  struct Block {
    std::shared_ptr<const PackedStrings> names;
    std::string folder;
    std::vector<uint32_t> items;  // the hints' names, in `names`
    // A list found by the finder holds one tier, the one that found it: its
    // hints' tier is `tier`, and `tiers` is empty. Other lists have a tier
    // for each hint in `tiers`.
    HintTier tier = HintTier::kOtherExtension;
    std::vector<HintTier> tiers;
    // For each hint, whether it was found below a searched folder; empty
    // when none was.
    std::vector<bool> searched;
  };
  std::shared_ptr<const Block> block_;
};

// Whether a missing file was already missing in the baseline given.
enum class BaselineState : uint8_t { kNone, kNew, kKnown };

// What the walk learnt of one file besides its verdict. A check holds one
// for every name, and nearly all of them learnt nothing but where the name
// came from: that part is kept in place, small; the rest (a spelling on
// disk, clashes, damage, the file reached, the model's identity, hints) in
// a part of its own, made only for a file that has any of it.
struct FileFindings {
  // The parts few files have.
  struct Rare {
    std::string diskPath;  // the spelling on disk, when only a case-insensitive match found it
    std::vector<std::string> clashes;  // every spelling on disk the name matched, if several
    ModelDamage damage;
    // The file read as a model, when the system could tell which it was.
    platform::FileIdentity identity;
    bool identified = false;
    HintList hints;  // for a missing file, when hints were asked for
  };

  int32_t namedBy = -1;  // slot of the first model whose references held it; -1 for the input
  int32_t depth = 0;     // 0 for the input, 1 for the names it holds, and so on
  bool readAsModel = false;
  platform::Absence absence = platform::Absence::kNone;  // why it is missing
  BaselineState baseline = BaselineState::kNone;         // for a missing file, with a baseline

  FileFindings() = default;
  FileFindings(const FileFindings& other)
      : namedBy(other.namedBy),
        depth(other.depth),
        readAsModel(other.readAsModel),
        absence(other.absence),
        baseline(other.baseline),
        rare_(other.rare_ ? std::make_unique<Rare>(*other.rare_) : nullptr) {}
  FileFindings(FileFindings&&) noexcept = default;
  FileFindings& operator=(const FileFindings& other) {
    if (this != &other) *this = FileFindings(other);
    return *this;
  }
  FileFindings& operator=(FileFindings&&) noexcept = default;

  const std::string& diskPath() const { return rareOrNone().diskPath; }
  const std::vector<std::string>& clashes() const { return rareOrNone().clashes; }
  const ModelDamage& damage() const { return rareOrNone().damage; }
  const platform::FileIdentity& identity() const { return rareOrNone().identity; }
  bool identified() const { return rare_ && rare_->identified; }
  const HintList& hints() const { return rareOrNone().hints; }
  // The rare part, to be written: made on first use.
  Rare& rare() {
    if (!rare_) rare_ = std::make_unique<Rare>();
    return *rare_;
  }

 private:
  const Rare& rareOrNone() const { return rare_ ? *rare_ : kNoRare; }
  static const Rare kNoRare;
  std::unique_ptr<Rare> rare_;
};

// A file the baseline had missing that is not missing now, as the baseline
// compares files: its name and the model that named it, each seen from the
// input's folder with '/' between folders and folded.
struct FixedFile {
  std::string name;     // empty for the input itself
  std::string namedBy;  // empty when the input named it
};

// What a baseline said of one check's missing files.
struct BaselineCounts {
  bool used = false;  // a baseline was given
  int32_t fresh = 0;  // missing now, and not in the baseline
  int32_t known = 0;  // missing now and in the baseline
  int32_t fixed = 0;  // missing in the baseline, and not now
  // With `keepFixed` asked of the baseline: the fixed files, in byte order.
  std::vector<FixedFile> fixedFiles;
};

// One finished dependency check, from the model given by the user down to
// every file it needs: `names` in report order, `findings` one per slot.
struct Check {
  std::string input;  // the model path as given
  NameList names;
  ChunkedVector<FileFindings> findings;
  // With `CheckSettings::keepResolved`: by slot, the file each name reached
  // (`Found::resolved`), empty for a missing one; none past the last slot
  // that reached a file. Apart from the findings, as every present file of
  // a pack has one; their texts in `resolvedTexts`, not a string each.
  ChunkedVector<std::string_view> resolved;
  TextBlocks resolvedTexts;
  int32_t passes = 0;
  int32_t examined = 0;
  int32_t modelsRead = 0;
  BaselineCounts baselineCounts;
  // With `CheckSettings::keepNameSpots`: by slot, where each name stands in
  // the model that first named it (`FileFindings::namedBy`); unknown for the
  // input.
  std::vector<NameSpot> spots;
  // With `CheckSettings::outputAt`: the first slot whose file is one the
  // run is to write, and which one; -1 when none is.
  int32_t outputFoundAt = -1;
  int32_t outputFound = -1;
};

// A file a walk found that the run is to write (`CheckSettings::outputAt`).
struct OutputFound {
  int32_t output = -1;  // which of the run's outputs; -1 when none
  std::string name;     // the name that reached it
  bool model = false;   // read as a model
};
// The first such file of `check`, by its name there.
OutputFound outputFoundIn(const Check& check);

bool isMissing(const NameEntry* entry);
bool anyMissing(const Check& check);

// In words, for reports: "other extension", "other folder", "similar name".
const char* describeHintTier(HintTier tier);

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_CHECK_H_

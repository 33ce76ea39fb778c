#ifndef DEPCHECK_CHECK_DEPENDENCY_CHECK_H_
#define DEPCHECK_CHECK_DEPENDENCY_CHECK_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/chunked_vector.h"
#include "base/index_iterator.h"
#include "base/packed_strings.h"
#include "base/result_cells.h"
#include "base/thread_group.h"
#include "model/model_damage.h"
#include "namelist/name_list.h"
#include "platform/file_system.h"

// A file that a missing name probably meant, as found by the tiers of
// hints/hint_finder.h, cheapest first.
enum class HintTier : uint8_t {
  kOtherExtension = 1,  // the same stem with another extension, in the same folder
  kOtherFolder = 2,     // the same file name in another folder
  kSimilarName = 3,     // a name a few edits away, in the same folder
};
struct Hint {
  std::string path;  // as spelt on disk, '/' between folders
  HintTier tier = HintTier::kOtherExtension;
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
                block.tiers.empty() ? block.tier : block.tiers[index]};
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
  };
  std::shared_ptr<const Block> block_;
};

// Whether a missing file was already missing in the baseline given.
enum class BaselineState : uint8_t { kNone, kNew, kKnown };

// What the walk learnt of one file besides its verdict.
struct FileFindings {
  int32_t namedBy = -1;  // slot of the first model whose references held it; -1 for the input
  int32_t depth = 0;     // 0 for the input, 1 for the names it holds, and so on
  bool readAsModel = false;
  platform::Absence absence = platform::Absence::kNone;  // why it is missing
  std::string diskPath;  // the spelling on disk, when only a case-insensitive match found it
  std::vector<std::string> clashes;  // every spelling on disk the name matched, if several
  ModelDamage damage;
  // With `CheckSettings::keepResolved`: the file the name reached
  // (`Found::resolved`); empty when it is missing.
  std::string resolved;
  // The file read as a model, when the system could tell which it was.
  platform::FileIdentity identity;
  bool identified = false;
  HintList hints;                                 // for a missing file, when hints were asked for
  BaselineState baseline = BaselineState::kNone;  // for a missing file, with a baseline
};

// What a baseline said of one check's missing files.
struct BaselineCounts {
  bool used = false;  // a baseline was given
  int32_t fresh = 0;  // missing now, and not in the baseline
  int32_t known = 0;  // missing now and in the baseline
  int32_t fixed = 0;  // missing in the baseline, and not now
};

// One finished dependency check, from the model given by the user down to
// every file it needs: `names` in report order, `findings` one per slot.
struct Check {
  std::string input;  // the model path as given
  NameList names;
  ChunkedVector<FileFindings> findings;
  int32_t passes = 0;
  int32_t examined = 0;
  int32_t modelsRead = 0;
  BaselineCounts baselineCounts;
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

struct CheckSettings {
  bool wantSpellings = false;  // fill `diskPath` and `clashes`
  // Fill `FileFindings::resolved`: an audit and a pack need to know which
  // file each name reached; a plain check does not pay for it.
  bool keepResolved = false;
  // Threads that list folders, test files and read models. However many,
  // the check is the same as with one: results are taken in slot order.
  int jobs = 1;
  // Called on the thread that walks a check with the missing files it
  // finds, a few at a time as it finds them (the rest at the end), and the
  // model path the check was given: to start work on them while the walk
  // goes on. The names (the input by its file name) are valid during the call.
  std::function<void(const std::string& modelPath, const std::vector<const std::string*>& names)>
      missingFound;
  // When set: asked on any thread of each file found (`Found::resolved`,
  // whether its own name is a link, and its identity when it was read as a
  // model), the number of the run's output that it is, or -1: a run never
  // writes over a file it found.
  std::function<int32_t(std::string_view resolved, bool link,
                        const platform::FileIdentity* identity)>
      outputAt;
};

// What reading one model file gave.
struct ModelRead {
  // The file was there but could not be opened after all: why.
  platform::Absence unreadable = platform::Absence::kNone;
  NameList references;
  ModelDamage damage;
  platform::FileIdentity identity;
  bool identified = false;
};

// The verdicts on the names seen from one folder, which a cache that keeps
// its models holds for every check after the first.
class FolderVerdicts;

// The models read so far, shared by every check of a run and every thread:
// a model file is read once, however many names or checks reach it (by its
// resolved path, and by its identity for links and other paths to one file).
class ModelCache {
 public:
  // A cache that does not `keep` forgets each model's path once the names
  // waiting for it have it: for a single check, whose names are each
  // examined once. It still knows every model by identity, to the end: the
  // models then go with the process, as freeing them while the walk goes
  // on (on another thread than the one that read them) would cost the walk
  // more than the memory is worth.
  explicit ModelCache(bool keep = true);
  ~ModelCache();
  ModelCache(const ModelCache&) = delete;
  ModelCache& operator=(const ModelCache&) = delete;
  using Read = std::function<std::shared_ptr<const ModelRead>()>;
  // The model that `resolved` names, got by `read` unless some thread has
  // got it or is getting it (then this one waits for it). When `read`
  // fails on another thread (out of memory, say), this one reads it again.
  std::shared_ptr<const ModelRead> get(const std::string& resolved, const Read& read);
  // The model read before with this identity, or null.
  std::shared_ptr<const ModelRead> known(const platform::FileIdentity& identity) const;
  // Keeps a model just read; returns it.
  std::shared_ptr<const ModelRead> remember(std::shared_ptr<const ModelRead> model);
  // How many model files were read (for tests that count them).
  int reads() const;
  // What names seen from `base` were found to be, for the checks of a run
  // that share a folder (the roots of an audit, a list of models): in one
  // run the same text from the same folder reaches the same file, so each
  // is looked up once. Null for a cache that does not keep its models.
  // `spellings`: verdicts that hold the names' spellings on disk.
  FolderVerdicts* verdictsFor(const std::string& base, bool spellings);
  // The names looked up through `verdictsFor` so far, each (folder, name)
  // once: about the distinct files the checks of the run have examined.
  int64_t verdictsKept() const;
  // Calls `visit` with every name looked up through `verdictsFor`, once for
  // each folder it was seen from (twice if checks asked with spellings and
  // without), and what was found: every name any check of the run has
  // examined. Not while a check runs.
  using VerdictVisit = std::function<void(const std::string& base, const std::string& name,
                                          const platform::Found& found)>;
  void forEachVerdict(const VerdictVisit& visit);

 private:
  struct Pending {
    bool ready = false;
    bool failed = false;  // ready, with no model: whoever waited reads it again
    std::shared_ptr<const ModelRead> model;
  };
  // Models by resolved path, in shards with a lock each: every name of a
  // model that a check examines asks here, from any thread.
  struct PathShard {
    std::mutex mutex;
    std::condition_variable ready;
    std::unordered_map<std::string, std::shared_ptr<Pending>> byPath;
  };
  static constexpr size_t kPathShards = 64;
  PathShard& shardOf(const std::string& resolved);
  std::unique_ptr<PathShard[]> byPath_;
  // Models by identity, the same way: every model read asks here twice.
  struct IdentityHash {
    size_t operator()(const std::pair<uint64_t, uint64_t>& identity) const {
      return std::hash<uint64_t>()(identity.second * 0x9e3779b97f4a7c15ull ^ identity.first);
    }
  };
  struct IdentityShard {
    std::mutex mutex;
    std::unordered_map<std::pair<uint64_t, uint64_t>, std::shared_ptr<const ModelRead>,
                       IdentityHash>
        byIdentity;
  };
  static constexpr size_t kIdentityShards = 64;
  IdentityShard& shardOf(const platform::FileIdentity& identity) const;
  std::unique_ptr<IdentityShard[]> byIdentity_;
  std::mutex mutex_;  // for verdicts_
  std::unordered_map<std::string, std::unique_ptr<FolderVerdicts>> verdicts_;
  std::atomic<int> reads_{0};
  std::atomic<int64_t> verdictsKept_{0};
  bool keep_;
};

// The default number of jobs: the machine's hardware threads, at most 16.
int defaultJobs();

// How far a check has come: the pass (1 for the input), the names examined
// and the models read so far.
struct CheckProgress {
  int32_t pass = 0;
  int32_t examined = 0;
  int32_t modelsRead = 0;
};
using ProgressCallback = std::function<void(const CheckProgress&)>;

// Checks the model at `modelPath` (as given; relative paths are seen from
// the directory of `files`). Every name inside a model, at any depth, is
// resolved against the directory of `modelPath`. Names join the list breadth
// first: the input, then the names it holds, then the names those hold, each
// name once.
class Examiners;

// Threads that examine names for one check after another, so that a run of
// many small checks starts them once. Its settings are those of the checks.
class CheckWorkers {
 public:
  CheckWorkers(platform::FileSystem& files, ModelCache& models, const CheckSettings& settings);
  ~CheckWorkers();
  CheckWorkers(const CheckWorkers&) = delete;
  CheckWorkers& operator=(const CheckWorkers&) = delete;

 private:
  friend Check runCheck(platform::FileSystem&, ModelCache&, const std::string&,
                        const CheckSettings&, const ProgressCallback&, CheckWorkers*);
  std::unique_ptr<Examiners> examiners_;
};

Check runCheck(platform::FileSystem& files, ModelCache& models, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress = nullptr,
               CheckWorkers* workers = nullptr);
// The same with a cache of its own.
Check runCheck(platform::FileSystem& files, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress = nullptr);

// Checks several models ahead of the caller, each check on a thread of its
// own, and hands them out in the order given: for the many small checks of
// a list of models or an audit's roots, where threads inside one check would
// only pass names to and fro. Each check is the one runCheck makes; they
// share the cache, so a model that many of them name is read once. At most a
// few checks a thread wait to be taken, and what the checks ahead of the
// caller hold, done or under way, stays within a budget that does not grow
// with the threads: past it, no check starts, and a check under way waits
// between two names unless it is the next to be taken.
class ChecksAhead {
 public:
  // Work on a finished check that may run on any thread (digesting it, say),
  // given the check's place in the list; runs before the check is taken.
  // Returns the bytes it keeps for the check apart from the check (a report
  // made of it, say): they count in the budget till the check is taken.
  using Finish = std::function<size_t(size_t index, Check& check)>;
  // The budget, in bytes as estimated: a check holds some kBytesPerName for
  // each name it has examined, besides what its Finish keeps.
  static constexpr size_t kBudget = size_t{64} << 20;
  static constexpr size_t kBytesPerName = 256;
  // `settings.jobs` threads in all, shared out among the checks.
  ChecksAhead(platform::FileSystem& files, ModelCache& models,
              const std::vector<std::string>& modelPaths, const CheckSettings& settings,
              Finish finish = nullptr, size_t budget = kBudget);
  ~ChecksAhead();
  ChecksAhead(const ChecksAhead&) = delete;
  ChecksAhead& operator=(const ChecksAhead&) = delete;

  // The check of the next model in order; what made it fail is thrown here.
  Check takeNext();

  // The most the checks ahead of the caller held at once, as estimated (for
  // tests that bound it).
  size_t mostHeld() const { return mostHeld_.load(); }

 private:
  struct Done {
    Check check;
    size_t bytes = 0;    // what it holds till it is taken
    size_t counted = 0;  // its part of `underWay_` as it ended
    std::exception_ptr failure;
  };
  Done checkAt(size_t index, bool ahead);
  void work();
  size_t readyFrom(size_t index) const;
  size_t held() const { return heldDone_.load() + underWay_.load(); }
  // Counts what a check ahead has examined so far, and waits while the
  // checks ahead hold too much, unless it is the next to be taken.
  size_t keepWithinBudget(size_t index, int32_t examined, size_t counted);
  bool callerMayGoOn() const;
  void wakePaused();
  void noteHeld();

  platform::FileSystem& files_;
  ModelCache& models_;
  const std::vector<std::string>& modelPaths_;
  CheckSettings settings_;  // of each check
  Finish finish_;
  size_t window_;
  size_t wakeEvery_;  // checks taken between two wakings of the threads
  // The checks done, by index: the caller takes one without the lock.
  std::unique_ptr<ResultCells<Done>> cells_;
  std::mutex mutex_;
  std::condition_variable workReady_;  // a check to claim, or stopping
  std::condition_variable doneReady_;  // a check done
  bool waiting_ = false;               // the caller waits for `wanted_` from `waitingFor_` on
  size_t waitingFor_ = 0;
  size_t wanted_ = 1;
  size_t sleeping_ = 0;           // threads waiting for room in the window
  size_t claimed_ = 0;            // checks handed out so far
  std::atomic<size_t> taken_{0};  // checks the caller has; only it writes this
  std::exception_ptr failure_;    // of the first check that failed
  bool stopping_ = false;
  const size_t budget_;
  std::atomic<size_t> heldDone_{0};  // by the checks done and not taken yet
  std::atomic<size_t> underWay_{0};  // by the checks under way, as far as they have come
  std::atomic<size_t> mostHeld_{0};
  // The checks under way that wait for room or their turn, by index, each
  // woken on its own.
  std::map<size_t, std::condition_variable*> pausedAt_;
  std::atomic<size_t> paused_{0};   // how many
  std::atomic<size_t> starved_{0};  // threads with a check to claim, waiting for room
  ThreadGroup threads_;
};

// The model `name` seen from `base`, read through `models` as a check reads
// it; null when it is not a file that could be read.
std::shared_ptr<const ModelRead> readModelAt(platform::FileSystem& files, ModelCache& models,
                                             const std::string& base, const std::string& name);

bool isMissing(const NameEntry* entry);
bool anyMissing(const Check& check);

#endif  // DEPCHECK_CHECK_DEPENDENCY_CHECK_H_

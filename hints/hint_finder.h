#ifndef DEPCHECK_HINTS_HINT_FINDER_H_
#define DEPCHECK_HINTS_HINT_FINDER_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/thread_group.h"
#include "check/check.h"
#include "hints/folder_listing.h"
#include "platform/file_system.h"

namespace depcheck {

// Looks for what a missing name probably meant, cheapest first, and stops at
// the first tier that finds something:
//  1. the same stem with another extension in the same folder ('hull.png' or
//     'hull.mip.bak' for 'hull.mip'): a file not converted yet;
//  2. the same file name in another folder below the input model's folder or
//     below a searched folder: a file that moved;
//  3. the names of the same folder that are fewest edits away, at most a third
//     of the name's length: a typo.
// Matches in one tier are all kept, the closest folder first. Folder listings
// come from the file system's cache; the files below the searched folders
// are listed once per run, and only when some name is missing.
class HintFinder {
 public:
  // `searchFolders` are seen from the start directory, as given; up to
  // `jobs` threads look at the missing names of a check.
  HintFinder(platform::FileSystem& files, std::vector<std::string> searchFolders, int jobs = 1);
  ~HintFinder();
  // Stops the threads that look ahead; what they found stays.
  void stopThreads();
  HintFinder(const HintFinder&) = delete;
  HintFinder& operator=(const HintFinder&) = delete;

  // Fills the hints of every missing file of `check`. Any thread may call
  // it; a name seen from one folder is looked into once.
  void addHints(Check& check);
  // The same for the missing files of `slots` alone (a few that a message
  // names), with no look ahead of the walk: what they cost, and no more.
  void addHintsOf(Check& check, const std::vector<int32_t>& slots);
  // Starts looking, on threads of its own, for what `names`, missing from a
  // check of `modelPath`, probably meant: called by the walk as it finds
  // missing files, so that the hints are ready, or nearly, when the walk is
  // done and asks for them.
  void lookAhead(const std::string& modelPath, const std::vector<const std::string*>& names);

  using Listing = FolderListing;
  using Tree = FolderTree;

 private:
  // The listing of `folder` seen from `base`, by name, listed and sorted by
  // the first thread that needs it; others wait for it.
  const Listing& listing(const std::string& base, const std::string& folder);
  // The files below `folder`, the same way.
  const Tree& tree(const std::string& folder);
  // Runs `make` for what `state` stands for (a listing, a tree) unless it is
  // made or being made (then this thread waits for it). When `make` fails,
  // `undo` clears what it left and the next thread that needs it tries
  // again: no thread waits for a listing that failed.
  void makeOnce(std::atomic<int>& state, const std::function<void()>& make,
                const std::function<void()>& undo);
  // Tier 2: the same file name in another folder below `roots`.
  std::vector<Hint> otherFolders(const std::string& base, const std::string& name,
                                 const std::vector<const Tree*>& roots) const;
  // The listing of `folder` seen from `base`, and the trees a check in
  // `base` searches, through what this thread used last.
  const Listing& listingOf(const std::string& base, const std::string& folder);
  const std::vector<const Tree*>& treesOf(const std::string& base);
  // Whether those trees are listed already, so that tier 2 waits for nothing.
  bool treesListed(const std::string& base);
  // What tiers 1 and 3 need of `name`, missing from a check whose model is
  // in `base`: the listing of its folder, its folded file name, and the
  // folder as its hints begin.
  struct InFolder {
    const Listing* files;
    std::string leaf;
    std::string prefix;
  };
  InFolder inFolder(const std::string& base, const std::string& name);
  // The hints that are the files `chosen` of the listing `seen` has, their
  // folder spelt as on disk.
  HintList hintsIn(const std::string& base, const InFolder& seen,
                   const std::vector<uint32_t>& chosen, HintTier tier);
  // The folder of `seen` as its hints begin, spelt as on disk: as the disk
  // spells the folder of its file `file`, asked once for a folder on each
  // thread.
  const std::string& spelledPrefix(const std::string& base, const InFolder& seen, uint32_t file);
  // The hints of `name`: every tier in turn, until one finds something.
  HintList find(const std::string& base, const std::string& name);
  // The tiers that need no tree: true with tier 1's hints, if it found
  // some. Otherwise false, with tier 3's when they are names one edit away
  // (`similarKnown`), found cheaply; they count if tier 2 finds none. A
  // search of the whole folder waits until tier 2 has found nothing; it
  // skips the names one edit away when they were looked for and none was
  // there (`noneOneEditAway`).
  bool findWithoutTrees(const std::string& base, const std::string& name, HintList& similar,
                        bool& similarKnown, bool& noneOneEditAway);
  HintList findWithTrees(const std::string& base, const std::string& name, HintList similar,
                         bool similarKnown, bool noneOneEditAway);
  // Finds the hints of `key` (as `lookAhead` queued it) and keeps them.
  void settle(const std::string& key);
  // Keeps `hints` as those of `key`, or, when looking failed, leaves the key
  // to whoever asks next; either way it is no longer being looked into.
  void keep(const std::string& key, HintList hints, bool failed);
  // The same for hints found ahead: when there is no room to keep them, the
  // key is left to whoever asks next.
  void keepFound(const std::string& key, HintList hints);
  // A name of the queue that waits for the trees, with its tier 3 hints.
  struct Parked {
    std::string key;
    HintList similar;
    bool similarKnown;
    bool noneOneEditAway;
  };
  // Looks into `key`, taken from the queue, unless it is known or being
  // looked into; parks it when the trees are not listed yet.
  void take(const std::string& key, std::vector<Parked>& parked);
  // Finishes the names parked, once the trees are there.
  void settleParked(std::vector<Parked>& parked);
  // Whether this thread is the one to look into `key`: it is neither known
  // nor being looked into. Then it is being looked into.
  bool claim(const std::string& key);
  // Whether another thread is making the listing of the folder `key` looks
  // in: a thread with other names to look into takes those first rather
  // than wait for it.
  bool listingBeingMade(const std::string& key);
  // Starts listing the trees of a check in `base` on a thread of its own.
  void listTreesAhead(const std::string& base);
  // With the queue's lock, the queue not empty: the next name, and a share
  // of the rest among `takers` threads into the room `taken` keeps (it
  // holds none when called), the next last.
  std::string takeFromQueue(std::vector<std::string>& taken, size_t takers);
  // With the queue's lock: starts a thread for the queue, up to the jobs.
  void startLookingAhead();
  void lookAheadWork();
  // The steps of addHints: takes the hints of the check's missing files that
  // are known already, and returns the slots of the others, in order;
  // `inputName` is the input's file name.
  std::vector<int32_t> takeKnownHints(Check& check, const std::string& base,
                                      const std::string& inputName);
  // The rest of addHints, for `slots`, whose hints are not taken yet: they
  // are looked into here (those the threads ahead have not taken) and
  // filled in.
  void settleHints(Check& check, const std::string& base, const std::string& inputName,
                   const std::vector<int32_t>& slots);
  // Looks into the names queued and `keys` on this thread and a few more,
  // till the queue is empty.
  void settleQueue(const std::vector<std::string>& keys);
  // Fills in the hints of `keys`, those of `slots`, once each is settled,
  // waiting for those that threads ahead are still looking into; a share of
  // them on each of a few threads when there are many.
  void takeSettledHints(Check& check, const std::vector<int32_t>& slots,
                        const std::vector<std::string>& keys);

  platform::FileSystem& files_;
  std::vector<std::string> searchFolders_;
  int jobs_;
  const uint64_t id_;
  // The start directory ("" when unknown): the files found under two names
  // are told apart by their paths from there.
  const std::string start_;
  // The names to look into, as "folder\0name", and the threads that take
  // them: apart from the rest, so that the walk that adds names never
  // waits for more than the queue.
  std::mutex queueMutex_;
  std::deque<std::string> ahead_;
  std::condition_variable work_;
  ThreadGroup lookers_;          // the threads of the queue
  size_t idle_ = 0;              // of them, those waiting for work
  bool lookersRefused_ = false;  // the system gave no more
  bool stopping_ = false;
  // The hints found and being found, by key, in shards with a lock each:
  // every name is asked for by the walk, claimed and settled by a thread
  // ahead, and taken by the check, so one lock for all would be waited for.
  struct Known {
    std::mutex mutex;
    std::condition_variable settled;  // a key left `pending`
    int waiting = 0;                  // threads waiting for `settled`
    std::unordered_map<std::string, HintList> found;
    std::unordered_set<std::string> pending;  // keys being looked into
  };
  static constexpr size_t kKnownShards = 128;
  Known known_[kKnownShards];
  Known& knownOf(const std::string& key);
  // For the listings and trees, which every name asks for and which are
  // made once: many threads read at a time. What the maps hold is filled
  // once, by the first thread that needs it.
  std::shared_mutex mapsMutex_;
  std::unordered_map<std::string, std::unique_ptr<Listing>> listings_;
  std::unordered_map<std::string, std::unique_ptr<Tree>> trees_;
  std::vector<std::string> treesAhead_;  // the folders whose trees were started
  // For makeOnce: a listing or tree made, or given up.
  std::mutex madeMutex_;
  std::condition_variable made_;
  std::mutex listersMutex_;  // for the threads that list them
  ThreadGroup listers_;
  bool listersStopped_ = false;
};

}  // namespace depcheck

#endif  // DEPCHECK_HINTS_HINT_FINDER_H_

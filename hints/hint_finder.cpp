#include "hints/hint_finder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/in_parallel.h"
#include "hints/near_names.h"
#include "platform/copy_file.h"
#include "platform/memory.h"
#include "platform/path_text.h"

namespace depcheck {

namespace {

// Names queued for the threads ahead for each one woken.
constexpr size_t kNamesPerWakeUp = 8;
// Threads that look into names from the queue at once, at most, ahead of
// the walks or when a check's hints are added: one queue feeds them, and
// hundreds of them (at -j 1024) spent the run taking its lock from one
// another while the walks fed it a name at a time, each with a heap of its
// own.
constexpr size_t kHintThreadsAtMost = 16;
// Names waiting in the queue, at most, for the walks to add more.
constexpr size_t kQueuedAtMost = size_t{1} << 16;
// Names a thread puts off while another makes the listing they need.
constexpr size_t kDeferredAtMost = 256;
// The files of a tree from which the memory its growing buffers held is
// given back once it is made: a tree of a million files leaves some 25 MB
// free in the heap of the thread that listed it, which nothing later wants.
// Giving it back stops every thread's allocations for a moment, too long
// for smaller trees.
constexpr size_t kBigTree = size_t{1} << 19;

// Slots of a check whose hints one thread takes, at least, when they are
// shared out among threads, and the slots a thread takes at a time.
constexpr size_t kSlotsPerThread = 16384;
constexpr size_t kSlotsAPart = 4096;

// The most names a thread ahead takes from the queue at once.
constexpr size_t kTakenAtOnce = 16;

// Room for the names a thread takes from the queue at once besides the
// first, kept so that taking them allocates nothing; none when there is no
// memory for it, and then the names come one at a time.
std::vector<std::string> roomToTake() {
  std::vector<std::string> taken;
  try {
    taken.reserve(kTakenAtOnce - 1);
  } catch (const std::bad_alloc&) {
  }
  return taken;
}

// Every finder's own number: what a thread keeps of one is never taken for
// another's, even one made where it stood.
std::atomic<uint64_t> lastFinderId{0};

}  // namespace

HintFinder::HintFinder(platform::FileSystem& files, std::vector<std::string> searchFolders,
                       int jobs)
    : files_(files),
      searchFolders_(std::move(searchFolders)),
      jobs_(jobs),
      id_(++lastFinderId),
      start_(platform::currentDirectory()) {}

HintFinder::~HintFinder() { stopThreads(); }

void HintFinder::stopThreads() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = true;
    ahead_.clear();
  }
  work_.notify_all();
  // No thread starts once `stopping_` is set: they are joined without the
  // lock, which they take.
  lookers_.join();
  {
    std::lock_guard<std::mutex> lock(listersMutex_);
    listersStopped_ = true;
  }
  listers_.join();
}

namespace {

// The entry of `key` in `map`, made if need be: looked for by many threads at
// once, made by one.
template <typename Value>
Value& entryOf(std::shared_mutex& mutex,
               std::unordered_map<std::string, std::unique_ptr<Value>>& map,
               const std::string& key) {
  {
    std::shared_lock<std::shared_mutex> lock(mutex);
    const auto found = map.find(key);
    if (found != map.end()) return *found->second;
  }
  std::unique_lock<std::shared_mutex> lock(mutex);
  const auto found = map.find(key);
  if (found != map.end()) return *found->second;
  // Made before it joins the map: an entry that could not be made (out of
  // memory) is no entry, never an empty one.
  auto made = std::make_unique<Value>();
  return *map.emplace(key, std::move(made)).first->second;
}

}  // namespace

void HintFinder::makeOnce(std::atomic<int>& state, const std::function<void()>& make,
                          const std::function<void()>& undo) {
  if (state.load(std::memory_order_acquire) == kMade) return;
  std::unique_lock<std::mutex> lock(madeMutex_);
  for (;;) {
    if (state.load(std::memory_order_relaxed) == kMade) return;
    if (state.load(std::memory_order_relaxed) == kNotMade) break;
    made_.wait(lock);
  }
  state.store(kBeingMade, std::memory_order_relaxed);
  lock.unlock();
  try {
    make();
  } catch (...) {
    undo();
    lock.lock();
    state.store(kNotMade, std::memory_order_relaxed);
    made_.notify_all();
    throw;
  }
  lock.lock();
  state.store(kMade, std::memory_order_release);
  made_.notify_all();
}

const FolderListing& HintFinder::listing(const std::string& base, const std::string& folder) {
  Listing* known = &entryOf(mapsMutex_, listings_, folderKey(base, folder));
  if (known->state.load(std::memory_order_acquire) == kMade) return *known;
  makeOnce(
      known->state,
      [&] {
        std::vector<platform::FolderEntry> listed;
        // The listing's own sort puts the names in the order it needs, on the
        // threads the finder may use.
        if (files_.listFolderUnsorted(base, folder, listed)) sortListing(listed, *known, jobs_);
      },
      [&] { known->forget(); });
  return *known;
}

const FolderTree& HintFinder::tree(const std::string& folder) {
  Tree* known = &entryOf(mapsMutex_, trees_, folderKey("", folder));
  if (known->state.load(std::memory_order_acquire) == kMade) return *known;
  makeOnce(
      known->state,
      [&] {
        known->folder = folder;
        // The hints wait for the tree, which is wanted as soon as something
        // is missing: its folders are listed on the threads the finder may use.
        const bool listed = files_.listTreeFolders(
            folder, [&](const platform::TreeFolder& below) { known->add(below); }, jobs_);
        if (!listed) known->forget();
        known->names.shrinkToFit();
        known->index();
        if (known->count() >= kBigTree) platform::returnFreeMemory();
      },
      [&] { known->forget(); });
  return *known;
}

std::vector<Hint> HintFinder::otherFolders(const std::string& base, const std::string& name,
                                           const std::vector<const Tree*>& roots) const {
  const std::string leaf = foldedCopy(platform::leafPart(name));
  const uint32_t hash = foldedHash(leaf);
  // The model's own folder first, then the searched ones in the order given.
  // The missing file's own path is made only when some file has its name:
  // most missing names have none.
  std::string missingPath;
  struct Candidate {
    size_t distance;
    Hint hint;
    std::string path;  // from the root, folded
    std::string resolved;
  };
  std::vector<Candidate> found;
  for (size_t root = 0; root < roots.size(); ++root) {
    const Tree& below = *roots[root];
    // A searched folder is shown as the user gave it, whichever spelling of
    // it listed its tree.
    std::string rootPrefix;
    if (root > 0) {
      rootPrefix = searchFolders_[root - 1];
      if (rootPrefix.empty() || !platform::isSeparator(rootPrefix.back())) rootPrefix += '/';
    }
    for (const uint32_t match : below.named(leaf, hash)) {
      const std::string relative = below.relative(match);
      if (missingPath.empty()) missingPath = foldedPath(start_, foldedPath(base, name));
      std::string path = foldedPath(start_, foldedPath(below.folder, relative));
      if (path == missingPath) continue;
      // Below the model's folder, closeness counts; searched folders follow.
      const size_t distance = root == 0 ? folderDistance(missingPath, path) : SIZE_MAX - 1;
      found.push_back(Candidate{distance,
                                Hint{rootPrefix + relative, HintTier::kOtherFolder, root > 0},
                                std::move(path), below.resolved(match)});
    }
  }
  // The files found twice, against a folder searched twice, or under two
  // names (one absolute, one not; through a link), are shown once: told
  // apart by identity where the system tells it, otherwise by their paths
  // from the root. A single file needs no asking, and most have one.
  if (found.size() > 1) {
    std::vector<platform::FileIdentity> seen;
    std::vector<std::string> seenPaths;
    std::vector<Candidate> distinct;
    for (Candidate& candidate : found) {
      platform::FileIdentity identity;
      if (platform::identifyFile(candidate.resolved, identity)) {
        if (std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
        seen.push_back(identity);
      } else {
        if (std::find(seenPaths.begin(), seenPaths.end(), candidate.path) != seenPaths.end())
          continue;
        seenPaths.push_back(candidate.path);
      }
      distinct.push_back(std::move(candidate));
    }
    found = std::move(distinct);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<Hint> hints;
  hints.reserve(found.size());
  for (Candidate& candidate : found) hints.push_back(std::move(candidate.hint));
  return hints;
}

namespace {

// The key of `name` seen from `base`, in `key`: a caller with many names
// fills one buffer.
void makeKey(const std::string& base, std::string_view name, std::string& key) {
  key = base;
  key += '\0';
  key += name;
}

std::string foundKey(const std::string& base, std::string_view name) {
  std::string key;
  makeKey(base, name, key);
  return key;
}

}  // namespace

namespace {

// The listings and trees a thread used last: the names a thread looks into
// come mostly from one model's folder and a few folders, taken in turn.
struct LastUsed {
  uint64_t finder = 0;  // the id of the finder they belong to
  std::string base;
  std::vector<std::pair<std::string, const FolderListing*>> listings;  // the last last
  std::vector<const FolderTree*> roots;                                // made when first needed
  // The folders of hints as names write them ("textures/") and as the disk
  // spells them ("Textures/").
  std::unordered_map<std::string, std::string> spellings;

  const FolderListing* listingOf(const std::string& folder) const {
    for (size_t i = listings.size(); i-- > 0;) {
      if (listings[i].first == folder) return listings[i].second;
    }
    return nullptr;
  }
  const std::string* spellingOf(const std::string& prefix) const {
    const auto found = spellings.find(prefix);
    return found == spellings.end() ? nullptr : &found->second;
  }
};
constexpr size_t kListingsKept = 16;

// A thread's own while it works for a finder: the work's frame holds it, and
// the thread finds it through a plain pointer. A thread_local object with a
// destructor would crash the 32-bit Windows build as its thread ends: that
// compiler calls such destructors with the object in the wrong place.
thread_local LastUsed* lastUsed = nullptr;

class LastUsedHere {
 public:
  LastUsedHere() : saved_(lastUsed) { lastUsed = &own_; }
  ~LastUsedHere() { lastUsed = saved_; }
  LastUsedHere(const LastUsedHere&) = delete;
  LastUsedHere& operator=(const LastUsedHere&) = delete;

 private:
  LastUsed own_;
  LastUsed* saved_;
};

// Every way into the finder's work (addHints, and the threads it starts)
// makes a LastUsedHere first.
LastUsed& lastUsedFor(uint64_t finder, const std::string& base) {
  assert(lastUsed != nullptr);
  if (lastUsed->finder != finder || lastUsed->base != base) {
    *lastUsed = LastUsed();
    lastUsed->finder = finder;
    lastUsed->base = base;
  }
  return *lastUsed;
}

}  // namespace

const FolderListing& HintFinder::listingOf(const std::string& base, const std::string& folder) {
  LastUsed& last = lastUsedFor(id_, base);
  if (const Listing* kept = last.listingOf(folder)) return *kept;
  const Listing* made = &listing(base, folder);
  if (last.listings.size() == kListingsKept) last.listings.erase(last.listings.begin());
  last.listings.emplace_back(folder, made);
  return *made;
}

const std::vector<const FolderTree*>& HintFinder::treesOf(const std::string& base) {
  LastUsed& last = lastUsedFor(id_, base);
  if (last.roots.empty()) {
    last.roots.push_back(&tree(base));
    for (const std::string& searched : searchFolders_) last.roots.push_back(&tree(searched));
  }
  return last.roots;
}

bool HintFinder::treesListed(const std::string& base) {
  if (!lastUsedFor(id_, base).roots.empty()) return true;
  std::shared_lock<std::shared_mutex> lock(mapsMutex_);
  const auto listed = [&](const std::string& folder) {
    const auto found = trees_.find(folderKey("", folder));
    return found != trees_.end() && found->second->state.load(std::memory_order_acquire) == kMade;
  };
  if (!listed(base)) return false;
  for (const std::string& searched : searchFolders_) {
    if (!listed(searched)) return false;
  }
  lock.unlock();
  treesOf(base);  // listed: kept at hand, so that the next call asks nothing
  return true;
}

HintFinder::InFolder HintFinder::inFolder(const std::string& base, const std::string& name) {
  // Names are folded already: the same folder text is the same folder.
  const std::string folder(platform::directoryPart(name));
  return InFolder{&listingOf(base, folder), foldedCopy(platform::leafPart(name)),
                  folderPrefix(folder)};
}

HintList HintFinder::hintsIn(const std::string& base, const InFolder& seen,
                             const std::vector<uint32_t>& chosen, HintTier tier) {
  if (chosen.empty()) return HintList();
  return HintList(seen.files->onDisk, spelledPrefix(base, seen, chosen.front()), chosen, tier);
}

const std::string& HintFinder::spelledPrefix(const std::string& base, const InFolder& seen,
                                             uint32_t file) {
  LastUsed& last = lastUsedFor(id_, base);
  if (const std::string* known = last.spellingOf(seen.prefix)) return *known;
  if (seen.prefix.empty()) return last.spellings.emplace(seen.prefix, seen.prefix).first->second;
  const Listing& listing = *seen.files;
  const std::string key = base + '\0' + seen.prefix;
  std::lock_guard<std::mutex> lock(listing.spellingsMutex);
  for (const auto& [written, spelled] : listing.spellings) {
    if (written == key) return last.spellings.emplace(seen.prefix, spelled).first->second;
  }
  // The folder as the name writes it (folded), unless the file is found and
  // the disk spells it otherwise.
  std::string spelled = seen.prefix;
  platform::LookupOptions options;
  options.wantSpelling = true;
  const platform::Found found =
      files_.testFile(base, seen.prefix + std::string(seen.files->onDisk->at(file)), options);
  if (found.exists && !found.spelling.empty()) {
    spelled = folderPrefix(platform::directoryPart(found.spelling));
  }
  listing.spellings.emplace_back(key, spelled);
  return last.spellings.emplace(seen.prefix, std::move(spelled)).first->second;
}

HintList HintFinder::find(const std::string& base, const std::string& name) {
  const InFolder seen = inFolder(base, name);
  const std::vector<uint32_t> converted = otherExtensions(*seen.files, seen.leaf);
  if (!converted.empty()) return hintsIn(base, seen, converted, HintTier::kOtherExtension);
  const std::vector<Hint> moved = otherFolders(base, name, treesOf(base));
  if (!moved.empty()) return moved;
  return hintsIn(base, seen, similarNames(*seen.files, seen.leaf), HintTier::kSimilarName);
}

bool HintFinder::findWithoutTrees(const std::string& base, const std::string& name,
                                  HintList& similar, bool& similarKnown, bool& noneOneEditAway) {
  const InFolder seen = inFolder(base, name);
  const std::vector<uint32_t> converted = otherExtensions(*seen.files, seen.leaf);
  if (!converted.empty()) {
    similar = hintsIn(base, seen, converted, HintTier::kOtherExtension);
    return true;
  }
  // A moved file has no near name, and measuring the whole folder for it
  // would be wasted once tier 2 finds it.
  std::vector<uint32_t> near;
  const bool tried = typoBound(seen.leaf.size()) > 0 && oneEditAway(*seen.files, seen.leaf, near);
  similarKnown = tried && !near.empty();
  noneOneEditAway = tried && near.empty();
  if (similarKnown) similar = hintsIn(base, seen, near, HintTier::kSimilarName);
  return false;
}

HintList HintFinder::findWithTrees(const std::string& base, const std::string& name,
                                   HintList similar, bool similarKnown, bool noneOneEditAway) {
  const std::vector<Hint> moved = otherFolders(base, name, treesOf(base));
  if (!moved.empty()) return moved;
  if (similarKnown) return similar;
  const InFolder seen = inFolder(base, name);
  return hintsIn(base, seen, similarNames(*seen.files, seen.leaf, noneOneEditAway),
                 HintTier::kSimilarName);
}

void HintFinder::settle(const std::string& key) {
  const size_t cut = key.find('\0');
  HintList hints;
  std::exception_ptr failure;
  try {
    hints = find(key.substr(0, cut), key.substr(cut + 1));
  } catch (...) {
    failure = std::current_exception();
  }
  keep(key, std::move(hints), failure != nullptr);
  if (failure) std::rethrow_exception(failure);
}

void HintFinder::keep(const std::string& key, HintList hints, bool failed) {
  Known& known = knownOf(key);
  bool waited;
  std::exception_ptr failure;
  {
    // A key that failed is no longer waited for: whoever needs it looks again.
    std::lock_guard<std::mutex> lock(known.mutex);
    if (!failed) {
      try {
        known.found.emplace(key, std::move(hints));
      } catch (...) {
        failure = std::current_exception();  // thrown once nobody waits for the key
      }
    }
    known.pending.erase(key);
    waited = known.waiting > 0;
  }
  if (waited) known.settled.notify_all();
  if (failure) std::rethrow_exception(failure);
}

void HintFinder::listTreesAhead(const std::string& base) {
  const auto started = [&] {
    return std::find(treesAhead_.begin(), treesAhead_.end(), base) != treesAhead_.end();
  };
  {
    std::shared_lock<std::shared_mutex> lock(mapsMutex_);
    if (started()) return;
  }
  {
    std::unique_lock<std::shared_mutex> lock(mapsMutex_);
    if (started()) return;
    treesAhead_.push_back(base);
  }
  // Not under the maps' lock: in the 32-bit Windows build (its threads
  // library, as run under Wine here), a thread made while its maker holds a
  // shared mutex whole is at times lost track of, and joining it fails.
  std::lock_guard<std::mutex> lock(listersMutex_);
  if (listersStopped_) return;  // the trees are listed when a hint wants them
  // No thread to be had: the trees are listed when a hint wants them.
  listers_.start([this, base] {
    // What fails here (memory, say) fails again, and is reported, when a
    // hint wants the trees.
    try {
      tree(base);
      for (const std::string& folder : searchFolders_) tree(folder);
    } catch (...) {
    }
  });
}

void HintFinder::lookAhead(const std::string& modelPath,
                           const std::vector<const std::string*>& names) {
  const std::string base = platform::directoryPart(modelPath);
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string* name : names) keys.push_back(foundKey(base, *name));
  if (keys.empty()) return;
  // The walk's thread waits here for nothing but the queue: a name known
  // already (another check of the run missed it too), or being looked into,
  // is sorted out by the threads that take the names. Asking here would
  // wait for the locks of the hints found, which those threads hold often.
  std::lock_guard<std::mutex> lock(queueMutex_);
  const size_t before = ahead_.size();
  // Names the threads have not got to yet are enough to go on with: walks
  // that find missing names faster than they are looked into (many checks
  // side by side, each missing the same names) would make the queue grow
  // with the checks. A name left out is looked into when its check's hints
  // are added, as any name nobody got to.
  if (before >= kQueuedAtMost) return;
  for (std::string& key : keys) ahead_.push_back(std::move(key));
  // A thread is woken for every few names that join: a wake-up for each
  // name would cost the walk a system call each. A thread that finds more
  // waiting wakes the next itself.
  if (before / kNamesPerWakeUp == ahead_.size() / kNamesPerWakeUp) return;
  if (idle_ > 0) {
    work_.notify_one();
  } else {
    startLookingAhead();
  }
}

void HintFinder::startLookingAhead() {
  // Threads beside the walk's, whose own workers wait for it most of the time.
  const size_t most = std::clamp<size_t>(static_cast<size_t>(jobs_) / 2, 1, kHintThreadsAtMost);
  if (stopping_ || lookersRefused_ || lookers_.size() >= most) return;
  // Refused: the names wait for the check's own call.
  if (!lookers_.start([this] { lookAheadWork(); })) lookersRefused_ = true;
}

std::string HintFinder::takeFromQueue(std::vector<std::string>& taken, size_t takers) {
  std::string key = std::move(ahead_.front());
  ahead_.pop_front();
  const size_t more = std::min(ahead_.size() / takers, taken.capacity() - taken.size());
  for (size_t i = 0; i < more; ++i) {
    taken.push_back(std::move(ahead_.front()));
    ahead_.pop_front();
  }
  std::reverse(taken.begin(), taken.end());
  return key;
}

void HintFinder::lookAheadWork() {
  LastUsedHere last;
  std::unique_lock<std::mutex> lock(queueMutex_);
  std::string lastBase;
  bool first = true;
  std::vector<Parked> parked;
  // Names whose folder's listing another thread was making: taken once the
  // queue is empty, or when there are many.
  std::vector<std::string> deferred;
  // Names taken from the queue and not yet looked into, the next last.
  std::vector<std::string> taken = roomToTake();
  // Nothing that fails here (out of memory, say) ends the thread: a name
  // whose look failed is left to the check's own call, which looks again
  // and fails where it can be reported, and no name stays claimed.
  try {
    for (;;) {
      if (!deferred.empty() &&
          ((ahead_.empty() && taken.empty()) || deferred.size() >= kDeferredAtMost)) {
        lock.unlock();
        for (const std::string& key : deferred) take(key, parked);
        deferred.clear();
        lock.lock();
        continue;
      }
      if (!parked.empty()) {
        // The names parked are finished once their trees are listed, or when
        // there is nothing else to do (then waiting for the trees).
        lock.unlock();
        bool finish = true;
        try {
          finish = treesListed(lastBase);
        } catch (...) {
        }
        lock.lock();
        if (finish || (ahead_.empty() && taken.empty())) {
          lock.unlock();
          settleParked(parked);
          lock.lock();
          continue;
        }
      }
      std::string key;
      if (taken.empty()) {
        ++idle_;
        work_.wait(lock, [&] { return stopping_ || !ahead_.empty(); });
        --idle_;
        if (stopping_) break;
        // A few more when there are many: each trip through the queue's lock
        // is one the walk may wait for.
        key = takeFromQueue(taken, std::max<size_t>(lookers_.size(), 1));
        if (ahead_.size() >= kNamesPerWakeUp && idle_ > 0) work_.notify_one();
      } else {
        key = std::move(taken.back());
        taken.pop_back();
      }
      lock.unlock();
      bool later = false;
      try {
        // The trees of a folder are started once: most names share the folder.
        std::string base = key.substr(0, key.find('\0'));
        if (first || base != lastBase) {
          listTreesAhead(base);
          lastBase = std::move(base);
          first = false;
        }
        later = listingBeingMade(key);
        if (later) deferred.push_back(key);
      } catch (...) {
        later = false;  // taken now, where take copes with it
      }
      if (!later) take(key, parked);
      lock.lock();
    }
  } catch (...) {
  }
  if (lock.owns_lock()) lock.unlock();
  // Stopped: what is parked is given up, for the check's own call.
  for (Parked& name : parked) keep(name.key, HintList(), true);
}

void HintFinder::take(const std::string& key, std::vector<Parked>& parked) {
  // Whatever fails here (out of memory, say) leaves the name to the check's
  // own call, which looks again and fails where it can be reported.
  try {
    if (!claim(key)) return;
  } catch (...) {
    return;  // not claimed: nobody waits for it
  }
  HintList hints;
  try {
    const size_t cut = key.find('\0');
    const std::string base = key.substr(0, cut);
    if (treesListed(base)) {
      hints = find(base, key.substr(cut + 1));
    } else {
      // The trees that tier 2 needs are still being listed: the tiers that
      // need none are looked into now, and the name waits for the trees
      // while this thread goes on with the next.
      bool similarKnown = false;
      bool noneOneEditAway = false;
      if (!findWithoutTrees(base, key.substr(cut + 1), hints, similarKnown, noneOneEditAway)) {
        parked.push_back(Parked{key, std::move(hints), similarKnown, noneOneEditAway});
        return;
      }
    }
  } catch (...) {
    keep(key, HintList(), true);
    return;
  }
  keepFound(key, std::move(hints));
}

void HintFinder::settleParked(std::vector<Parked>& parked) {
  for (Parked& name : parked) {
    const size_t cut = name.key.find('\0');
    HintList hints;
    try {
      hints = findWithTrees(name.key.substr(0, cut), name.key.substr(cut + 1),
                            std::move(name.similar), name.similarKnown, name.noneOneEditAway);
    } catch (...) {
      keep(name.key, HintList(), true);
      continue;
    }
    keepFound(name.key, std::move(hints));
  }
  parked.clear();
}

void HintFinder::keepFound(const std::string& key, HintList hints) {
  try {
    keep(key, std::move(hints), false);
  } catch (...) {
    // Not kept, and no longer being looked into: the check's own call
    // looks again.
  }
}

bool HintFinder::listingBeingMade(const std::string& key) {
  const size_t cut = key.find('\0');
  const std::string base = key.substr(0, cut);
  const std::string folder(platform::directoryPart(std::string_view(key).substr(cut + 1)));
  // One this thread used is made, as most are: no lock to take.
  if (lastUsedFor(id_, base).listingOf(folder) != nullptr) return false;
  const std::string listed = folderKey(base, folder);
  std::shared_lock<std::shared_mutex> lock(mapsMutex_);
  const auto found = listings_.find(listed);
  return found != listings_.end() &&
         found->second->state.load(std::memory_order_relaxed) == kBeingMade;
}

HintFinder::Known& HintFinder::knownOf(const std::string& key) {
  return known_[std::hash<std::string>()(key) % kKnownShards];
}

bool HintFinder::claim(const std::string& key) {
  Known& known = knownOf(key);
  std::lock_guard<std::mutex> lock(known.mutex);
  return known.found.count(key) == 0 && known.pending.insert(key).second;
}

namespace {

// The name of `slot` in `check` as the hints know it: the input's slot holds
// its path as given, and is looked for, and looked into, by its file name
// in its folder, as the walk looked for it.
std::string_view nameOfSlot(const Check& check, const std::string& inputName, int32_t slot) {
  return slot == 0 ? inputName : check.names.at(slot)->name;
}

}  // namespace

std::vector<int32_t> HintFinder::takeKnownHints(Check& check, const std::string& base,
                                                const std::string& inputName) {
  const auto count = static_cast<size_t>(check.names.count());
  // Most names were looked into while the walk went on: their hints are
  // taken here, a part of the slots at a time on each of a few threads when
  // there are many (finding the missing ones and their hints costs a trip
  // to memory for each; a thread that starts late takes fewer parts), and
  // the rest are noted, in the order of the slots.
  const size_t threads =
      std::min(static_cast<size_t>(std::max(jobs_, 1)), count / kSlotsPerThread + 1);
  const size_t parts = (count + kSlotsAPart - 1) / kSlotsAPart;
  std::vector<std::vector<int32_t>> unknownOf(parts);
  runInParallel(parts, static_cast<int>(threads), [&](size_t part) {
    std::string key;  // filled anew for each name
    for (size_t i = part * kSlotsAPart; i < std::min(count, (part + 1) * kSlotsAPart); ++i) {
      const auto slot = static_cast<int32_t>(i);
      if (!isMissing(check.names.at(slot))) continue;
      makeKey(base, nameOfSlot(check, inputName, slot), key);
      Known& known = knownOf(key);
      std::lock_guard<std::mutex> lock(known.mutex);
      const auto found = known.found.find(key);
      if (found == known.found.end()) {
        unknownOf[part].push_back(slot);
      } else {
        if (!found->second.empty()) check.findings[i].rare().hints = found->second;
      }
    }
  });
  std::vector<int32_t> unknown;
  for (const std::vector<int32_t>& some : unknownOf) {
    unknown.insert(unknown.end(), some.begin(), some.end());
  }
  return unknown;
}

void HintFinder::settleQueue(const std::vector<std::string>& keys) {
  // The queue is taken whole, and shared out by a count with `keys`: a trip
  // through its lock for each few names, with the threads ahead taking from
  // it too, is what the threads would wait for.
  std::vector<std::string> queued;
  std::vector<const std::string*> names;
  for (bool first = true;; first = false) {
    queued.clear();
    names.clear();
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      queued.reserve(ahead_.size());
      for (std::string& key : ahead_) queued.push_back(std::move(key));
      ahead_.clear();
    }
    names.reserve(queued.size() + (first ? keys.size() : 0));
    for (const std::string& key : queued) names.push_back(&key);
    // The names the walk queued come first: the threads ahead may have
    // taken the ones before them, and these follow on.
    if (first) {
      for (const std::string& key : keys) names.push_back(&key);
    }
    if (names.empty()) return;
    // On up to `jobs` threads: a few names are not worth one.
    const size_t finishers = std::min(
        {static_cast<size_t>(std::max(jobs_, 1)), names.size() / 64 + 1, kHintThreadsAtMost});
    std::atomic<size_t> next{0};
    inParallel(finishers, [&]() {
      LastUsedHere last;
      std::vector<const std::string*> deferred;
      for (size_t i = next++; i < names.size(); i = next++) {
        const std::string& key = *names[i];
        if (deferred.size() < kDeferredAtMost && listingBeingMade(key)) {
          deferred.push_back(&key);
        } else if (claim(key)) {
          settle(key);
        }
      }
      for (const std::string* key : deferred) {
        if (claim(*key)) settle(*key);
      }
    });
  }
}

void HintFinder::takeSettledHints(Check& check, const std::vector<int32_t>& slots,
                                  const std::vector<std::string>& keys) {
  // A part of the names at a time on each of a few threads when there are
  // many: each costs a look in the hints found, and at times a wait.
  const size_t threads =
      std::min(static_cast<size_t>(std::max(jobs_, 1)), keys.size() / kSlotsPerThread + 1);
  const size_t parts = (keys.size() + kSlotsAPart - 1) / kSlotsAPart;
  runInParallel(parts, static_cast<int>(threads), [&](size_t part) {
    LastUsedHere last;
    for (size_t i = part * kSlotsAPart; i < std::min(keys.size(), (part + 1) * kSlotsAPart); ++i) {
      Known& known = knownOf(keys[i]);
      std::unique_lock<std::mutex> lock(known.mutex);
      for (;;) {
        const auto found = known.found.find(keys[i]);
        if (found != known.found.end()) {
          if (!found->second.empty())
            check.findings[static_cast<size_t>(slots[i])].rare().hints = found->second;
          break;
        }
        if (known.pending.count(keys[i]) == 0) {
          // Given up ahead (out of memory, say): looked into here, where a
          // failure is reported.
          known.pending.insert(keys[i]);
          lock.unlock();
          settle(keys[i]);
          lock.lock();
        } else {
          ++known.waiting;
          known.settled.wait(lock);
          --known.waiting;
        }
      }
    }
  });
}

void HintFinder::addHints(Check& check) {
  LastUsedHere last;
  const std::string base = platform::directoryPart(check.input);
  const std::string inputName(platform::leafPart(check.input));
  // The names nobody had looked into when the walk asked, by slot.
  const std::vector<int32_t> slots = takeKnownHints(check, base, inputName);
  settleHints(check, base, inputName, slots);
}

void HintFinder::addHintsOf(Check& check, const std::vector<int32_t>& slots) {
  LastUsedHere last;
  const std::string base = platform::directoryPart(check.input);
  const std::string inputName(platform::leafPart(check.input));
  settleHints(check, base, inputName, slots);
}

void HintFinder::settleHints(Check& check, const std::string& base, const std::string& inputName,
                             const std::vector<int32_t>& slots) {
  if (slots.empty()) return;
  // Their keys, a part of them at a time on each of a few threads when
  // there are many.
  std::vector<std::string> keys(slots.size());
  const size_t threads =
      std::min(static_cast<size_t>(std::max(jobs_, 1)), slots.size() / kSlotsPerThread + 1);
  runInParallel((slots.size() + kSlotsAPart - 1) / kSlotsAPart, static_cast<int>(threads),
                [&](size_t part) {
                  const size_t end = std::min(slots.size(), (part + 1) * kSlotsAPart);
                  for (size_t i = part * kSlotsAPart; i < end; ++i)
                    makeKey(base, nameOfSlot(check, inputName, slots[i]), keys[i]);
                });
  listTreesAhead(base);
  // What is still queued is looked into here with them (a name taken twice
  // is looked into once); then the names still being looked into on the
  // threads ahead are waited for.
  settleQueue(keys);
  takeSettledHints(check, slots, keys);
}

}  // namespace depcheck

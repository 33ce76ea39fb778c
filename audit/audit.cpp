#include "audit/audit.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "audit/glob_pattern.h"
#include "base/ascii.h"
#include "base/in_parallel.h"
#include "base/text_blocks.h"
#include "base/text_lines.h"
#include "base/thread_group.h"
#include "check/checks_ahead.h"
#include "check/examine.h"
#include "check/walk.h"
#include "platform/copy_file.h"
#include "platform/path_text.h"
#include "report/check_paths.h"
#include "report/report_paths.h"

namespace depcheck {

namespace {

bool endsWithFolded(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equalFolded(text.substr(text.size() - suffix.size()), suffix);
}

bool isModelFile(std::string_view path) { return endsWithFolded(path, ".vxm"); }

// The files an audit accounts for: the kinds of file that models name.
bool isAssetFile(std::string_view path) {
  return isModelFile(path) || endsWithFolded(path, ".mip") || endsWithFolded(path, ".srb");
}

// A path below the audited folder, as a check is given it.
std::string pathBelow(const std::string& folder, const std::string& relative) {
  if (folder.empty() || platform::isSeparator(folder.back())) return folder + relative;
  return folder + "/" + relative;
}

// A file of the tree: its paths (as platform::TreeFile has them) kept in
// the tree's blocks of text, not a string each.
struct ListedFile {
  std::string_view resolved;
  std::string_view relative;
  bool link = false;
};

// The texts of the tree's paths, in blocks that never move: a big tree's
// files cost no allocation each. The path below the folder is most often
// the end of the resolved path, and is then not kept twice.
class TreeTexts {
 public:
  ListedFile keep(const platform::TreeFile& file) {
    const std::string_view resolved = keep(file.resolved);
    const std::string_view relative =
        resolved.size() >= file.relative.size() &&
                resolved.substr(resolved.size() - file.relative.size()) == file.relative
            ? resolved.substr(resolved.size() - file.relative.size())
            : keep(file.relative);
    return ListedFile{resolved, relative, file.link};
  }

 private:
  std::string_view keep(std::string_view text) { return texts_.keep(text); }
  TextBlocks texts_{size_t{1} << 20};
};

// The tree's files by their resolved paths (`Found::resolved` of any name
// that reaches one): each file's place in the tree. Made once the tree is
// listed, its paths hashed on several threads; the paths stay in the tree.
class TreeIndex {
 public:
  explicit TreeIndex(const std::vector<ListedFile>& tree) : tree_(tree) {}
  // Every file of the tree, the hashes of its paths taken on up to `jobs`
  // threads, a part of the tree each.
  void build(int jobs) {
    constexpr size_t kPart = 16384;
    std::vector<Cell> files(tree_.size());
    const size_t parts = (tree_.size() + kPart - 1) / kPart;
    runInParallel(parts, parts > 1 ? jobs : 1, [&](size_t part) {
      for (size_t place = part * kPart; place < std::min(tree_.size(), (part + 1) * kPart);
           ++place) {
        files[place] = Cell{hashOf(tree_[place].resolved), static_cast<int32_t>(place)};
      }
    });
    size_t size = 1024;
    while (size < 2 * files.size()) size *= 2;
    cells_.assign(size, Cell());
    for (const Cell& file : files) put(file);
  }
  // The place of the file `resolved` reaches (the first, should two paths
  // be the same), or -1 for a file outside the tree.
  int32_t find(std::string_view resolved) const {
    if (cells_.empty()) return -1;
    const uint32_t hash = hashOf(resolved);
    const size_t mask = cells_.size() - 1;
    for (size_t cell = hash & mask; cells_[cell].place >= 0; cell = (cell + 1) & mask) {
      if (cells_[cell].hash == hash &&
          tree_[static_cast<size_t>(cells_[cell].place)].resolved == resolved) {
        return cells_[cell].place;
      }
    }
    return -1;
  }
  const ListedFile& operator[](int32_t place) const { return tree_[static_cast<size_t>(place)]; }
  size_t size() const { return tree_.size(); }

 private:
  struct Cell {
    uint32_t hash = 0;
    int32_t place = -1;  // -1: free
  };
  static uint32_t hashOf(std::string_view text) {
    const size_t hash = std::hash<std::string_view>()(text);
    return static_cast<uint32_t>(hash ^ (hash >> 16 >> 16));
  }
  void put(const Cell& cell) {
    const size_t mask = cells_.size() - 1;
    size_t at = cell.hash & mask;
    while (cells_[at].place >= 0) at = (at + 1) & mask;
    cells_[at] = cell;
  }
  const std::vector<ListedFile>& tree_;
  std::vector<Cell> cells_;  // a power of two in size, at most half full
};

// One model of the tree, read once, with the tree's models its names reach.
struct TreeModel {
  const ListedFile* file = nullptr;
  std::string path;  // as a check is given it
  std::shared_ptr<const ModelRead> read;
  std::vector<std::string> reaches;  // resolved files of the model names it holds
};

// Reads every model and resolves the model names it holds against its own
// folder: this is most of the audit's reading, and every read lands in the
// cache for the checks of the roots.
void readModel(platform::FileSystem& files, ModelCache& cache, TreeModel& model,
               bool keepNameSpots) {
  const std::string base = platform::directoryPart(model.path);
  const std::string leaf(platform::leafPart(model.path));
  model.read = readModelAt(files, cache, base, leaf, keepNameSpots);
  if (!model.read) return;
  const NameList& references = model.read->references;
  for (int32_t slot = 0; slot < references.count(); ++slot) {
    const NameEntry* entry = references.at(slot);
    if (entry == nullptr || !isModelName(entry->name)) continue;
    platform::Found found = files.testFile(base, entry->name, platform::LookupOptions());
    // A model that may not be read is still named: it is no root.
    if (!found.resolved.empty()) model.reaches.push_back(std::move(found.resolved));
  }
}

// The cycles with no way in among the `candidate` models (those that no
// root reaches: only other candidates lead into them): one model for each,
// the first in path order. These are the groups of models that reach each other
// (the strongly connected ones) with no edge into them from another group:
// a group that another one reaches is covered by that one's walk, and two
// such groups cannot reach each other, so what comes out does not depend on
// the order they are looked at in.
std::vector<size_t> cycleStarts(const std::vector<std::vector<size_t>>& edges,
                                const std::vector<char>& candidate) {
  const size_t count = edges.size();
  constexpr size_t kUnseen = static_cast<size_t>(-1);
  // Tarjan's search without recursion (a chain of models can be long).
  std::vector<size_t> order(count, kUnseen);  // when the search first met each model
  std::vector<size_t> low(count, 0);
  std::vector<size_t> group(count, kUnseen);
  std::vector<size_t> open;  // models met whose group is not closed yet
  std::vector<char> isOpen(count, 0);
  std::vector<std::pair<size_t, size_t>> path;  // (model, next edge to follow)
  size_t met = 0;
  size_t groups = 0;
  for (size_t start = 0; start < count; ++start) {
    if (!candidate[start] || order[start] != kUnseen) continue;
    path.emplace_back(start, 0);
    order[start] = low[start] = met++;
    open.push_back(start);
    isOpen[start] = 1;
    while (!path.empty()) {
      const size_t at = path.back().first;
      if (path.back().second < edges[at].size()) {
        const size_t to = edges[at][path.back().second++];
        if (!candidate[to]) continue;
        if (order[to] == kUnseen) {
          order[to] = low[to] = met++;
          open.push_back(to);
          isOpen[to] = 1;
          path.emplace_back(to, 0);
        } else if (isOpen[to]) {
          low[at] = std::min(low[at], order[to]);
        }
        continue;
      }
      const size_t done = at;
      path.pop_back();
      if (!path.empty()) low[path.back().first] = std::min(low[path.back().first], low[done]);
      if (low[done] != order[done]) continue;
      size_t member = kUnseen;
      do {
        member = open.back();
        open.pop_back();
        isOpen[member] = 0;
        group[member] = groups;
      } while (member != done);
      ++groups;
    }
  }
  std::vector<char> entered(groups, 0);
  std::vector<size_t> first(groups, kUnseen);
  for (size_t at = 0; at < count; ++at) {
    if (!candidate[at]) continue;
    first[group[at]] = std::min(first[group[at]], at);
    for (size_t to : edges[at]) {
      if (candidate[to] && group[to] != group[at]) entered[group[to]] = 1;
    }
  }
  std::vector<size_t> starts;
  for (size_t g = 0; g < groups; ++g) {
    if (!entered[g]) starts.push_back(first[g]);
  }
  return starts;
}

// The roots, in path order: first the models that no other model names,
// then, for each cycle of models that none of those reaches and no other
// such cycle leads into, its first model in path order.
std::vector<size_t> findRoots(const std::vector<TreeModel>& models,
                              const std::vector<size_t>& sameAs,
                              const std::unordered_map<std::string, std::string>& links) {
  std::unordered_map<std::string, size_t> indexOf;
  for (size_t i = 0; i < models.size(); ++i)
    indexOf.emplace(std::string(models[i].file->resolved), sameAs[i]);
  for (const auto& [link, target] : links) {
    const auto found = indexOf.find(target);
    if (found != indexOf.end()) indexOf.emplace(link, found->second);
  }
  // A name may reach a model of the tree under a path the tree does not
  // list (through a link to a folder): such paths, rare, are told by the
  // file they lead to. Every model read knows its own identity already.
  std::map<std::pair<uint64_t, uint64_t>, size_t> byIdentity;
  bool identitiesTaken = false;
  const auto modelAt = [&](const std::string& resolved) {
    if (!identitiesTaken) {
      identitiesTaken = true;
      for (size_t i = models.size(); i-- > 0;) {
        if (sameAs[i] == i && models[i].read && models[i].read->identified)
          byIdentity[{models[i].read->identity.device, models[i].read->identity.file}] = i;
      }
    }
    platform::FileIdentity identity;
    const auto found = platform::identifyFile(resolved, identity)
                           ? byIdentity.find({identity.device, identity.file})
                           : byIdentity.end();
    const size_t at = found == byIdentity.end() ? models.size() : found->second;
    indexOf.emplace(resolved, at);
    return indexOf.find(resolved);
  };
  std::vector<std::vector<size_t>> edges(models.size());
  std::vector<char> named(models.size(), 0);
  for (size_t i = 0; i < models.size(); ++i) {
    if (sameAs[i] != i) continue;
    for (const std::string& resolved : models[i].reaches) {
      auto found = indexOf.find(resolved);
      if (found == indexOf.end()) found = modelAt(resolved);
      if (found->second == models.size() || found->second == i) continue;
      named[found->second] = 1;
      edges[i].push_back(found->second);
    }
  }
  std::vector<char> reached(models.size(), 0);
  std::vector<char> isRoot(models.size(), 0);
  const auto reachFrom = [&](size_t root) {
    isRoot[root] = 1;
    std::vector<size_t> pending{root};
    reached[root] = 1;
    while (!pending.empty()) {
      const size_t at = pending.back();
      pending.pop_back();
      for (size_t to : edges[at]) {
        if (!reached[to]) {
          reached[to] = 1;
          pending.push_back(to);
        }
      }
    }
  };
  for (size_t i = 0; i < models.size(); ++i) {
    if (sameAs[i] == i && !named[i]) reachFrom(i);
  }
  std::vector<char> unreached(models.size(), 0);
  for (size_t i = 0; i < models.size(); ++i) unreached[i] = sameAs[i] == i && !reached[i] ? 1 : 0;
  for (size_t start : cycleStarts(edges, unreached)) isRoot[start] = 1;
  std::vector<size_t> roots;
  for (size_t i = 0; i < models.size(); ++i) {
    if (isRoot[i]) roots.push_back(i);
  }
  return roots;
}

// The slots of the models from the root down to the one that named `slot`;
// of a long chain the root and the nearest, with the levels between them in
// `leftOut`. Every chain of a check starts at its input, the root (slot 0).
std::vector<int32_t> chainSlots(const Check& check, int32_t slot, int32_t& leftOut) {
  std::vector<int32_t> chain;
  leftOut = 0;
  int32_t top = -1;  // the highest of the models taken
  int32_t at = check.findings[static_cast<size_t>(slot)].namedBy;
  for (; at >= 0 && chain.size() < static_cast<size_t>(kAuditChainNearest);
       at = check.findings[static_cast<size_t>(at)].namedBy) {
    chain.push_back(at);
    top = at;
  }
  if (at >= 0) {
    leftOut = check.findings[static_cast<size_t>(top)].depth - 1;
    chain.push_back(0);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// A path as every lookup takes it, from the start directory, folded: two
// paths to one place, one of them absolute, say, give the same key.
std::string lookupKey(const std::string& start, std::string_view base, std::string_view name) {
  return foldedCopy(platform::pathString(
      platform::joinPath(start, platform::pathString(platform::joinPath(base, name)))));
}

// `path` (absolute) from the folder `from` (absolute), as text: up to the
// folders both share, then down.
std::string relativeForm(const platform::PathText& from, const platform::PathText& path) {
  if (!equalFolded(from.drive, path.drive) || from.network != path.network)
    return platform::pathString(path);
  size_t shared = 0;
  while (shared < from.components.size() && shared < path.components.size() &&
         equalFolded(from.components[shared], path.components[shared])) {
    ++shared;
  }
  std::string text;
  for (size_t i = shared; i < from.components.size(); ++i) text += "../";
  for (size_t i = shared; i < path.components.size(); ++i) {
    text += path.components[i];
    if (i + 1 < path.components.size()) text += '/';
  }
  return text;
}

// The files given to --affected-by: which of them a root's walk reaches,
// by the file a name reached, or, for a missing name (a file deleted), by
// the path it was looked for at.
class AffectedFiles {
 public:
  // A file is told by the text its path resolves to, which differs between
  // a root given as an absolute path and one given from the start
  // directory: each file given is resolved in both forms.
  AffectedFiles(platform::FileSystem& files, const std::vector<std::string>& paths)
      : start_(platform::currentDirectory()) {
    const platform::PathText start = platform::joinPath("", start_);
    for (size_t i = 0; i < paths.size(); ++i) {
      const platform::PathText whole = platform::joinPath(start_, paths[i]);
      std::vector<std::string> forms = {platform::pathString(whole)};
      if (!start_.empty()) forms.push_back(relativeForm(start, whole));
      for (const std::string& form : forms) {
        const platform::Found found = files.testFile("", form, platform::LookupOptions());
        if (found.exists &&
            (byResolved_[found.resolved].empty() || byResolved_[found.resolved].back() != i)) {
          byResolved_[found.resolved].push_back(i);
        }
      }
      byPath_[lookupKey(start_, "", paths[i])].push_back(i);
      leafText_.push_back(foldedCopy(platform::leafPart(platform::pathString(whole))));
    }
    for (const std::string& leaf : leafText_) {
      leaves_.insert(leaf);
      if (!leaf.empty()) leafKeys_.set(leafKey(leaf));
    }
  }

  // The files given that `check` reaches, each by the first of its slots
  // that reaches it (the nearest the root): (file, slot) in file order. A
  // name reaches a file of its own leaf name (in any case): only the few
  // names whose leaf is that of a file given are looked up again, or, when
  // missing, made into the path they were looked for at.
  std::vector<std::pair<size_t, int32_t>> reachedBy(platform::FileSystem& files,
                                                    const Check& check) const {
    std::map<size_t, int32_t> first;
    const std::string base = platform::directoryPart(check.input);
    const auto take = [&](const std::vector<size_t>& given, int32_t slot) {
      for (const size_t file : given) first.emplace(file, slot);
    };
    for (int32_t slot = 0; slot < check.names.count(); ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      // The input by its path as given; every other name, seen from its folder.
      const std::string_view from = slot == 0 ? std::string_view() : std::string_view(base);
      const std::string_view name = slot == 0 ? std::string_view(check.input) : entry->name;
      const std::string_view leaf = platform::leafPart(name);
      // Most names differ from every file given in their leaf's size or
      // last byte: they are not looked for among the leaves.
      if (slot > 0 && !leaf.empty() && !leafKeys_.test(leafKey(leaf))) continue;
      const std::string inputLeaf = slot == 0 ? foldedCopy(leaf) : std::string();
      if (leaves_.count(slot == 0 ? std::string_view(inputLeaf) : leaf) == 0) continue;
      if (!isMissing(entry)) {
        const auto found =
            byResolved_.find(files.testFile(from, name, platform::LookupOptions()).resolved);
        if (found != byResolved_.end()) take(found->second, slot);
        continue;
      }
      const auto found = byPath_.find(lookupKey(start_, from, name));
      if (found != byPath_.end()) take(found->second, slot);
    }
    return std::vector<std::pair<size_t, int32_t>>(first.begin(), first.end());
  }

 private:
  // A leaf (not empty) by its size and its last byte, folded.
  static size_t leafKey(std::string_view leaf) {
    return std::min<size_t>(leaf.size(), 127) << 7 | (foldedByte(leaf.back()) & 127u);
  }

  std::string start_;
  std::vector<std::string> leafText_;            // of each file given, folded
  std::unordered_set<std::string_view> leaves_;  // in `leafText_`
  std::bitset<size_t{1} << 14> leafKeys_;        // of `leaves_`
  std::unordered_map<std::string, std::vector<size_t>> byResolved_;
  std::unordered_map<std::string, std::vector<size_t>> byPath_;  // by lookupKey
};

// What one root's walk found, gathered on the thread that checked it.
struct RootDigest {
  RootMisses misses;
  int64_t newMissing = 0;
  // Names that found their file only in another case, in walk order (in
  // parts, one after another), each with the file it reached: its place in
  // the tree, or else its path.
  struct Mismatch {
    CaseMismatch mismatch;
    int32_t place;
    std::string outside;
  };
  std::vector<std::vector<Mismatch>> mismatches;
  size_t mismatchCount() const {
    size_t count = 0;
    for (const std::vector<Mismatch>& part : mismatches) count += part.size();
    return count;
  }
  // With --affected-by: the files given that the root reaches, by their
  // place in the list given; and, when it reaches one, the models its walk
  // read (by the file reached) and the files it missed (by the folded path
  // they were looked for at).
  std::vector<std::pair<size_t, AffectedRoot>> affected;
  std::vector<std::string> modelsRead;
  std::vector<std::string> missingPaths;
};

// What the walks of the roots found, over all of them: each file once.
// Roots are digested on any thread, and taken in root order.
class Findings {
 public:
  // With `paths`, each missing file and case mismatch gets its paths from
  // the start directory.
  Findings(platform::FileSystem& files, ModelCache& cache, Audit& audit, const TreeIndex& tree,
           bool paths)
      : files_(files),
        cache_(cache),
        audit_(audit),
        tree_(tree),
        paths_(paths),
        marks_(new std::atomic<uint8_t>[tree.size()]()),
        missingPaths_(new PathShard[kPathShards]) {}

  // On up to `jobs` threads for a big check, a part of its slots each,
  // each part into lists of its own, which only the missing files leave
  // (for the one list of the root's).
  RootDigest digest(const Check& check, const std::string& root, int jobs) const {
    RootDigest digest;
    digestInto(check, root, jobs, true, true, digest);
    return digest;
  }
  // The same, the missing files (`missing`) or the case mismatches
  // (`mismatches`) alone, into `digest`. The case mismatches come from
  // what the walk found of the files it reached, which annotating the
  // check (hints, a baseline) leaves as they are: they may be digested
  // while the check is annotated.
  void digestInto(const Check& check, const std::string& root, int jobs, bool missing,
                  bool mismatches, RootDigest& digest) const {
    const Verdicts verdicts = verdictsOf(check);
    constexpr int32_t kPart = 8192;
    const size_t parts = static_cast<size_t>((check.names.count() + kPart - 1) / kPart);
    std::vector<std::vector<MissingFile>> files(missing ? parts : 0);
    if (mismatches) digest.mismatches.resize(parts);
    std::vector<int64_t> newMissing(parts, 0);
    runInParallel(parts, parts > 1 ? jobs : 1, [&](size_t part) {
      const auto from = static_cast<int32_t>(part) * kPart;
      newMissing[part] = digestSlots(
          check, root, verdicts, from, std::min(check.names.count(), from + kPart),
          missing ? &files[part] : nullptr, mismatches ? &digest.mismatches[part] : nullptr);
    });
    if (!missing) return;
    digest.misses.root = root;
    digest.misses.fixed = check.baselineCounts.fixedFiles;
    for (const int64_t count : newMissing) digest.newMissing += count;
    if (parts == 0) {
      digest.misses.files.clear();
    } else if (parts == 1) {
      digest.misses.files = std::move(files.front());
    } else {
      size_t count = 0;
      for (const std::vector<MissingFile>& some : files) count += some.size();
      digest.misses.files.reserve(count);
      for (std::vector<MissingFile>& some : files) {
        std::move(some.begin(), some.end(), std::back_inserter(digest.misses.files));
        std::vector<MissingFile>().swap(some);
      }
    }
  }

  // Every file the walks examined, each once, from the verdicts they share:
  // once the roots are checked, on up to `jobs` threads.
  void count(int jobs) {
    cache_.forEachVerdict(
        [&](const std::string& base, std::string_view name, const platform::Found& found) {
          if (found.exists) {
            mark(found.resolved, kReached);
            return;
          }
          std::string path = foldedCopy(platform::pathString(platform::joinPath(base, name)));
          PathShard& shard = missingPaths_[std::hash<std::string>()(path) % kPathShards];
          {
            std::lock_guard<std::mutex> lock(shard.mutex);
            shard.paths.insert(std::move(path));
          }
          // A file that cannot be read is missing, and still in use: a name
          // reached it.
          if (!found.resolved.empty()) mark(found.resolved, kUnreadable);
        },
        jobs);
  }

  // With --affected-by: which of the files given the root's check reaches,
  // and, when it reaches one, the models it read and the files it missed,
  // for the damage and the count of the roots that do. True when it reaches
  // one.
  bool digestAffected(const Check& check, const std::string& root, const AffectedFiles& affected,
                      RootDigest& digest) const {
    const Verdicts verdicts = verdictsOf(check);
    for (const auto& [file, slot] : affected.reachedBy(files_, check)) {
      AffectedRoot reaching;
      reaching.root = pathBelowFolder(audit_.folder, root);
      if (slot > 0) reaching.chain = pathChainTo(check, verdicts, slot, root, reaching.leftOut);
      digest.affected.emplace_back(file, std::move(reaching));
    }
    if (digest.affected.empty()) return false;
    const std::string base = platform::directoryPart(check.input);
    for (int32_t slot = 0; slot < check.names.count(); ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
      if (!isMissing(entry)) {
        // Damaged models are few: only they are looked up again.
        if (findings.readAsModel && findings.damage().kind != DamageKind::kNone) {
          std::string looked;
          digest.modelsRead.emplace_back(resolvedOf(verdicts, check, slot, looked));
        }
      } else {
        digest.missingPaths.push_back(foldedCopy(platform::pathString(platform::joinPath(
            slot == 0 ? std::string_view() : std::string_view(base),
            slot == 0 ? std::string_view(check.input) : std::string_view(entry->name)))));
      }
    }
    return true;
  }

  void take(RootDigest& digest) {
    if (!digest.affected.empty()) {
      ++audit_.affectedRoots;
      for (auto& [file, reaching] : digest.affected)
        audit_.affected[file].roots.push_back(std::move(reaching));
      for (std::string& resolved : digest.modelsRead) affectedModels_.insert(std::move(resolved));
      for (std::string& path : digest.missingPaths) affectedMissing_.insert(std::move(path));
    }
    audit_.newMissing += digest.newMissing;
    // Each file once, under the first name that reached it in another case.
    std::vector<CaseMismatch>& mismatches = audit_.caseMismatches;
    const size_t more = digest.mismatchCount();
    if (mismatches.capacity() < mismatches.size() + more)
      mismatches.reserve(std::max(2 * mismatches.capacity(), mismatches.size() + more));
    for (std::vector<RootDigest::Mismatch>& part : digest.mismatches) {
      for (RootDigest::Mismatch& mismatch : part) {
        if (mismatch.place >= 0) {
          if ((marks_[static_cast<size_t>(mismatch.place)].fetch_or(kMismatched) & kMismatched) !=
              0)
            continue;
        } else if (!mismatchedOutside_.insert(std::move(mismatch.outside)).second) {
          continue;
        }
        audit_.caseMismatches.push_back(std::move(mismatch.mismatch));
      }
    }
    if (!digest.misses.files.empty()) audit_.misses.push_back(std::move(digest.misses));
  }

  // Distinct files the walks examined.
  int64_t filesChecked() const {
    int64_t reached = 0;
    for (size_t place = 0; place < tree_.size(); ++place) {
      if ((marks_[place].load(std::memory_order_relaxed) & kReached) != 0) ++reached;
    }
    for (const auto& [resolved, marks] : outside_) reached += (marks & kReached) != 0 ? 1 : 0;
    return reached + missing();
  }
  int64_t missing() const {
    size_t paths = 0;
    for (size_t shard = 0; shard < kPathShards; ++shard) paths += missingPaths_[shard].paths.size();
    return static_cast<int64_t>(paths);
  }
  // The same over the roots that reach a file given to --affected-by.
  int64_t affectedMissing() const { return static_cast<int64_t>(affectedMissing_.size()); }
  bool modelReadByAffected(const std::string& resolved) const {
    return affectedModels_.count(resolved) != 0;
  }

  // Whether a walk reached the tree's file at `place`.
  bool reached(size_t place) const {
    return (marks_[place].load(std::memory_order_relaxed) & (kReached | kUnreadable)) != 0;
  }
  // Every file a walk reached outside the tree's own paths (through a link
  // to a folder), in no set order.
  template <typename Visit>
  void forEachReachedOutside(const Visit& visit) const {
    for (const auto& [resolved, marks] : outside_) {
      if ((marks & (kReached | kUnreadable)) != 0) visit(resolved);
    }
  }
  // Two paths to one file of the tree: reaching either reaches both.
  void joinPaths(const std::string& one, const std::string& other) {
    const int32_t first = tree_.find(one);
    const int32_t second = tree_.find(other);
    if (first < 0 || second < 0) return;
    if (reached(static_cast<size_t>(first)) || reached(static_cast<size_t>(second))) {
      marks_[static_cast<size_t>(first)] |= kReached;
      marks_[static_cast<size_t>(second)] |= kReached;
    }
  }

 private:
  // What the walks found of a file, by bits.
  static constexpr uint8_t kReached = 1;     // a name reached it
  static constexpr uint8_t kUnreadable = 2;  // a name reached it, and it could not be read
  static constexpr uint8_t kMismatched = 4;  // listed among the case mismatches

  // Adds `marks` to the file `resolved` (a verdict's, which outlasts the
  // findings), from any thread.
  void mark(std::string_view resolved, uint8_t marks) {
    const int32_t place = tree_.find(resolved);
    if (place >= 0) {
      marks_[static_cast<size_t>(place)].fetch_or(marks, std::memory_order_relaxed);
      return;
    }
    std::lock_guard<std::mutex> lock(outsideMutex_);
    outside_[resolved] |= marks;
  }

  // The verdicts a check's names found, kept by the cache for the run (the
  // roots are checked with the names' spellings).
  struct Verdicts {
    const FolderVerdicts* verdicts;
    std::string base;
    std::string_view inputName;  // in the check
  };
  Verdicts verdictsOf(const Check& check) const {
    std::string base = platform::directoryPart(check.input);
    const FolderVerdicts* verdicts = cache_.verdictsFor(base, true);
    return Verdicts{verdicts, std::move(base), platform::leafPart(check.input)};
  }

  // The missing files and case mismatches of the slots from `from` to `to`,
  // into `files` and `mismatches` (each left out when null); returns the
  // missing files new to the baseline. Only the slots of what it digests
  // are read: of the missing files, or of the files reached.
  int64_t digestSlots(const Check& check, const std::string& root, const Verdicts& verdicts,
                      int32_t from, int32_t to, std::vector<MissingFile>* files,
                      std::vector<RootDigest::Mismatch>* mismatches) const {
    size_t missing = 0;
    size_t mismatched = 0;
    for (int32_t slot = from; slot < to; ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      if (isMissing(entry)) {
        ++missing;
      } else if (mismatches != nullptr &&
                 !check.findings[static_cast<size_t>(slot)].diskPath().empty()) {
        ++mismatched;
      }
    }
    if (files != nullptr) files->reserve(missing);
    if (mismatches != nullptr) mismatches->reserve(mismatched);
    int64_t newMissing = 0;
    CheckPaths paths(check, check.input, platform::kSeparator);
    for (int32_t slot = from; slot < to; ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      if (isMissing(entry)) {
        if (files == nullptr) continue;
        const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
        int32_t leftOut = 0;
        std::vector<std::string> chain = chainTo(check, slot, root, leftOut);
        MissingFile& file = files->emplace_back(MissingFile{nameOf(check, slot, root),
                                                            std::move(chain),
                                                            findings.absence,
                                                            findings.hints(),
                                                            findings.baseline,
                                                            leftOut,
                                                            paths_ ? paths.of(slot) : "",
                                                            "",
                                                            {}});
        if (paths_ && findings.namedBy >= 0) file.namedByPath = paths.ofModel(findings.namedBy);
        if (static_cast<size_t>(slot) < check.spots.size())
          file.spot = check.spots[static_cast<size_t>(slot)];
        if (findings.baseline == BaselineState::kNew) ++newMissing;
        continue;
      }
      if (mismatches == nullptr) continue;
      const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
      // (Names are folded, so a file with a capital letter is always such.)
      if (!findings.diskPath().empty()) {
        // The file as the walk found it: by its place in the tree, where
        // it shows its path below the folder.
        std::string looked;
        const std::string_view resolved = resolvedOf(verdicts, check, slot, looked);
        const int32_t place = tree_.find(resolved);
        mismatches->push_back(RootDigest::Mismatch{
            CaseMismatch{std::string(entry->name),
                         place >= 0 ? std::string(tree_[place].relative) : findings.diskPath(),
                         nameOf(check, findings.namedBy, root), paths_ ? paths.of(slot) : "",
                         paths_ ? paths.ofModel(findings.namedBy) : std::string()},
            place, place >= 0 ? std::string() : std::string(resolved)});
      }
    }
    return newMissing;
  }

  static std::string nameOf(const Check& check, int32_t slot, const std::string& root) {
    return slot <= 0 ? root : std::string(check.names.at(slot)->name);
  }

  static std::vector<std::string> chainTo(const Check& check, int32_t slot, const std::string& root,
                                          int32_t& leftOut) {
    std::vector<std::string> chain;
    for (const int32_t at : chainSlots(check, slot, leftOut))
      chain.push_back(nameOf(check, at, root));
    return chain;
  }

  // The paths of the models from the root down to the one that named
  // `slot`, shortened as chainTo shortens them.
  std::vector<std::string> pathChainTo(const Check& check, const Verdicts& verdicts, int32_t slot,
                                       const std::string& root, int32_t& leftOut) const {
    std::vector<std::string> chain;
    for (const int32_t at : chainSlots(check, slot, leftOut)) {
      chain.push_back(at == 0 ? pathBelowFolder(audit_.folder, root)
                              : modelPath(check, verdicts, at));
    }
    return chain;
  }

  // Where the model of `slot` is, as a path usable from the start directory:
  // below the folder as spelt there, or else where its name was looked for.
  std::string modelPath(const Check& check, const Verdicts& verdicts, int32_t slot) const {
    std::string looked;
    const int32_t inTree = tree_.find(resolvedOf(verdicts, check, slot, looked));
    if (inTree >= 0) return pathBelowFolder(audit_.folder, tree_[inTree].relative);
    return lookedForPath(platform::directoryPart(check.input), check.names.at(slot)->name);
  }

  // The file the name of `slot` reached, as its walk found it: the verdict
  // the cache keeps for the run. (The input is examined by its leaf name
  // from its folder.)
  std::string_view resolvedOf(const Verdicts& verdicts, const Check& check, int32_t slot,
                              std::string& looked) const {
    const std::string_view name =
        slot == 0 ? verdicts.inputName : std::string_view(check.names.at(slot)->name);
    if (verdicts.verdicts != nullptr) {
      if (const Examination* examination = verdicts.verdicts->find(name))
        return examination->found.resolved;
    }
    // A cache that keeps no verdicts: the file is looked up again (in the
    // listings the walk made).
    looked = files_.testFile(verdicts.base, name, platform::LookupOptions()).resolved;
    return looked;
  }

  platform::FileSystem& files_;
  ModelCache& cache_;
  Audit& audit_;
  const TreeIndex& tree_;
  const bool paths_;
  std::unique_ptr<std::atomic<uint8_t>[]> marks_;  // of each file of the tree, by its place
  // Files reached outside the tree's own paths, by resolved paths that the
  // verdicts hold, which outlast the findings.
  std::mutex outsideMutex_;
  std::unordered_map<std::string_view, uint8_t> outside_;
  // The missing files, by their paths seen from the start, folded: in
  // shards, as the threads that count them add to them at once.
  struct PathShard {
    std::mutex mutex;
    std::unordered_set<std::string> paths;
  };
  static constexpr size_t kPathShards = 64;
  std::unique_ptr<PathShard[]> missingPaths_;
  std::unordered_set<std::string> mismatchedOutside_;  // the caller's thread alone
  // With --affected-by, of the roots that reach a file given: the models
  // their walks read, and the folded paths of the files they missed.
  std::unordered_set<std::string> affectedModels_;
  std::unordered_set<std::string> affectedMissing_;
};

// A link to a file of the tree is another path to that file; a link that
// leads out of the folder is no part of the tree. `links` receives each
// link kept, with the file it leads to (both resolved).
void keepLinksInside(std::vector<ListedFile>& tree,
                     std::unordered_map<std::string, std::string>& links) {
  const auto isLink = [](const ListedFile& file) { return file.link; };
  if (std::none_of(tree.begin(), tree.end(), isLink)) return;  // no file is asked who it is
  std::map<std::pair<uint64_t, uint64_t>, std::string> byIdentity;
  platform::FileIdentity identity;
  for (const ListedFile& file : tree) {
    if (!file.link && platform::identifyFile(std::string(file.resolved), identity))
      byIdentity.emplace(std::make_pair(identity.device, identity.file), file.resolved);
  }
  std::vector<ListedFile> kept;
  for (const ListedFile& file : tree) {
    if (file.link) {
      if (!platform::identifyFile(std::string(file.resolved), identity)) continue;
      const auto target = byIdentity.find({identity.device, identity.file});
      if (target == byIdentity.end()) continue;
      links.emplace(file.resolved, target->second);
    }
    kept.push_back(file);
  }
  tree.swap(kept);
}

using IdentityKey = std::pair<uint64_t, uint64_t>;

// The identities of the files at `paths`, those the system can tell, asked
// on `jobs` threads.
void addIdentities(const std::vector<std::string_view>& paths, int jobs,
                   std::set<IdentityKey>& identities) {
  std::vector<platform::FileIdentity> found(paths.size());
  std::vector<char> known(paths.size(), 0);
  runInParallel(paths.size(), jobs, [&](size_t i) {
    known[i] = platform::identifyFile(std::string(paths[i]), found[i]) ? 1 : 0;
  });
  for (size_t i = 0; i < paths.size(); ++i) {
    if (known[i]) identities.emplace(found[i].device, found[i].file);
  }
}

// Of `files`, none of which the walks reached under its own path, drops
// those they reached under another: through a link to a folder (a path the
// tree does not list), or as another hard link. A file is told by its
// identity; the system is asked about these files only (usually few), about
// the paths the tree does not list (none without links to folders), and,
// only when one of these files has other names, about the files reached.
// A file left with several paths among them (hard links, a link to it) is
// kept once: under the first of its own paths in path order (a hard link,
// not a symbolic link to it), or the first link when it has none here.
void dropReachedUnderOtherPaths(std::vector<const ListedFile*>& files,
                                const std::vector<ListedFile>& tree,
                                const std::vector<TreeModel>& models, const Findings& findings,
                                int jobs) {
  std::vector<std::string_view> unlisted;
  findings.forEachReachedOutside([&](std::string_view resolved) { unlisted.push_back(resolved); });

  struct Candidate {
    platform::FileIdentity identity;
    bool identified = false;
    bool linked = false;  // may have other names
  };
  std::vector<Candidate> candidates(files.size());
  runInParallel(files.size(), jobs, [&](size_t i) {
    Candidate& candidate = candidates[i];
    const std::string resolved(files[i]->resolved);
    candidate.linked = platform::mayHaveOtherNames(resolved) || files[i]->link;
    if (candidate.linked || !unlisted.empty())
      candidate.identified = platform::identifyFile(resolved, candidate.identity);
  });
  // A link may lead to any of the others, which have no other name of their
  // own: with one among them, each is asked who it is.
  if (std::any_of(files.begin(), files.end(), [](const ListedFile* file) { return file->link; })) {
    runInParallel(files.size(), jobs, [&](size_t i) {
      Candidate& candidate = candidates[i];
      candidate.linked = true;
      if (!candidate.identified)
        candidate.identified =
            platform::identifyFile(std::string(files[i]->resolved), candidate.identity);
    });
  }
  std::set<IdentityKey> reached;
  addIdentities(unlisted, jobs, reached);
  const auto isReached = [&](const Candidate& candidate) {
    return candidate.identified &&
           reached.count({candidate.identity.device, candidate.identity.file}) != 0;
  };
  const bool hardLinks = std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
    return c.linked && c.identified && !isReached(c);
  });
  if (hardLinks) {
    // The files reached under the tree's own paths: the models among them
    // know who they are, the other files are asked.
    std::unordered_map<std::string_view, const ModelRead*> modelAt;
    for (const TreeModel& model : models) {
      if (model.read && model.read->identified)
        modelAt.emplace(model.file->resolved, model.read.get());
    }
    std::vector<std::string_view> ask;
    for (size_t place = 0; place < tree.size(); ++place) {
      if (!findings.reached(place)) continue;
      const std::string_view resolved = tree[place].resolved;
      const auto model = modelAt.find(resolved);
      if (model == modelAt.end()) {
        ask.push_back(resolved);
      } else {
        reached.emplace(model->second->identity.device, model->second->identity.file);
      }
    }
    addIdentities(ask, jobs, reached);
  }
  std::map<IdentityKey, size_t> shownAs;  // the path each file is kept under
  for (size_t i = 0; i < files.size(); ++i) {
    const Candidate& candidate = candidates[i];
    if (!candidate.linked || !candidate.identified || isReached(candidate)) continue;
    const auto [at, first] =
        shownAs.emplace(IdentityKey{candidate.identity.device, candidate.identity.file}, i);
    if (!first && files[at->second]->link && !files[i]->link) at->second = i;
  }
  size_t left = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const Candidate& candidate = candidates[i];
    if (isReached(candidate)) continue;
    if (candidate.linked && candidate.identified &&
        shownAs[{candidate.identity.device, candidate.identity.file}] != i) {
      continue;
    }
    files[left++] = files[i];
  }
  files.resize(left);
}

// Where each unreferenced file is listed, by its resolved path: its folder's
// place in `Audit::unreferencedFolders`, and its own there.
using UnreferencedPlaces = std::unordered_map<std::string_view, std::pair<size_t, size_t>>;

UnreferencedPlaces listUnreferenced(const std::vector<ListedFile>& tree,
                                    const std::vector<TreeModel>& models, const Findings& findings,
                                    const AuditSettings& settings, Audit& audit) {
  std::vector<const ListedFile*> unreferenced;
  const GlobSet keep(settings.keep);
  for (size_t place = 0; place < tree.size(); ++place) {
    const ListedFile& file = tree[place];
    if (!isAssetFile(file.relative) || findings.reached(place)) continue;
    if (keep.matches(file.relative)) continue;
    unreferenced.push_back(&file);
  }
  if (!unreferenced.empty())
    dropReachedUnderOtherPaths(unreferenced, tree, models, findings, settings.check.jobs);
  std::map<std::string, std::vector<std::string>> byFolder;
  std::vector<std::string> folderOf;
  for (const ListedFile* file : unreferenced) {
    const std::string_view relative = file->relative;
    const size_t cut = relative.rfind('/');
    folderOf.emplace_back(cut == std::string::npos ? "" : relative.substr(0, cut));
    byFolder[folderOf.back()].emplace_back(cut == std::string::npos ? relative
                                                                    : relative.substr(cut + 1));
    ++audit.unreferenced;
  }
  std::unordered_map<std::string_view, size_t> folderAt;
  for (auto& [folder, names] : byFolder) {
    folderAt.emplace(folder, audit.unreferencedFolders.size());
    audit.unreferencedFolders.push_back(UnreferencedFolder{folder, std::move(names), {}});
  }
  UnreferencedPlaces places;
  std::vector<size_t> filesSoFar(audit.unreferencedFolders.size(), 0);
  for (size_t i = 0; i < unreferenced.size(); ++i) {
    const size_t folder = folderAt.at(folderOf[i]);
    places.emplace(unreferenced[i]->resolved, std::make_pair(folder, filesSoFar[folder]++));
  }
  return places;
}

// Marks each unreferenced file that a hint offers for a missing name, with
// the name and the model that names it: the roots' checks resolve every
// name from the root's folder, and their hints are paths from there too
// (those below a searched folder, from the start directory). A list of
// hints shared by several roots in one folder is looked into once.
void markHintTargets(platform::FileSystem& files, const TreeIndex& tree,
                     const UnreferencedPlaces& places, Audit& audit) {
  if (places.empty()) return;
  // A hint names a file by its leaf name: only the hints with the leaf of
  // an unreferenced file (in any case) are looked up.
  std::unordered_set<std::string> leaves;
  for (const auto& [resolved, place] : places)
    leaves.insert(foldedCopy(platform::leafPart(resolved)));
  std::unordered_map<std::string, std::string> resolvedOf;  // by folder, '\0', path
  const auto resolve = [&](const std::string& base, const std::string& path) -> const std::string& {
    const auto [at, added] = resolvedOf.emplace(base + '\0' + path, std::string());
    if (added) at->second = files.testFile(base, path, platform::LookupOptions()).resolved;
    return at->second;
  };
  // The unreferenced files that each list offers, by the list and the
  // folder its paths start from.
  std::map<std::pair<const void*, std::string>, std::vector<std::pair<size_t, size_t>>> offered;
  struct Marks {
    std::vector<HintFor> hintFor;
    std::set<std::pair<std::string, std::string>> seen;  // name, namedByPath
  };
  std::map<std::pair<size_t, size_t>, Marks> marks;
  for (const RootMisses& root : audit.misses) {
    const std::string base = platform::directoryPart(pathBelow(audit.folder, root.root));
    for (const MissingFile& file : root.files) {
      if (file.hints.empty()) continue;
      const auto [list, added] = offered.emplace(std::make_pair(file.hints.identity(), base),
                                                 std::vector<std::pair<size_t, size_t>>());
      if (added) {
        for (const HintList::Item hint : file.hints) {
          if (leaves.count(foldedCopy(platform::leafPart(hint.name))) == 0) continue;
          const std::string path = hint.path();
          const std::string* resolved = &resolve(base, path);
          if (resolved->empty() && hint.tier == HintTier::kOtherFolder)
            resolved = &resolve("", path);
          const auto place = places.find(*resolved);
          if (place != places.end()) list->second.push_back(place->second);
        }
      }
      if (list->second.empty()) continue;
      // The model that names the file: the root, or the last of the chain,
      // a name seen from the root's folder.
      HintFor mark{file.name, root.root, pathBelowFolder(audit.folder, root.root)};
      if (file.chain.size() > 1) {
        const int32_t inTree = tree.find(resolve(base, file.chain.back()));
        if (inTree >= 0) {
          mark.namedBy = tree[inTree].relative;
          mark.namedByPath = pathBelowFolder(audit.folder, mark.namedBy);
        } else {
          mark.namedBy = mark.namedByPath = lookedForPath(base, file.chain.back());
        }
      }
      for (const auto& place : list->second) {
        Marks& target = marks[place];
        if (target.seen.emplace(mark.name, mark.namedByPath).second) target.hintFor.push_back(mark);
      }
    }
  }
  for (auto& [place, target] : marks) {
    audit.unreferencedFolders[place.first].hintTargets.emplace_back(place.second,
                                                                    std::move(target.hintFor));
  }
}

// The roots of --entry: the models whose paths below the folder match a
// pattern, in path order (a second path of one file, its first); each
// pattern that matches none joins `unmatched`.
std::vector<size_t> entryRoots(const std::vector<TreeModel>& models,
                               const std::vector<size_t>& sameAs,
                               const std::vector<std::string>& entries,
                               std::vector<std::string>& unmatched) {
  const GlobSet patterns(entries);
  std::vector<char> used(entries.size(), 0);
  std::vector<char> isRoot(models.size(), 0);
  for (size_t i = 0; i < models.size(); ++i) {
    const std::vector<size_t> matching = patterns.matching(models[i].file->relative);
    if (matching.empty()) continue;
    for (const size_t pattern : matching) used[pattern] = 1;
    isRoot[sameAs[i]] = 1;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!used[i]) unmatched.push_back(entries[i]);
  }
  std::vector<size_t> roots;
  for (size_t i = 0; i < models.size(); ++i) {
    if (isRoot[i]) roots.push_back(i);
  }
  return roots;
}

}  // namespace

namespace {

// Whether an asset file below the folder is a file the run writes; then the
// audit notes it (the first in path order) and goes no further. Each file
// is asked about: a part of the tree a thread, on up to `jobs` threads.
bool foundAnOutput(const std::vector<ListedFile>& tree, const AuditSettings& settings, int jobs,
                   Audit& audit) {
  if (!settings.check.outputAt) return false;
  constexpr size_t kPart = 8192;
  const size_t parts = (tree.size() + kPart - 1) / kPart;
  // Of each part, the first file that is an output, and which.
  std::vector<std::pair<size_t, int32_t>> found(parts, {tree.size(), -1});
  runInParallel(parts, parts > 1 ? jobs : 1, [&](size_t part) {
    for (size_t at = part * kPart; at < std::min(tree.size(), (part + 1) * kPart); ++at) {
      const ListedFile& file = tree[at];
      if (!isAssetFile(file.relative)) continue;
      const int32_t output = settings.check.outputAt(file.resolved, file.link, nullptr);
      if (output < 0) continue;
      found[part] = {at, output};
      return;
    }
  });
  for (const auto& [at, output] : found) {
    if (output < 0) continue;
    const ListedFile& file = tree[at];
    audit.outputFound = OutputFound{output, std::string(file.relative), isModelFile(file.relative)};
    return true;
  }
  return false;
}

// Reads the tree's models as the listing finds them, on up to `jobs`
// threads of their own: a big model is read while the listing goes on.
// With one job, each is read on the caller's thread once the listing is
// done.
class ModelsAhead {
 public:
  ModelsAhead(platform::FileSystem& files, ModelCache& cache, const CheckSettings& settings,
              const AuditProgressCallback& progress)
      : files_(files), cache_(cache), settings_(settings), progress_(progress) {}
  ~ModelsAhead() { stop(); }
  ModelsAhead(const ModelsAhead&) = delete;
  ModelsAhead& operator=(const ModelsAhead&) = delete;

  // A model the listing found, by its path as a check is given it.
  void add(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    models_.push_back(TreeModel{nullptr, std::move(path), nullptr, {}});
    if (settings_.jobs <= 1 || noThreads_) return;
    if (idle_ > 0) {
      wake_.notify_one();
    } else if (threads_.size() < static_cast<size_t>(settings_.jobs) &&
               !threads_.start([this] { work(); })) {
      noThreads_ = true;  // those there and the caller read the rest
    }
  }

  // Every model added, read, in the order added; throws what a read threw.
  std::vector<TreeModel> finish() {
    // The caller reads what no thread has taken.
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (failure_) std::rethrow_exception(failure_);
      if (next_ == models_.size()) break;
      TreeModel& model = models_[next_++];
      lock.unlock();
      readOne(model);
    }
    stop();
    if (failure_) std::rethrow_exception(failure_);
    return std::vector<TreeModel>(std::make_move_iterator(models_.begin()),
                                  std::make_move_iterator(models_.end()));
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_ && !failure_) {
      if (next_ == models_.size()) {
        ++idle_;
        wake_.wait(lock);
        --idle_;
        continue;
      }
      TreeModel& model = models_[next_++];  // a deque's elements stay where they are
      lock.unlock();
      try {
        readOne(model);
      } catch (...) {
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        continue;
      }
      lock.lock();
    }
  }

  void readOne(TreeModel& model) {
    readModel(files_, cache_, model, settings_.keepNameSpots);
    std::lock_guard<std::mutex> lock(progressMutex_);
    ++read_;
    if (progress_) progress_(AuditProgress{AuditPhase::kReadingModels, read_, 0});
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.join();
  }

  platform::FileSystem& files_;
  ModelCache& cache_;
  const CheckSettings& settings_;
  const AuditProgressCallback& progress_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TreeModel> models_;
  size_t next_ = 0;  // the first model no thread has taken
  int idle_ = 0;
  bool stopping_ = false;
  bool noThreads_ = false;
  std::exception_ptr failure_;
  std::mutex progressMutex_;
  int32_t read_ = 0;
  ThreadGroup threads_;
};

// Two paths to one file (a hard link, say) are one model: the first in
// path order. Links to models are not models of their own. A file is told
// by its identity where the system gave one: threads that read two paths of
// one file at once may each have made a read of their own. Returns, for
// each model, the first model of its file; the other paths join
// `sameFileAs`, and each file's damage, if any, joins the audit.
std::vector<size_t> modelsOfOneFile(const std::vector<TreeModel>& models,
                                    std::unordered_map<std::string, std::string>& sameFileAs,
                                    Audit& audit) {
  std::vector<size_t> sameAs(models.size());
  std::unordered_map<const ModelRead*, size_t> firstWith;
  std::map<std::pair<uint64_t, uint64_t>, size_t> firstWithIdentity;
  for (size_t i = 0; i < models.size(); ++i) {
    sameAs[i] = i;
    if (!models[i].read) continue;
    const ModelRead& read = *models[i].read;
    const size_t earlier =
        read.identified
            ? firstWithIdentity.emplace(std::make_pair(read.identity.device, read.identity.file), i)
                  .first->second
            : firstWith.emplace(&read, i).first->second;
    if (earlier != i) {
      sameAs[i] = earlier;
      sameFileAs.emplace(std::string(models[i].file->resolved),
                         std::string(models[earlier].file->resolved));
      continue;
    }
    if (models[i].read->damage.kind != DamageKind::kNone)
      audit.damaged.push_back(
          DamagedModel{std::string(models[i].file->relative), models[i].read->damage});
  }
  for (size_t i = 0; i < models.size(); ++i) {
    if (sameAs[i] == i) ++audit.models;
  }
  return sameAs;
}

// Checks every root, each annotated and digested into `findings` in order.
// Roots share their sub-models, read already: their checks are small, and
// run side by side, one a thread, each digested on its own thread.
// With --affected-by (`affected`), a root that reaches none of the files
// given is checked but neither annotated nor digested: it is no part of the
// report.
void checkRoots(platform::FileSystem& files, ModelCache& cache, const AuditSettings& settings,
                const std::vector<std::string>& rootPaths, const std::vector<size_t>& rootNames,
                const AffectedFiles* affected, Findings& findings, Audit& audit,
                const AuditProgressCallback& progress, Check& lastCheck,
                const std::function<void()>& lastWalked) {
  CheckSettings checkSettings = settings.check;
  checkSettings.wantSpellings = true;
  std::vector<RootDigest> digests(rootPaths.size());
  std::vector<OutputFound> outputsFound(settings.check.outputAt ? rootPaths.size() : 0);
  // Returns about what the digest holds, till it is taken.
  // Several roots are checked side by side, a thread each; a root checked
  // alone is digested on every thread.
  const bool sideBySide = rootPaths.size() > 1 && checkSettings.jobs > 1;
  // Roots checked side by side are many and small: their missing files are
  // looked into as each is annotated, where a few calls do the work of many
  // hand-overs to the hint finder's threads during the walks.
  if (sideBySide) checkSettings.missingFound = nullptr;
  const auto digest = [&](size_t i, Check& check) -> size_t {
    if (!outputsFound.empty()) outputsFound[i] = outputFoundIn(check);
    RootDigest affectedDigest;
    if (affected == nullptr ||
        findings.digestAffected(check, audit.roots[i], *affected, affectedDigest)) {
      if (settings.annotate && !sideBySide && checkSettings.jobs > 1) {
        // A root checked alone: its case mismatches are digested on other
        // threads while it is annotated (its hints finished), then its
        // missing files.
        ThreadGroup beside;
        const auto mismatches = [&] {
          findings.digestInto(check, audit.roots[i], checkSettings.jobs, false, true, digests[i]);
        };
        const bool started = beside.start(mismatches);
        settings.annotate(check, audit.roots[i]);
        if (started) {
          beside.join();
          beside.rethrowFailure();
        } else {
          mismatches();
        }
        findings.digestInto(check, audit.roots[i], checkSettings.jobs, true, false, digests[i]);
      } else {
        if (settings.annotate) settings.annotate(check, audit.roots[i]);
        digests[i] = findings.digest(check, audit.roots[i], sideBySide ? 1 : checkSettings.jobs);
      }
    }
    digests[i].affected = std::move(affectedDigest.affected);
    digests[i].modelsRead = std::move(affectedDigest.modelsRead);
    digests[i].missingPaths = std::move(affectedDigest.missingPaths);
    // Freed here, not on the thread that takes the digests; the last one is
    // kept with the audit.
    if (i + 1 == rootPaths.size()) {
      lastCheck = std::move(check);
    } else {
      check = Check();
    }
    return digests[i].misses.files.size() * (sizeof(MissingFile) + 64) +
           digests[i].mismatchCount() * (sizeof(CaseMismatch) + 64) +
           digests[i].affected.size() * (sizeof(AffectedRoot) + 256) +
           (digests[i].modelsRead.size() + digests[i].missingPaths.size()) * 96;
  };
  // The names each root's folder will see: those of its roots, at least.
  std::map<std::string, size_t> namesSeenFrom;
  for (size_t i = 0; i < rootPaths.size(); ++i)
    namesSeenFrom[platform::directoryPart(rootPaths[i])] += rootNames[i];
  for (const auto& [base, names] : namesSeenFrom) {
    if (FolderVerdicts* verdicts = cache.verdictsFor(base, checkSettings.wantSpellings))
      verdicts->reserve(names);
  }
  std::unique_ptr<ChecksAhead> ahead;
  if (sideBySide) {
    ahead = std::make_unique<ChecksAhead>(files, cache, rootPaths, checkSettings, digest);
  }
  for (size_t i = 0; i < rootPaths.size(); ++i) {
    if (ahead) {
      ahead->takeNext();
    } else {
      Check check =
          runCheck(files, cache, rootPaths[i], checkSettings, [&](const CheckProgress& at) {
            // Now and then: the count over every folder is not free.
            if (progress && at.examined % 1024 == 0)
              progress(
                  AuditProgress{AuditPhase::kCheckingRoots, cache.reads(), cache.verdictsKept()});
          });
      if (i + 1 == rootPaths.size()) lastWalked();
      digest(i, check);
    }
    findings.take(digests[i]);
    digests[i] = RootDigest();
    if (progress && ahead)
      progress(AuditProgress{AuditPhase::kCheckingRoots, cache.reads(), cache.verdictsKept()});
  }
  ahead.reset();
  for (OutputFound& found : outputsFound) {
    if (found.output < 0) continue;
    audit.outputFound = std::move(found);
    break;
  }
}

// With --affected-by: only the damaged models that the roots reaching a
// file given reach (by any path to the model's file).
void keepDamageReachedBy(const Findings& findings, const std::vector<TreeModel>& models,
                         const std::vector<size_t>& sameAs, Audit& audit) {
  std::vector<char> reached(models.size(), 0);
  for (size_t i = 0; i < models.size(); ++i) {
    if (findings.modelReadByAffected(std::string(models[i].file->resolved))) reached[sameAs[i]] = 1;
  }
  std::unordered_set<std::string_view> kept;
  for (size_t i = 0; i < models.size(); ++i) {
    if (reached[i]) kept.insert(models[i].file->relative);
  }
  std::vector<DamagedModel> damaged;
  for (DamagedModel& model : audit.damaged) {
    if (kept.count(model.model) != 0) damaged.push_back(std::move(model));
  }
  audit.damaged = std::move(damaged);
}

// What an audit builds on its way (Audit::workings).
struct AuditWorkings {
  TreeTexts texts;  // of the tree's paths
  std::vector<ListedFile> tree;
  std::vector<std::string> unlisted;
  std::unordered_map<std::string, std::string> sameFileAs;  // resolved, of another path to it
  std::vector<TreeModel> models;
  std::unique_ptr<TreeIndex> treeIndex;
  std::unique_ptr<Findings> findings;
  Check lastCheck;  // of the last root
};

}  // namespace

bool runAudit(platform::FileSystem& files, ModelCache& cache, const std::string& folder,
              const AuditSettings& settings, Audit& audit, const AuditProgressCallback& progress) {
  audit = Audit();
  audit.folder = folder;
  const auto workings = std::make_shared<AuditWorkings>();
  audit.workings = workings;
  if (progress) progress(AuditProgress{AuditPhase::kListing, 0, 0});
  std::vector<ListedFile>& tree = workings->tree;
  std::vector<std::string>& unlisted = workings->unlisted;
  // The models are read as the listing finds them.
  ModelsAhead modelsAhead(files, cache, settings.check, progress);
  workings->treeIndex = std::make_unique<TreeIndex>(tree);
  TreeIndex& treeIndex = *workings->treeIndex;
  TreeTexts& texts = workings->texts;
  tree.reserve(1024);
  // A big folder is listed on as many threads as the audit has, as its
  // roots' checks would list it.
  files.setListingThreads(settings.check.jobs);
  const bool listable = files.listTree(
      folder,
      [&](platform::TreeFile& file) {
        if (isModelFile(file.relative) && !file.link)
          modelsAhead.add(pathBelow(folder, file.relative));
        tree.push_back(texts.keep(file));
      },
      settings.check.jobs, &unlisted);
  if (!listable) return false;
  std::sort(unlisted.begin(), unlisted.end());
  for (const std::string& below : unlisted)
    audit.unlistedFolders.push_back(pathBelow(folder, below));

  std::unordered_map<std::string, std::string>& sameFileAs = workings->sameFileAs;
  keepLinksInside(tree, sameFileAs);
  treeIndex.build(settings.check.jobs);
  // The audit finds every asset file below the folder: none may be a file
  // the run writes.
  if (foundAnOutput(tree, settings, settings.check.jobs, audit)) return true;
  // Into the tree's own paths, which stay as they are from here on.
  std::vector<TreeModel>& models = workings->models;
  models = modelsAhead.finish();
  // The models in the tree as the listing found them (only links left it).
  size_t model = 0;
  for (const ListedFile& file : tree) {
    if (isModelFile(file.relative) && !file.link && model < models.size())
      models[model++].file = &file;
  }
  const std::vector<size_t> sameAs = modelsOfOneFile(models, sameFileAs, audit);

  std::vector<size_t> roots;
  if (settings.entries.empty()) {
    roots = findRoots(models, sameAs, sameFileAs);
  } else {
    roots = entryRoots(models, sameAs, settings.entries, audit.unmatchedEntries);
    if (!audit.unmatchedEntries.empty()) return true;
  }
  std::vector<std::string> rootPaths;
  std::vector<size_t> rootNames;  // the names each root holds
  for (size_t root : roots) {
    audit.roots.emplace_back(models[root].file->relative);
    rootPaths.push_back(models[root].path);
    const ModelRead* read = models[root].read.get();
    rootNames.push_back(read != nullptr ? static_cast<size_t>(read->references.count()) + 1 : 1);
  }
  std::unique_ptr<AffectedFiles> affected;
  if (!settings.affectedBy.empty()) {
    affected = std::make_unique<AffectedFiles>(files, settings.affectedBy);
    audit.affectedOnly = true;
    for (const std::string& path : settings.affectedBy)
      audit.affected.push_back(AffectedFile{path, {}});
  }
  workings->findings =
      std::make_unique<Findings>(files, cache, audit, treeIndex, settings.findingPaths);
  Findings& findings = *workings->findings;
  // Every root's walk is made: every file was checked. The verdicts are
  // counted once the last walk is done, beside that root's hints and
  // findings when the roots are checked one after another.
  ThreadGroup counting;
  bool countingAhead = false;
  checkRoots(files, cache, settings, rootPaths, rootNames, affected.get(), findings, audit,
             progress, workings->lastCheck, [&] {
               if (settings.check.jobs > 1)
                 countingAhead = counting.start([&] { findings.count(settings.check.jobs); });
             });
  if (countingAhead) {
    counting.join();
    counting.rethrowFailure();
  } else {
    findings.count(settings.check.jobs);
  }
  audit.filesChecked = findings.filesChecked();
  if (affected) {
    audit.missing = findings.affectedMissing();
    keepDamageReachedBy(findings, models, sameAs, audit);
    return true;
  }
  audit.missing = findings.missing();
  for (const auto& [path, first] : sameFileAs) findings.joinPaths(path, first);
  const UnreferencedPlaces places = listUnreferenced(tree, models, findings, settings, audit);
  markHintTargets(files, treeIndex, places, audit);
  return true;
}

bool keepPatternsOf(const std::string& text, std::vector<std::string>& patterns, size_t& nulLine) {
  std::vector<std::string> lines;
  const bool read = listLinesOf(text, lines, nulLine);
  patterns.clear();
  for (std::string& line : lines) {
    if (line.front() != '#') patterns.push_back(std::move(line));
  }
  return read;
}

}  // namespace depcheck

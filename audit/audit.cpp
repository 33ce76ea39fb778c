#include "audit/audit.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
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
#include "base/text_lines.h"
#include "check/checks_ahead.h"
#include "check/examine.h"
#include "check/walk.h"
#include "platform/path_text.h"
#include "report/check_paths.h"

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

// One model of the tree, read once, with the tree's models its names reach.
struct TreeModel {
  const platform::TreeFile* file = nullptr;
  std::string path;  // as a check is given it
  std::shared_ptr<const ModelRead> read;
  std::vector<std::string> reaches;  // resolved files of the model names it holds
};

// Runs `task` for 0 to count - 1 on up to `jobs` threads (this one among
// them, and the only one when the system gives no other); the first failure
// is thrown again here once every thread has stopped, and stops the rest.
void runInParallel(size_t count, int jobs, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  const size_t threads = std::min(count, static_cast<size_t>(std::max(jobs, 1)));
  inParallel(std::max<size_t>(threads, 1), [&] {
    try {
      for (size_t i = next++; i < count; i = next++) task(i);
    } catch (...) {
      next = count;
      throw;
    }
  });
}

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
    if (entry == nullptr || entry->name.find(".vxm") == std::string::npos) continue;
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
  for (size_t i = 0; i < models.size(); ++i) indexOf.emplace(models[i].file->resolved, sameAs[i]);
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
  for (size_t i = 0; i < models.size(); ++i) unreached[i] = sameAs[i] == i && !reached[i];
  for (size_t start : cycleStarts(edges, unreached)) isRoot[start] = 1;
  std::vector<size_t> roots;
  for (size_t i = 0; i < models.size(); ++i) {
    if (isRoot[i]) roots.push_back(i);
  }
  return roots;
}

// What one root's walk found, gathered on the thread that checked it.
struct RootDigest {
  RootMisses misses;
  int64_t newMissing = 0;
  // Names that found their file only in another case, in walk order, each
  // with the file it reached.
  std::vector<std::pair<CaseMismatch, std::string>> mismatches;
};

// What the walks of the roots found, over all of them: each file once.
// Roots are digested on any thread, and taken in root order.
class Findings {
 public:
  Findings(platform::FileSystem& files, Audit& audit,
           const std::unordered_map<std::string, std::string>& relativeOf)
      : files_(files), audit_(audit), relativeOf_(relativeOf) {}

  RootDigest digest(const Check& check, const std::string& root) {
    RootDigest digest;
    digest.misses.root = root;
    digest.misses.fixed = check.baselineCounts.fixedFiles;
    CheckPaths paths(check, check.input, platform::kSystemSeparator);
    for (int32_t slot = 0; slot < check.names.count(); ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
      if (isMissing(entry)) {
        int32_t leftOut = 0;
        std::vector<std::string> chain = chainTo(check, slot, root, leftOut);
        MissingFile& file = digest.misses.files.emplace_back(MissingFile{nameOf(check, slot, root),
                                                                         std::move(chain),
                                                                         findings.absence,
                                                                         findings.hints,
                                                                         findings.baseline,
                                                                         leftOut,
                                                                         paths.of(slot),
                                                                         "",
                                                                         {}});
        if (findings.namedBy >= 0) file.namedByPath = paths.ofModel(findings.namedBy);
        if (static_cast<size_t>(slot) < check.spots.size())
          file.spot = check.spots[static_cast<size_t>(slot)];
        if (findings.baseline == BaselineState::kNew) ++digest.newMissing;
        continue;
      }
      // (Names are folded, so a file with a capital letter is always such.)
      if (!findings.diskPath.empty()) {
        // Rare: the file it reached is looked up again, from what is known.
        const std::string resolved =
            files_
                .testFile(platform::directoryPart(check.input),
                          slot == 0 ? platform::leafPart(check.input) : entry->name,
                          platform::LookupOptions())
                .resolved;
        digest.mismatches.emplace_back(
            CaseMismatch{entry->name, findings.diskPath, nameOf(check, findings.namedBy, root),
                         paths.of(slot), paths.ofModel(findings.namedBy)},
            resolved);
      }
    }
    return digest;
  }

  // Every file the walks examined, each once, from the verdicts they share:
  // once the roots are checked.
  void count(ModelCache& cache) {
    cache.forEachVerdict(
        [&](const std::string& base, const std::string& name, const platform::Found& found) {
          if (found.exists) {
            reached_.insert(found.resolved);
          } else {
            missingPaths_.insert(foldedCopy(platform::pathString(platform::joinPath(base, name))));
            // A file that cannot be read is missing, and still in use: a
            // name reached it.
            if (!found.resolved.empty()) unreadable_.insert(found.resolved);
          }
        });
  }

  void take(RootDigest& digest) {
    audit_.newMissing += digest.newMissing;
    // Each file once, under the first name that reached it in another case.
    for (auto& [mismatch, resolved] : digest.mismatches) {
      if (!mismatched_.insert(resolved).second) continue;
      const auto inTree = relativeOf_.find(resolved);
      if (inTree != relativeOf_.end()) mismatch.foundAs = inTree->second;
      audit_.caseMismatches.push_back(std::move(mismatch));
    }
    if (!digest.misses.files.empty()) audit_.misses.push_back(std::move(digest.misses));
  }

  // Distinct files the walks examined.
  int64_t filesChecked() const {
    return static_cast<int64_t>(reached_.size() + missingPaths_.size());
  }
  int64_t missing() const { return static_cast<int64_t>(missingPaths_.size()); }

  bool reached(std::string_view resolved) const {
    return reached_.count(resolved) != 0 || unreadable_.count(resolved) != 0;
  }
  // Every path that reached a file, in no set order.
  template <typename Visit>
  void forEachReached(const Visit& visit) const {
    for (std::string_view resolved : reached_) visit(resolved);
    for (std::string_view resolved : unreadable_) {
      if (reached_.count(resolved) == 0) visit(resolved);
    }
  }
  // Two paths to one file: reaching either reaches both.
  void joinPaths(const std::string& one, const std::string& other) {
    if (reached(one) || reached(other)) {
      reached_.insert(one);
      reached_.insert(other);
    }
  }

 private:
  static std::string nameOf(const Check& check, int32_t slot, const std::string& root) {
    return slot <= 0 ? root : check.names.at(slot)->name;
  }

  // The models from the root down to the one that named `slot`; of a long
  // chain the root and the nearest, with the levels between them in
  // `leftOut`. Every chain of a check starts at its input, the root.
  static std::vector<std::string> chainTo(const Check& check, int32_t slot, const std::string& root,
                                          int32_t& leftOut) {
    std::vector<std::string> chain;
    leftOut = 0;
    int32_t top = -1;  // the highest of the models taken
    int32_t at = check.findings[static_cast<size_t>(slot)].namedBy;
    for (; at >= 0 && chain.size() < static_cast<size_t>(kAuditChainNearest);
         at = check.findings[static_cast<size_t>(at)].namedBy) {
      chain.push_back(nameOf(check, at, root));
      top = at;
    }
    if (at >= 0) {
      leftOut = check.findings[static_cast<size_t>(top)].depth - 1;
      chain.push_back(root);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
  }

  platform::FileSystem& files_;
  Audit& audit_;
  const std::unordered_map<std::string, std::string>& relativeOf_;
  // Resolved paths, held by the verdicts of the cache and by the links of
  // the tree, which outlast the findings: not copied.
  std::unordered_set<std::string_view> reached_;
  std::unordered_set<std::string> missingPaths_;  // seen from the start, folded
  // Files reached that could not be read (counted among the missing).
  std::unordered_set<std::string_view> unreadable_;
  std::unordered_set<std::string> mismatched_;  // the caller's thread alone
};

// A link to a file of the tree is another path to that file; a link that
// leads out of the folder is no part of the tree. `links` receives each
// link kept, with the file it leads to (both resolved).
void keepLinksInside(std::vector<platform::TreeFile>& tree,
                     std::unordered_map<std::string, std::string>& links) {
  const auto isLink = [](const platform::TreeFile& file) { return file.link; };
  if (std::none_of(tree.begin(), tree.end(), isLink)) return;  // no file is asked who it is
  std::map<std::pair<uint64_t, uint64_t>, std::string> byIdentity;
  platform::FileIdentity identity;
  for (const platform::TreeFile& file : tree) {
    if (!file.link && platform::identifyFile(file.resolved, identity))
      byIdentity.emplace(std::make_pair(identity.device, identity.file), file.resolved);
  }
  std::vector<platform::TreeFile> kept;
  for (platform::TreeFile& file : tree) {
    if (file.link) {
      if (!platform::identifyFile(file.resolved, identity)) continue;
      const auto target = byIdentity.find({identity.device, identity.file});
      if (target == byIdentity.end()) continue;
      links.emplace(file.resolved, target->second);
    }
    kept.push_back(std::move(file));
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
    known[i] = platform::identifyFile(std::string(paths[i]), found[i]);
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
void dropReachedUnderOtherPaths(std::vector<const platform::TreeFile*>& files,
                                const std::vector<platform::TreeFile>& tree,
                                const std::vector<TreeModel>& models, const Findings& findings,
                                int jobs) {
  std::unordered_set<std::string_view> listed;
  for (const platform::TreeFile& file : tree) listed.insert(file.resolved);
  std::vector<std::string_view> unlisted;
  std::vector<std::string_view> inTree;
  findings.forEachReached([&](std::string_view resolved) {
    (listed.count(resolved) != 0 ? inTree : unlisted).push_back(resolved);
  });

  struct Candidate {
    platform::FileIdentity identity;
    bool identified = false;
    bool linked = false;  // may have other names
  };
  std::vector<Candidate> candidates(files.size());
  runInParallel(files.size(), jobs, [&](size_t i) {
    Candidate& candidate = candidates[i];
    candidate.linked = platform::mayHaveOtherNames(files[i]->resolved) || files[i]->link;
    if (candidate.linked || !unlisted.empty())
      candidate.identified = platform::identifyFile(files[i]->resolved, candidate.identity);
  });
  // A link may lead to any of the others, which have no other name of their
  // own: with one among them, each is asked who it is.
  if (std::any_of(files.begin(), files.end(),
                  [](const platform::TreeFile* file) { return file->link; })) {
    runInParallel(files.size(), jobs, [&](size_t i) {
      Candidate& candidate = candidates[i];
      candidate.linked = true;
      if (!candidate.identified)
        candidate.identified = platform::identifyFile(files[i]->resolved, candidate.identity);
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
    for (std::string_view resolved : inTree) {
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

void listUnreferenced(const std::vector<platform::TreeFile>& tree,
                      const std::vector<TreeModel>& models, const Findings& findings,
                      const AuditSettings& settings, Audit& audit) {
  std::vector<const platform::TreeFile*> unreferenced;
  const GlobSet keep(settings.keep);
  for (const platform::TreeFile& file : tree) {
    if (!isAssetFile(file.relative) || findings.reached(file.resolved)) continue;
    if (keep.matches(file.relative)) continue;
    unreferenced.push_back(&file);
  }
  if (!unreferenced.empty())
    dropReachedUnderOtherPaths(unreferenced, tree, models, findings, settings.check.jobs);
  std::map<std::string, std::vector<std::string>> byFolder;
  for (const platform::TreeFile* file : unreferenced) {
    const size_t cut = file->relative.rfind('/');
    const std::string folder = cut == std::string::npos ? "" : file->relative.substr(0, cut);
    byFolder[folder].push_back(cut == std::string::npos ? file->relative
                                                        : file->relative.substr(cut + 1));
    ++audit.unreferenced;
  }
  for (auto& [folder, names] : byFolder) {
    audit.unreferencedFolders.push_back(UnreferencedFolder{folder, std::move(names)});
  }
}

}  // namespace

namespace {

// Whether an asset file below the folder is a file the run writes; then the
// audit notes it and goes no further.
bool foundAnOutput(const std::vector<platform::TreeFile>& tree, const AuditSettings& settings,
                   Audit& audit) {
  if (!settings.check.outputAt) return false;
  for (const platform::TreeFile& file : tree) {
    if (!isAssetFile(file.relative)) continue;
    const int32_t output = settings.check.outputAt(file.resolved, file.link, nullptr);
    if (output < 0) continue;
    audit.outputFound = OutputFound{output, file.relative, isModelFile(file.relative)};
    return true;
  }
  return false;
}

// Reads every model of the tree, on up to `jobs` threads.
void readModels(platform::FileSystem& files, ModelCache& cache, std::vector<TreeModel>& models,
                const CheckSettings& settings, const AuditProgressCallback& progress) {
  int32_t read = 0;
  std::mutex progressMutex;
  runInParallel(models.size(), settings.jobs, [&](size_t i) {
    readModel(files, cache, models[i], settings.keepNameSpots);
    std::lock_guard<std::mutex> lock(progressMutex);
    ++read;
    if (progress) progress(AuditProgress{AuditPhase::kReadingModels, read, 0});
  });
}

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
      sameFileAs.emplace(models[i].file->resolved, models[earlier].file->resolved);
      continue;
    }
    if (models[i].read->damage.kind != DamageKind::kNone)
      audit.damaged.push_back(DamagedModel{models[i].file->relative, models[i].read->damage});
  }
  for (size_t i = 0; i < models.size(); ++i) {
    if (sameAs[i] == i) ++audit.models;
  }
  return sameAs;
}

// Checks every root, each annotated and digested into `findings` in order.
// Roots share their sub-models, read already: their checks are small, and
// run side by side, one a thread, each digested on its own thread.
void checkRoots(platform::FileSystem& files, ModelCache& cache, const AuditSettings& settings,
                const std::vector<std::string>& rootPaths, Findings& findings, Audit& audit,
                const AuditProgressCallback& progress) {
  CheckSettings checkSettings = settings.check;
  checkSettings.wantSpellings = true;
  std::vector<RootDigest> digests(rootPaths.size());
  std::vector<OutputFound> outputsFound(settings.check.outputAt ? rootPaths.size() : 0);
  // Returns about what the digest holds, till it is taken.
  const auto digest = [&](size_t i, Check& check) -> size_t {
    if (!outputsFound.empty()) outputsFound[i] = outputFoundIn(check);
    if (settings.annotate) settings.annotate(check, audit.roots[i]);
    digests[i] = findings.digest(check, audit.roots[i]);
    check = Check();  // freed here, not on the thread that takes the digests
    return digests[i].misses.files.size() * (sizeof(MissingFile) + 64) +
           digests[i].mismatches.size() * (sizeof(CaseMismatch) + 64);
  };
  std::unique_ptr<ChecksAhead> ahead;
  if (rootPaths.size() > 1 && checkSettings.jobs > 1) {
    ahead = std::make_unique<ChecksAhead>(files, cache, rootPaths, checkSettings, digest);
  }
  for (size_t i = 0; i < rootPaths.size(); ++i) {
    if (ahead) {
      ahead->takeNext();
    } else {
      Check check = runCheck(files, cache, rootPaths[i], checkSettings, [&](const CheckProgress&) {
        if (progress)
          progress(AuditProgress{AuditPhase::kCheckingRoots, cache.reads(), cache.verdictsKept()});
      });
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

}  // namespace

bool runAudit(platform::FileSystem& files, ModelCache& cache, const std::string& folder,
              const AuditSettings& settings, Audit& audit, const AuditProgressCallback& progress) {
  audit = Audit();
  audit.folder = folder;
  if (progress) progress(AuditProgress{AuditPhase::kListing, 0, 0});
  std::vector<platform::TreeFile> tree;
  std::vector<std::string> unlisted;
  if (!files.listTree(folder, tree, settings.check.jobs, &unlisted)) return false;
  std::sort(unlisted.begin(), unlisted.end());
  for (const std::string& below : unlisted)
    audit.unlistedFolders.push_back(pathBelow(folder, below));

  std::unordered_map<std::string, std::string> sameFileAs;  // resolved, of another path to it
  keepLinksInside(tree, sameFileAs);
  // The audit finds every asset file below the folder: none may be a file
  // the run writes.
  if (foundAnOutput(tree, settings, audit)) return true;
  std::unordered_map<std::string, std::string> relativeOf;
  std::vector<TreeModel> models;
  for (const platform::TreeFile& file : tree) {
    relativeOf.emplace(file.resolved, file.relative);
    if (isModelFile(file.relative) && !file.link) {
      models.push_back(TreeModel{&file, pathBelow(folder, file.relative), nullptr, {}});
    }
  }
  readModels(files, cache, models, settings.check, progress);
  const std::vector<size_t> sameAs = modelsOfOneFile(models, sameFileAs, audit);

  const std::vector<size_t> roots = findRoots(models, sameAs, sameFileAs);
  std::vector<std::string> rootPaths;
  for (size_t root : roots) {
    audit.roots.push_back(models[root].file->relative);
    rootPaths.push_back(models[root].path);
  }
  Findings findings(files, audit, relativeOf);
  checkRoots(files, cache, settings, rootPaths, findings, audit, progress);
  findings.count(cache);
  audit.filesChecked = findings.filesChecked();
  audit.missing = findings.missing();
  for (const auto& [path, first] : sameFileAs) findings.joinPaths(path, first);
  listUnreferenced(tree, models, findings, settings, audit);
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

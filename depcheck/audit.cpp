#include "depcheck/audit.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/ascii.h"
#include "base/text_lines.h"
#include "depcheck/baseline.h"
#include "depcheck/glob_pattern.h"
#include "depcheck/hints.h"
#include "platform/path_text.h"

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

// Runs `task` for 0 to count - 1 on `jobs` threads (this one among them);
// the first failure is thrown again here once every thread has stopped.
void runInParallel(size_t count, int jobs, const std::function<void(size_t)>& task) {
  std::atomic<size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      for (size_t i = next++; i < count; i = next++) task(i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> threads;
  const size_t extra = std::min(count, static_cast<size_t>(std::max(jobs, 1))) - (count > 0);
  for (size_t i = 0; i < extra; ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// Reads every model and resolves the model names it holds against its own
// folder: this is most of the audit's reading, and every read lands in the
// cache for the checks of the roots.
void readModel(platform::FileSystem& files, ModelCache& cache, TreeModel& model) {
  const std::string base = platform::directoryPart(model.path);
  const std::string leaf(platform::leafPart(model.path));
  model.read = readModelAt(files, cache, base, leaf);
  if (!model.read) return;
  const NameList& references = model.read->references;
  for (int32_t slot = 0; slot < references.count(); ++slot) {
    const NameEntry* entry = references.at(slot);
    if (entry == nullptr || entry->name.find(".vxm") == std::string::npos) continue;
    platform::Found found = files.testFile(base, entry->name, platform::LookupOptions());
    if (found.exists) model.reaches.push_back(std::move(found.resolved));
  }
}

// The roots, in path order: first the models that no other model names,
// then, while some model is reached by none of the roots so far (a cycle
// with no way in), the first such model in path order.
std::vector<size_t> findRoots(const std::vector<TreeModel>& models,
                              const std::vector<size_t>& sameAs,
                              const std::unordered_map<std::string, std::string>& links) {
  std::unordered_map<std::string, size_t> indexOf;
  for (size_t i = 0; i < models.size(); ++i) indexOf.emplace(models[i].file->resolved, sameAs[i]);
  for (const auto& [link, target] : links) {
    const auto found = indexOf.find(target);
    if (found != indexOf.end()) indexOf.emplace(link, found->second);
  }
  std::vector<std::vector<size_t>> edges(models.size());
  std::vector<char> named(models.size(), 0);
  for (size_t i = 0; i < models.size(); ++i) {
    if (sameAs[i] != i) continue;
    for (const std::string& resolved : models[i].reaches) {
      const auto found = indexOf.find(resolved);
      if (found == indexOf.end() || found->second == i) continue;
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
  for (size_t i = 0; i < models.size(); ++i) {
    if (sameAs[i] == i && !reached[i]) reachFrom(i);
  }
  std::vector<size_t> roots;
  for (size_t i = 0; i < models.size(); ++i) {
    if (isRoot[i]) roots.push_back(i);
  }
  return roots;
}

// What the walks of the roots found, over all of them: each file once.
class Findings {
 public:
  Findings(Audit& audit, const std::unordered_map<std::string, std::string>& relativeOf)
      : audit_(audit), relativeOf_(relativeOf) {}

  void take(const Check& check, const std::string& root) {
    const std::string base = platform::directoryPart(check.input);
    RootMisses misses;
    misses.root = root;
    for (int32_t slot = 0; slot < check.names.count(); ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
      if (isMissing(entry)) {
        // The root itself, when it cannot be read, is missing at its own path.
        const std::string where =
            foldedCopy(platform::pathString(slot == 0 ? platform::joinPath("", check.input)
                                                      : platform::joinPath(base, entry->name)));
        if (missingPaths_.insert(where).second) {
          ++audit_.filesChecked;
          ++audit_.missing;
        }
        misses.files.push_back(MissingFile{nameOf(check, slot, root), chainTo(check, slot, root),
                                           findings.absence, findings.hints, findings.baseline});
        if (findings.baseline == BaselineState::kNew) ++audit_.newMissing;
        continue;
      }
      if (reached_.insert(findings.resolved).second) ++audit_.filesChecked;
      // Each file once, under the first name that reached it in another case.
      // (Names are folded, so a file with a capital letter is always such.)
      if (!findings.diskPath.empty() && mismatched_.insert(findings.resolved).second) {
        const auto inTree = relativeOf_.find(findings.resolved);
        audit_.caseMismatches.push_back(CaseMismatch{
            entry->name, inTree == relativeOf_.end() ? findings.diskPath : inTree->second,
            nameOf(check, findings.namedBy, root)});
      }
    }
    if (!misses.files.empty()) audit_.misses.push_back(std::move(misses));
  }

  bool reached(const std::string& resolved) const { return reached_.count(resolved) != 0; }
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

  // The models from the root down to the one that named `slot`.
  static std::vector<std::string> chainTo(const Check& check, int32_t slot,
                                          const std::string& root) {
    std::vector<std::string> chain;
    for (int32_t at = check.findings[static_cast<size_t>(slot)].namedBy; at >= 0;
         at = check.findings[static_cast<size_t>(at)].namedBy) {
      chain.insert(chain.begin(), nameOf(check, at, root));
    }
    return chain;
  }

  Audit& audit_;
  const std::unordered_map<std::string, std::string>& relativeOf_;
  std::unordered_set<std::string> reached_;
  std::unordered_set<std::string> missingPaths_;
  std::unordered_set<std::string> mismatched_;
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

bool kept(const std::vector<std::string>& patterns, const std::string& relative) {
  for (const std::string& pattern : patterns) {
    if (globMatches(pattern, relative)) return true;
  }
  return false;
}

void listUnreferenced(const std::vector<platform::TreeFile>& tree, const Findings& findings,
                      const AuditSettings& settings, Audit& audit) {
  std::map<std::string, std::vector<std::string>> byFolder;
  for (const platform::TreeFile& file : tree) {
    if (!isAssetFile(file.relative) || findings.reached(file.resolved)) continue;
    if (kept(settings.keep, file.relative)) continue;
    const size_t cut = file.relative.rfind('/');
    const std::string folder = cut == std::string::npos ? "" : file.relative.substr(0, cut);
    byFolder[folder].push_back(cut == std::string::npos ? file.relative
                                                        : file.relative.substr(cut + 1));
    ++audit.unreferenced;
  }
  for (auto& [folder, names] : byFolder) {
    audit.unreferencedFolders.push_back(UnreferencedFolder{folder, std::move(names)});
  }
}

}  // namespace

bool runAudit(platform::FileSystem& files, ModelCache& cache, const std::string& folder,
              const AuditSettings& settings, Audit& audit, const AuditProgressCallback& progress) {
  audit = Audit();
  audit.folder = folder;
  if (progress) progress(AuditProgress{AuditPhase::kListing, 0, 0});
  std::vector<platform::TreeFile> tree;
  if (!files.listTree(folder, tree)) return false;

  std::unordered_map<std::string, std::string> sameFileAs;  // resolved, of another path to it
  keepLinksInside(tree, sameFileAs);
  std::unordered_map<std::string, std::string> relativeOf;
  std::vector<TreeModel> models;
  for (const platform::TreeFile& file : tree) {
    relativeOf.emplace(file.resolved, file.relative);
    if (isModelFile(file.relative) && !file.link) {
      models.push_back(TreeModel{&file, pathBelow(folder, file.relative), nullptr, {}});
    }
  }
  int32_t read = 0;
  std::mutex progressMutex;
  runInParallel(models.size(), settings.check.jobs, [&](size_t i) {
    readModel(files, cache, models[i]);
    std::lock_guard<std::mutex> lock(progressMutex);
    ++read;
    if (progress) progress(AuditProgress{AuditPhase::kReadingModels, read, 0});
  });

  // Two paths to one file (a hard link, say) are one model: the first in
  // path order. Links to models are not models of their own.
  std::vector<size_t> sameAs(models.size());
  std::unordered_map<const ModelRead*, size_t> firstWith;
  for (size_t i = 0; i < models.size(); ++i) {
    sameAs[i] = i;
    if (!models[i].read) continue;
    const auto [first, isNew] = firstWith.emplace(models[i].read.get(), i);
    if (!isNew) {
      sameAs[i] = first->second;
      sameFileAs.emplace(models[i].file->resolved, models[first->second].file->resolved);
      continue;
    }
    if (models[i].read->identified) audit.modelIdentities.push_back(models[i].read->identity);
    if (models[i].read->damage.kind != DamageKind::kNone)
      audit.damaged.push_back(DamagedModel{models[i].file->relative, models[i].read->damage});
  }
  for (size_t i = 0; i < models.size(); ++i) {
    if (sameAs[i] == i) ++audit.models;
  }

  const std::vector<size_t> roots = findRoots(models, sameAs, sameFileAs);
  for (size_t root : roots) audit.roots.push_back(models[root].file->relative);
  // Threads of their own pay for a check of a big tree, not for the many
  // small checks of roots that share their sub-models, all of them read
  // already: those take one thread each, one after another.
  CheckSettings checkSettings = settings.check;
  checkSettings.wantSpellings = true;
  checkSettings.keepResolved = true;
  if (roots.size() > static_cast<size_t>(std::max(settings.check.jobs, 1))) checkSettings.jobs = 1;
  Findings findings(audit, relativeOf);
  for (size_t i = 0; i < roots.size(); ++i) {
    Check check =
        runCheck(files, cache, models[roots[i]].path, checkSettings, [&](const CheckProgress& at) {
          if (progress)
            progress(AuditProgress{AuditPhase::kCheckingRoots, cache.reads(),
                                   audit.filesChecked + at.examined});
        });
    if (settings.hints != nullptr) settings.hints->addHints(check);
    if (settings.baseline != nullptr) settings.baseline->mark(check);
    findings.take(check, audit.roots[i]);
  }
  for (const auto& [path, first] : sameFileAs) findings.joinPaths(path, first);
  listUnreferenced(tree, findings, settings, audit);
  return true;
}

std::vector<std::string> keepPatternsOf(const std::string& text) {
  std::vector<std::string> patterns;
  for (std::string& line : linesOf(text)) {
    if (line.front() != '#') patterns.push_back(std::move(line));
  }
  return patterns;
}

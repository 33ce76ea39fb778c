#include "cli/destinations.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/ascii.h"
#include "platform/copy_file.h"
#include "platform/path_text.h"
#include "report/messages.h"

namespace depcheck {

namespace {

// A path as the checks look it up: the same text under Windows rules (case,
// either separator, '.' and '..' as text) is the same file to them.
std::string lookupKey(const std::string& path) {
  std::string key = platform::pathString(platform::joinPath("", path));
  foldToLowerCase(key);
  return key;
}

struct IdentityHash {
  size_t operator()(const platform::FileIdentity& identity) const {
    return std::hash<uint64_t>()(identity.file * 0x9e3779b97f4a7c15ull ^ identity.device);
  }
};
using IdentityMap = std::unordered_map<platform::FileIdentity, int32_t, IdentityHash>;

// Asked of every file a check finds: the last separator found by a plain
// loop, not by a search of the two separators for each byte.
std::string_view leafOf(std::string_view path) {
  size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != '\\') --cut;
  return path.substr(cut);
}

uint32_t leafHash(std::string_view path) { return foldedHash(leafOf(path)); }

// A leaf's size as a bit of a word, for a first sieve.
uint64_t sizeBit(std::string_view leaf) { return uint64_t{1} << (leaf.size() % 64); }

// Whether two names of new files in one folder name one file: on Windows in
// any case, elsewhere only as spelt (the creation finds an existing file of
// another spelling first, so that one is no new file).
bool sameNewName(std::string_view first, std::string_view second) {
#ifdef _WIN32
  return equalFolded(first, second);
#else
  return first == second;
#endif
}

}  // namespace

struct Destinations::Place {
  Kind kind = Kind::kReport;
  std::string given;
  std::string spelled;  // as it will be made; empty when its folder is not there
  bool there = false;   // something is at `spelled` now: `entry`
  platform::EntryIdentity entry;
  bool dropped = false;  // a model's own report that would overwrite it: no output
};

// The outputs that are there already, as a walk asks about the files it
// finds. Most files cannot be one: another name than every output's, not
// a link, and no output with other names; those cost a hash, and only the
// others a look at the system.
struct Destinations::Watched {
  IdentityMap files;  // the outputs that are files now, by identity
  IdentityMap links;  // the outputs that are links now, by the link's own
  std::unordered_set<uint32_t> leaves;
  uint64_t leafSizes = 0;  // the sizeBit of every leaf of `leaves`
  bool everyFile = false;  // an output has other names: any file may be it

  int32_t at(std::string_view resolved, bool link, const platform::FileIdentity* identity) const {
    if (identity != nullptr) {
      const auto known = files.find(*identity);
      if (known != files.end()) return known->second;
    }
    if (!everyFile && !link) {
      const std::string_view leaf = leafOf(resolved);
      if ((leafSizes & sizeBit(leaf)) == 0 || leaves.count(foldedHash(leaf)) == 0) return -1;
    }
    const std::string path(resolved);
    platform::FileIdentity reached;
    if (identity == nullptr && platform::identifyFile(path, reached)) {
      const auto known = files.find(reached);
      if (known != files.end()) return known->second;
    }
    platform::EntryIdentity own;
    if (link && !links.empty() && platform::identifyEntry(path, own) && own.link) {
      const auto known = links.find(own.identity);
      if (known != links.end()) return known->second;
    }
    return -1;
  }
};

Destinations::Destinations(platform::FileSystem& files) : files_(files) {}

Destinations::~Destinations() = default;

void Destinations::addModel(const std::string& path) { models_.push_back(path); }

void Destinations::addInput(const char* option, const std::string& path) {
  if (!path.empty() && path != "-") inputs_.emplace_back(option, path);
}

void Destinations::addOutput(Kind kind, const std::string& path) {
  Place place;
  place.kind = kind;
  place.given = path;
  if (kind == Kind::kPack) {
    place.spelled = path;
  } else if (!files_.resolveForCreation(path, place.spelled)) {
    place.spelled.clear();
  }
  place.there = !place.spelled.empty() && platform::identifyEntry(place.spelled, place.entry);
  outputs_.push_back(std::move(place));
}

std::string Destinations::addModelAndItsReport(const std::string& modelPath,
                                               const std::string& reportPath) {
  addModel(modelPath);
  addOutput(Kind::kReport, reportPath);
  Place& report = outputs_.back();
  platform::FileIdentity model;
  // A link at the report's place is replaced, never written through.
  if (lookupKey(modelPath) == lookupKey(reportPath) ||
      (report.there && !report.entry.link && platform::identifyFile(modelPath, model) &&
       model == report.entry.identity)) {
    report.dropped = true;
    return "the report " + quoted(reportPath) + " would overwrite the model";
  }
  return "";
}

namespace {

const char* kindWord(Destinations::Kind kind) {
  switch (kind) {
    case Destinations::Kind::kBaseline:
      return "the baseline ";
    case Destinations::Kind::kPack:
      return "the pack ";
    case Destinations::Kind::kReport:
      break;
  }
  return "the report ";
}

}  // namespace

// Whether two outputs would be one file or folder: one now, or, with
// nothing at either yet, one new name in one folder.
bool Destinations::samePlace(const Place& first, const Place& second) {
  if (first.spelled.empty() || second.spelled.empty()) return false;
  if (first.there || second.there) {
    return first.there && second.there && first.entry.identity == second.entry.identity;
  }
  const auto folderOf = [](const std::string& path) {
    const std::string folder = platform::directoryPart(path);
    return folder.empty() ? std::string(".") : folder;
  };
  platform::FileIdentity firstFolder;
  platform::FileIdentity secondFolder;
  return sameNewName(platform::leafPart(first.spelled), platform::leafPart(second.spelled)) &&
         platform::identifyFile(folderOf(first.spelled), firstFolder) &&
         platform::identifyFile(folderOf(second.spelled), secondFolder) &&
         firstFolder == secondFolder;
}

// Whether `place` would be written inside the folder `folder`: one of the
// folders on its way, from its own up, is that folder. False when `folder`
// is not there yet.
bool Destinations::landsInside(const Place& place, const Place& folder) {
  if (!folder.there || place.spelled.empty()) return false;
  const platform::PathText whole = platform::joinPath(platform::currentDirectory(), place.spelled);
  platform::PathText above = whole;
  for (size_t folders = whole.components.size(); folders-- > 0;) {
    above.components.resize(folders);
    platform::FileIdentity there;
    if (platform::identifyFile(platform::pathString(above), there) &&
        there == folder.entry.identity) {
      return true;
    }
  }
  return false;
}

std::string Destinations::refusal() {
  // The outputs against one another: the baseline, then the pack, against
  // the reports before them.
  for (size_t i = 0; i < outputs_.size(); ++i) {
    const Place& later = outputs_[i];
    if (later.dropped || later.kind == Kind::kReport) continue;
    for (size_t j = 0; j < i; ++j) {
      const Place& earlier = outputs_[j];
      if (earlier.dropped) continue;
      if (samePlace(later, earlier)) {
        return kindWord(later.kind) + quoted(later.given) + " would overwrite " +
               kindWord(earlier.kind) + quoted(earlier.given);
      }
      // Nor is a report written into the empty folder the pack fills.
      if (later.kind == Kind::kPack && landsInside(earlier, later)) {
        return kindWord(earlier.kind) + quoted(earlier.given) + " would be written into the pack " +
               quoted(later.given);
      }
    }
  }
  // The outputs against the inputs: the models by their text (a model not
  // there yet is looked up so; the walk that reads a model tells the file it
  // is), the files read whole by the file they are.
  std::unordered_map<std::string, size_t> modelByKey;
  for (size_t i = 0; i < models_.size(); ++i) modelByKey.emplace(lookupKey(models_[i]), i);
  IdentityMap inputByIdentity;
  for (size_t i = 0; i < inputs_.size(); ++i) {
    platform::FileIdentity identity;
    if (platform::identifyFile(inputs_[i].second, identity))
      inputByIdentity.emplace(identity, static_cast<int32_t>(models_.size() + i));
  }
  const auto overwritten = [&](size_t input) {
    if (input < models_.size()) return "the model " + quoted(models_[input]);
    const auto& [option, path] = inputs_[input - models_.size()];
    return quoted(path) + ", which " + option + " reads";
  };
  auto watched = std::make_shared<Watched>();
  for (size_t i = 0; i < outputs_.size(); ++i) {
    const Place& output = outputs_[i];
    if (output.dropped) continue;
    const std::string start = kindWord(output.kind) + quoted(output.given) + " would overwrite ";
    if (const auto model = modelByKey.find(lookupKey(output.given)); model != modelByKey.end()) {
      return start + overwritten(model->second);
    }
    if (!output.there) continue;
    // A link at an output's place is replaced, never written through: only
    // the link itself is the output.
    if (!output.entry.link) {
      if (const auto input = inputByIdentity.find(output.entry.identity);
          input != inputByIdentity.end()) {
        return start + overwritten(static_cast<size_t>(input->second));
      }
    }
    if (output.entry.link) {
      watched->links.emplace(output.entry.identity, static_cast<int32_t>(i));
    } else if (output.entry.regularFile) {
      watched->files.emplace(output.entry.identity, static_cast<int32_t>(i));
      watched->everyFile = watched->everyFile || output.entry.otherNames;
    } else {
      continue;  // a folder or a device: never a file a check finds
    }
    watched->leaves.insert(leafHash(output.spelled));
    watched->leafSizes |= sizeBit(leafOf(output.spelled));
  }
  if (!watched->files.empty() || !watched->links.empty()) watched_ = std::move(watched);
  return "";
}

bool Destinations::watching() const { return watched_ != nullptr; }

std::function<int32_t(std::string_view, bool, const platform::FileIdentity*)> Destinations::watch()
    const {
  if (!watched_) return nullptr;
  std::shared_ptr<const Watched> watched = watched_;
  return [watched](std::string_view resolved, bool link, const platform::FileIdentity* identity) {
    return watched->at(resolved, link, identity);
  };
}

std::string Destinations::refusal(const OutputFound& found) const {
  if (found.output < 0) return "";
  const Place& output = outputs_[static_cast<size_t>(found.output)];
  return kindWord(output.kind) + quoted(output.given) + " would overwrite " +
         (found.model ? "the model " : "the file ") + quoted(found.name);
}

std::string standardInputTwice(const Options& options) {
  std::vector<const char*> readers;
  if (options.modelsFrom == "-") readers.push_back("--models-from");
  if (options.keepFrom == "-") readers.push_back("--keep-from");
  if (options.entriesFrom == "-") readers.push_back("--entries-from");
  if (options.affectedFrom == "-") readers.push_back("--affected-from");
  if (options.baselinePath == "-") readers.push_back("--baseline");
  if (readers.size() < 2) return "";
  return std::string(readers[0]) + " and " + readers[1] + " cannot both read standard input";
}

std::string badSearchFolder(platform::FileSystem& files, const std::vector<std::string>& folders) {
  std::string resolved;
  for (const std::string& folder : folders) {
    if (!files.resolveFolder(folder, resolved)) {
      return "the search folder " + quoted(folder) + " is not a folder";
    }
  }
  return std::string();
}

}  // namespace depcheck

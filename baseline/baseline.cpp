#include "baseline/baseline.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

#include "base/ascii.h"
#include "platform/copy_file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "report/json_report.h"

namespace depcheck {

namespace {

using Json = nlohmann::json;

// A path or name as the tool compares them: seen from the start directory,
// '..' taken as text, '/' between folders, folded.
std::string comparable(std::string_view path) {
  return foldedCopy(platform::pathString(platform::joinPath("", path)));
}

// An input (seen from the start directory) as the file it is, whatever
// directory it was written from: made absolute from `from`, the start
// directory ('.' and '..' folded away as text, '/' between folders), folded.
// With the start directory unknown (`from` empty), seen from there as text.
std::string inputKey(const std::string& from, const std::string& input) {
  platform::PathText path = platform::joinPath(from, input);
  // A path from the root of the current drive is on the start directory's drive.
  if (path.absolute && !path.network && path.drive.empty())
    path.drive = platform::joinPath(from, "").drive;
  return foldedCopy(platform::pathString(path));
}

// Stands for the input in a file's key, so that the key does not depend on
// where the tree was when the baseline was made.
const char kTheInput[] = "\x01";

std::string fileKey(const std::string& name, const std::string& namedBy) {
  return name + '\0' + namedBy;
}

bool fromHex(const std::string& hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    const auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int high = digit(hex[i]);
    const int low = digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// A text member; its exact bytes from the "Hex" sibling when there is one.
bool textOf(const Json& object, const std::string& key, std::string& text) {
  const auto hex = object.find(key + "Hex");
  if (hex != object.end() && hex->is_string()) return fromHex(hex->get<std::string>(), text);
  const auto plain = object.find(key);
  if (plain == object.end() || !plain->is_string()) return false;
  text = plain->get<std::string>();
  return true;
}

// The last model of an audit's chain, the one that named the file: its exact
// bytes from "chainHex" where that list has them.
bool lastOfChain(const Json& file, const Json& chain, std::string& name) {
  const auto hex = file.find("chainHex");
  if (hex != file.end()) {
    if (!hex->is_array() || hex->size() != chain.size()) return false;
    if (hex->back().is_string()) return fromHex(hex->back().get<std::string>(), name);
    if (!hex->back().is_null()) return false;
  }
  if (!chain.back().is_string()) return false;
  name = chain.back().get<std::string>();
  return true;
}

// A file's "depth": -1 when it has none; false when it is not a whole
// number from 0 up to the deepest a check goes.
bool depthOf(const Json& file, int32_t& depth) {
  depth = -1;
  const auto found = file.find("depth");
  if (found == file.end()) return true;
  if (found->is_number_unsigned()) {
    const uint64_t value = found->get<uint64_t>();
    if (value > static_cast<uint64_t>(INT32_MAX)) return false;
    depth = static_cast<int32_t>(value);
    return true;
  }
  if (!found->is_number_integer()) return false;
  const int64_t value = found->get<int64_t>();
  if (value < 0 || value > INT32_MAX) return false;
  depth = static_cast<int32_t>(value);
  return true;
}

const char kEmptyList[] =
    "is not a report of depcheck (an empty list of checks, with no \"depcheckReport\")";

struct Reader {
  const std::string& path;
  const std::string& start;  // the start directory, which inputs are seen from
  std::string& error;
  std::unordered_map<std::string, std::unordered_set<std::string>>& missing;
  std::map<std::pair<uint64_t, uint64_t>, std::string>& inputsByIdentity;
  std::unordered_map<std::string, std::unordered_set<std::string>>& missingByRoot;

  // Also knows an input by the file it names now, if any.
  void identify(const std::string& input, const std::string& key) {
    platform::FileIdentity identity;
    if (platform::identifyFile(input, identity))
      inputsByIdentity.emplace(std::make_pair(identity.device, identity.file), key);
  }

  bool fail(const std::string& why) {
    error = "the baseline '" + path + "' " + why;
    return false;
  }

  // The version of the document's form: it must be one this tool reads.
  bool version(const Json& document, bool inherited) {
    const auto found = document.find("depcheckReport");
    if (found == document.end()) {
      return inherited || fail("is not a report of depcheck (it has no \"depcheckReport\")");
    }
    if (!found->is_number_integer() || found->get<long long>() < 1)
      return fail("is not a report of depcheck (a bad \"depcheckReport\")");
    if (found->get<long long>() > kJsonReportVersion) {
      return fail("comes from a newer depcheck (report form " +
                  std::to_string(found->get<long long>()) + "; this one reads up to " +
                  std::to_string(kJsonReportVersion) + ")");
    }
    return true;
  }

  bool check(const Json& document, bool inherited) {
    if (!document.is_object())
      return fail("is not a report of depcheck (a check is not an object)");
    if (!version(document, inherited)) return false;
    std::string input;
    const auto files = document.find("files");
    if (!textOf(document, "input", input) || files == document.end() || !files->is_array())
      return fail("is not a report of depcheck (a check without \"input\" or \"files\")");
    const auto from = document.find("inputFrom");
    if (from != document.end() && *from == "baseline") {
      input = platform::pathString(platform::joinPath(platform::directoryPart(path), input));
    }
    const std::string key = inputKey(start, input);
    std::unordered_set<std::string>& keys = missing[key];
    identify(input, key);
    for (const Json& file : *files) {
      if (!file.is_object() || !file.contains("exists") || !file["exists"].is_boolean())
        return fail("is not a report of depcheck (a file without \"exists\")");
      if (file["exists"].get<bool>()) continue;
      std::string name;
      std::string namedBy;
      if (!textOf(file, "name", name))
        return fail("is not a report of depcheck (a file without \"name\")");
      int32_t depth = -1;
      if (!depthOf(file, depth))
        return fail("is not a report of depcheck (a file with a bad \"depth\")");
      if (depth == 0) {
        keys.insert(fileKey(kTheInput, ""));
        continue;
      }
      if (depth == 1) {
        namedBy = kTheInput;
      } else if (textOf(file, "namedBy", namedBy)) {
        namedBy = comparable(namedBy);
      } else {
        return fail("is not a report of depcheck (a file without \"namedBy\")");
      }
      keys.insert(fileKey(comparable(name), namedBy));
    }
    return true;
  }

  // An audit's report: for each root, its missing files, each with the
  // chain of models from the root (the last of them named the file).
  bool audit(const Json& top) {
    if (!version(top, false)) return false;
    std::string folder;
    if (!textOf(top, "folder", folder)) return fail("is not a report of depcheck (no \"folder\")");
    for (const Json& root : top["missing"]) {
      std::string model;
      const auto files = root.find("files");
      if (!root.is_object() || !textOf(root, "root", model) || files == root.end() ||
          !files->is_array()) {
        return fail("is not a report of depcheck (a root without \"root\" or \"files\")");
      }
      // By its path from the start directory, for a check of the root; by
      // its path below the folder, for an audit of it run from anywhere.
      const std::string input = platform::pathString(platform::joinPath(folder, model));
      const std::string key = inputKey(start, input);
      std::unordered_set<std::string>& keys = missing[key];
      identify(input, key);
      std::unordered_set<std::string>& rootKeys = missingByRoot[comparable(model)];
      const auto insert = [&](const std::string& fileKey) {
        keys.insert(fileKey);
        rootKeys.insert(fileKey);
      };
      for (const Json& file : *files) {
        std::string name;
        const auto chain = file.find("chain");
        if (!file.is_object() || !textOf(file, "name", name) || chain == file.end() ||
            !chain->is_array()) {
          return fail("is not a report of depcheck (a missing file without \"name\" or \"chain\")");
        }
        if (chain->empty()) {
          insert(fileKey(kTheInput, ""));
        } else if (chain->size() == 1) {
          insert(fileKey(comparable(name), kTheInput));
        } else {
          std::string namedBy;
          if (!lastOfChain(file, *chain, namedBy))
            return fail("is not a report of depcheck (a missing file with a bad \"chain\")");
          insert(fileKey(comparable(name), comparable(namedBy)));
        }
      }
    }
    return true;
  }

  bool document(const Json& top) {
    if (top.is_array()) {
      // A list is a report only when it holds reports: an empty one is not.
      if (top.empty()) return fail(kEmptyList);
      for (const Json& one : top) {
        if (!check(one, false)) return false;
      }
      return true;
    }
    if (!top.is_object()) return fail("is not a report of depcheck");
    if (top.contains("folder") && top.contains("missing") && top["missing"].is_array()) {
      return audit(top);
    }
    const auto checks = top.find("checks");
    if (checks == top.end()) return check(top, false);
    // An audit: its checks may carry their own version or share its own.
    const bool versioned = top.contains("depcheckReport");
    if (versioned && !version(top, false)) return false;
    if (!checks->is_array()) return fail("is not a report of depcheck (\"checks\" is not a list)");
    if (!versioned && checks->empty()) return fail(kEmptyList);
    for (const Json& one : *checks) {
      if (!check(one, versioned)) return false;
    }
    return true;
  }
};

}  // namespace

bool Baseline::read(const std::string& path, std::string& error) {
  std::string text;
  std::string why;
  if (!platform::readWholeFile(path, text, why)) {
    error = "cannot read the baseline '" + path + "': " + why;
    return false;
  }
  return parse(text, path, error);
}

bool Baseline::parse(const std::string& text, const std::string& path, std::string& error) {
  missing_.clear();
  inputsByIdentity_.clear();
  missingByRoot_.clear();
  const Json top = Json::parse(text, nullptr, false);
  if (top.is_discarded()) {
    error = "the baseline '" + path + "' is not a report of depcheck (not JSON)";
    return false;
  }
  from_ = platform::currentDirectory();
  Reader reader{path, from_, error, missing_, inputsByIdentity_, missingByRoot_};
  if (!reader.document(top)) {
    missing_.clear();
    inputsByIdentity_.clear();
    missingByRoot_.clear();
    return false;
  }
  return true;
}

void Baseline::mark(Check& check) const {
  auto found = missing_.find(inputKey(from_, check.input));
  platform::FileIdentity identity;
  if (found == missing_.end() && !inputsByIdentity_.empty() &&
      platform::identifyFile(check.input, identity)) {
    const auto same = inputsByIdentity_.find({identity.device, identity.file});
    if (same != inputsByIdentity_.end()) found = missing_.find(same->second);
  }
  markWith(check, found == missing_.end() ? nullptr : &found->second);
}

void Baseline::markRoot(Check& check, const std::string& root) const {
  if (missingByRoot_.empty()) return mark(check);
  const auto found = missingByRoot_.find(comparable(root));
  markWith(check, found == missingByRoot_.end() ? nullptr : &found->second);
}

void Baseline::markWith(Check& check, const Keys* keys) const {
  BaselineCounts& counts = check.baselineCounts;
  counts = BaselineCounts();
  counts.used = true;
  // The baseline's files that some file missing now matches (several
  // spellings of one name match one file).
  std::unordered_set<std::string> matched;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (!isMissing(entry)) continue;
    FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    std::string key;
    if (findings.namedBy < 0) {
      key = fileKey(kTheInput, "");
    } else {
      const std::string namedBy =
          findings.namedBy == 0 ? kTheInput : comparable(check.names.at(findings.namedBy)->name);
      key = fileKey(comparable(entry->name), namedBy);
    }
    const bool known = keys != nullptr && keys->count(key) > 0;
    if (known) matched.insert(key);
    findings.baseline = known ? BaselineState::kKnown : BaselineState::kNew;
    ++(known ? counts.known : counts.fresh);
  }
  if (keys == nullptr) return;
  counts.fixed = static_cast<int32_t>(keys->size() - matched.size());
  if (!keepFixed || counts.fixed == 0) return;
  for (const std::string& key : *keys) {
    if (matched.count(key) != 0) continue;
    const size_t cut = key.find('\0');
    FixedFile fixed{key.substr(0, cut), key.substr(cut + 1)};
    if (fixed.name == kTheInput) fixed.name.clear();
    if (fixed.namedBy == kTheInput) fixed.namedBy.clear();
    counts.fixedFiles.push_back(std::move(fixed));
  }
  std::sort(counts.fixedFiles.begin(), counts.fixedFiles.end(),
            [](const FixedFile& one, const FixedFile& other) {
              return std::tie(one.namedBy, one.name) < std::tie(other.namedBy, other.name);
            });
}

bool relativeTo(const std::string& folder, const std::string& path, std::string& relative) {
  const platform::PathText from = platform::joinPath("", folder);
  const platform::PathText to = platform::joinPath("", path);
  if (from.absolute != to.absolute || from.network != to.network ||
      !equalFolded(from.drive, to.drive)) {
    return false;
  }
  std::vector<std::string> fromParts(static_cast<size_t>(from.parents), "..");
  fromParts.insert(fromParts.end(), from.components.begin(), from.components.end());
  std::vector<std::string> toParts(static_cast<size_t>(to.parents), "..");
  toParts.insert(toParts.end(), to.components.begin(), to.components.end());
  size_t shared = 0;
  while (shared < fromParts.size() && shared + 1 < toParts.size() &&
         equalFolded(fromParts[shared], toParts[shared]))
    ++shared;
  relative.clear();
  for (size_t i = shared; i < fromParts.size(); ++i) {
    // Up out of a folder that is itself above the start: its name is unknown.
    if (fromParts[i] == "..") return false;
    relative += "../";
  }
  for (size_t i = shared; i < toParts.size(); ++i) {
    relative += toParts[i];
    if (i + 1 < toParts.size()) relative += '/';
  }
  return true;
}

}  // namespace depcheck

#include "depcheck/pack.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/ascii.h"
#include "base/sha256.h"
#include "depcheck/app.h"
#include "depcheck/json_report.h"
#include "depcheck/json_writer.h"
#include "depcheck/pack_archive.h"
#include "depcheck/report_format.h"
#include "platform/copy_file.h"
#include "platform/path_text.h"
#include "platform/report_file.h"
#include "platform/system_text.h"

namespace {

const char kManifest[] = "pack.json";

std::string quoted(const std::string& text) { return "'" + escapeName(text) + "'"; }

void printError(const std::string& message) {
  platform::writeStandardError("depcheck: " + message + "\n");
}

// Looks at the first two characters only, so "c:x" counts as well as "c:/x". It is a test of text
// and gives the same answer on each platform.
bool hasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// The folder above `path` (absolute, no trailing '/'); the root stays.
std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  // The root's own '/' must survive: it ends at 3 characters for "c:/" and at 1 for "/". So "c:/a"
  // gives "c:/" and not "c:", and "/a" gives "/" and not an empty string.
  const size_t rootEnd = hasDrive(path) ? 3 : 1;
  if (slash + 1 <= rootEnd) return path.substr(0, rootEnd);
  return path.substr(0, slash);
}

// A name that would point elsewhere wherever the pack goes: the file it
// names stays where it is.
bool isRelocatable(const std::string& name) {
  // A drive letter ("c:\\x.mip") names a place on a Windows machine,
  // wherever the model is packed: the system here may read it as a folder.
  // So does one further in (".\\c:\\windows\\x.mip"), which a folder "c:"
  // here would take in, and a pack would carry to the root of a drive.
  const platform::PathText path = platform::joinPath("", name);
  if (path.absolute || hasDrive(name)) return false;
  return std::none_of(path.components.begin(), path.components.end(),
                      [](const std::string& component) { return hasDrive(component); });
}

// The longest folder that holds both `root` and `file` (absolute).
std::string commonFolder(const std::string& root, const std::string& file) {
  // Characters can agree past the last shared folder, so the result is cut back to a '/' inside
  // the common part. With root "/m/ab/" and file "/m/ac/t.png" the first 4 characters agree, the
  // last '/' among them is at 2, and the result is "/m/".
  size_t same = 0;
  while (same < root.size() && same < file.size() && root[same] == file[same]) ++same;
  const size_t slash = root.rfind('/', same == 0 ? 0 : same - 1);
  return slash == std::string::npos ? "/" : root.substr(0, slash + 1);
}

}  // namespace

// These words go into the manifest's "status" and the dry run's lines, so a change here changes
// what readers of the manifest see.
const char* describePackStatus(PackStatus status) {
  switch (status) {
    case PackStatus::kCopied:
      return "copied";
    case PackStatus::kMissing:
      return "missing";
    case PackStatus::kOutsideRoot:
      return "outside the root";
    case PackStatus::kNotRelocatable:
      return "not relocatable";
  }
  // Reached only by a value outside the enum. With no default label, compilers can warn when a new
  // status lacks a case.
  return "";
}

// Completes `resolved` with the current directory. Only leading ".." parts are taken off; one
// further inside stays in the text. From "/a/b", "../c.mip" gives "/a/c.mip", and an empty
// `resolved` gives "/a/b/".
std::string absoluteFrom(const std::string& currentDirectory, const std::string& resolved) {
  if (hasDrive(resolved)) return resolved;
  if (!resolved.empty() && resolved[0] == '/') {
    // A path from the root of the current drive.
    const bool network = resolved.size() > 1 && resolved[1] == '/';
    // With the current directory on "d:", "/x" becomes "d:/x", while "//server/x" already names
    // its machine and stays as it is.
    return hasDrive(currentDirectory) && !network ? currentDirectory.substr(0, 2) + resolved
                                                  : resolved;
  }
  std::string base = currentDirectory;
  const size_t rootEnd = hasDrive(base) ? 3 : 1;
  // parentOf expects no trailing '/': with one left on, the first ".." would remove only that '/'
  // and not a folder.
  if (base.size() > rootEnd && base.back() == '/') base.pop_back();
  size_t at = 0;
  for (;;) {
    if (resolved.compare(at, 3, "../") == 0) {
      at += 3;
    } else if (resolved.size() - at == 2 && resolved.compare(at, 2, "..") == 0) {
      // A final ".." has no '/' after it, so "../.." takes one step in the branch above and one
      // here. The size test keeps a name that merely begins with two dots from counting as a step.
      at += 2;
    } else {
      break;
    }
    base = parentOf(base);
  }
  // Only a root ends in '/' here; without this test "/" would give "//name".
  if (base.empty() || base.back() != '/') base += '/';
  return base + resolved.substr(at);
}

// Roughly the reverse of absoluteFrom, used to suggest a root the user can type. It gives "." for
// the current directory itself, the remainder for a folder below it, ".." steps for one above it,
// and the absolute path for anything else. The current directory must not be empty, as its last
// character is read.
std::string relativeFrom(const std::string& currentDirectory, const std::string& path) {
  std::string folder = path;
  const size_t rootEnd = hasDrive(folder) ? 3 : 1;
  if (folder.size() > rootEnd && folder.back() == '/') folder.pop_back();
  if (folder == currentDirectory) return ".";
  if (folder.size() > currentDirectory.size() &&
      folder.compare(0, currentDirectory.size(), currentDirectory) == 0 &&
      (currentDirectory.back() == '/' || folder[currentDirectory.size()] == '/')) {
    return folder.substr(currentDirectory.size() + (currentDirectory.back() == '/' ? 0 : 1));
  }
  // The '/' at the end makes the comparison stop at whole folder names, so "/a/b" is not taken for
  // a parent of "/a/bc".
  const std::string prefix = folder.back() == '/' ? folder : folder + '/';
  if (currentDirectory.compare(0, prefix.size(), prefix) == 0) {
    const std::string below = currentDirectory.substr(prefix.size());
    // One step up for the last folder and one more for each '/' before it. From "/a/b/c" to "/a",
    // `below` is "b/c" and the result is "../..".
    std::string up = "..";
    for (char c : below) {
      if (c == '/') up += "/..";
    }
    return up;
  }
  return folder;
}

// A prefix alone is not enough: "/m/ab" begins with "/m/a" but is not in it. The path must end
// there, or a '/' must stand at the border. An empty folder holds nothing.
bool isWithinFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.size() < folder.size() ||
      path.compare(0, folder.size(), folder) != 0) {
    return false;
  }
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// Compares without regard to case, since on some file systems "Pack.json" and the manifest would
// be one file. "pack.json/x" counts too, because it needs a folder where the manifest goes, but
// "pack.json5" does not.
bool takesManifestPlace(std::string_view place) {
  const std::string_view name(kManifest);
  return place.size() >= name.size() && equalFolded(place.substr(0, name.size()), name) &&
         (place.size() == name.size() || place[name.size()] == '/');
}

// `currentDirectory` completes each relative path and is the base for suggested roots. The path
// functions above expect it to be absolute and not empty.
PackPlan::PackPlan(platform::FileSystem& files, const PackSettings& settings,
                   std::string currentDirectory)
    : files_(files), settings_(settings), currentDirectory_(std::move(currentDirectory)) {}

// Checks a root given in the settings once, before models are added. With no root set there is
// nothing to check yet, because add uses the folder of each model.
bool PackPlan::prepare(std::string& error) {
  std::string resolved;
  if (settings_.root.empty() || files_.resolveFolder(settings_.root, resolved)) return true;
  error = "the root " + quoted(settings_.root) + " is not a folder";
  return false;
}

bool PackPlan::add(Check& check, std::string& error) {
  const std::string modelFolder = platform::directoryPart(check.input);
  const std::string rootText = settings_.root.empty() ? modelFolder : settings_.root;
  std::string rootResolved;
  if (!files_.resolveFolder(rootText, rootResolved)) {
    error = "the root " + quoted(rootText.empty() ? "." : rootText) + " is not a folder";
    return false;
  }
  const std::string root = absoluteFrom(currentDirectory_, rootResolved);
  // A file is inside the root by where it really is, not by the text of its
  // path: a link inside cannot lead out.
  std::string realRoot = realPathOf(root.size() > 1 && root.back() == '/' && !hasDrive(root)
                                        ? root.substr(0, root.size() - 1)
                                        : root);
  if (realRoot.back() != '/') realRoot += '/';
  // How much of `absolute` is the root: its text, or, when the root or the
  // current directory was reached through a link (a --root of "$PWD" in a
  // linked folder), the first folder on its way that really is the root.
  // npos when it is not below the root. The files of a folder share it.
  std::unordered_map<std::string, size_t> rootPartByFolder;
  const auto rootPartOf = [&](const std::string& absolute) {
    if (absolute.compare(0, root.size(), root) == 0) return root.size();
    const auto [known, added] =
        rootPartByFolder.emplace(absolute.substr(0, absolute.rfind('/') + 1), std::string::npos);
    const std::string& folder = known->first;
    for (size_t slash = folder.find('/'); added && slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
      std::string real = realPathOf(folder.substr(0, slash + 1));
      if (real.back() != '/') real += '/';
      if (real == realRoot) {
        known->second = slash + 1;
        break;
      }
    }
    return known->second;
  };
  size_t rootPart = 0;  // of the file placed last
  const auto placeOf = [&](const std::string& absolute) {
    rootPart = rootPartOf(absolute);
    return rootPart == std::string::npos ? std::string() : absolute.substr(rootPart);
  };
  // One text for each model that names files, shared by them.
  std::unordered_map<int32_t, int32_t> namers;
  const auto namer = [&](int32_t slot) {
    const auto [known, added] = namers.emplace(slot, static_cast<int32_t>(namers_.size()));
    if (added) namers_.push_back(slot == 0 ? check.input : check.names.at(slot)->name);
    return known->second;
  };
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    // The pack takes the path over: a pack of a big tree holds one path a
    // file, not two.
    std::string resolved = std::move(findings.resolved);
    PackItem item;
    std::string place;  // the item's, once it is known whether it needs one
    item.name = slot == 0 ? check.input : entry->name;
    if (findings.namedBy >= 0) item.namedBy = namer(findings.namedBy);
    if (slot > 0 && !isRelocatable(entry->name)) {
      item.status = PackStatus::kNotRelocatable;
      item.source = entry->name;
    } else if (isMissing(entry)) {
      item.status = PackStatus::kMissing;
      const std::string written = platform::pathString(
          platform::joinPath(slot == 0 ? "" : modelFolder, slot == 0 ? check.input : entry->name));
      item.source = absoluteFrom(currentDirectory_, written);
      place = placeOf(item.source);
    } else {
      const std::string absolute = absoluteFrom(currentDirectory_, resolved);
      place = placeOf(absolute);
      // Where resolved paths are folded (Windows), the pack still keeps the
      // spelling on disk.
      const std::string spelled = platform::spelledOnDisk(absolute);
      const bool respelled = spelled.size() == absolute.size() && spelled != absolute;
      if (respelled && !place.empty()) place = spelled.substr(rootPart);
      const std::string real = realPathOf(absolute);
      if (place.empty() || !isWithinFolder(realRoot, real)) {
        item.status = PackStatus::kOutsideRoot;
        const std::string wider = commonFolder(realRoot, real);
        item.outside = std::make_unique<PackItem::Outside>(PackItem::Outside{
            rootText.empty() ? "." : rootText, relativeFrom(currentDirectory_, wider)});
        place.clear();
        item.source = absolute;
      } else {
        item.status = PackStatus::kCopied;
        if (real != absolute) item.real = std::make_unique<std::string>(real);
        item.source = std::move(resolved);
        if (respelled && item.source.compare(0, 2, "..") != 0) {
          item.source = spelled.substr(spelled.size() - item.source.size());
        }
      }
    }
    // A place that is how the source ends keeps no text of its own: a pack
    // of a big tree holds one path a file.
    if (!place.empty() && item.source.size() >= place.size() &&
        item.source.compare(item.source.size() - place.size(), place.size(), place) == 0) {
      item.placeInSource = static_cast<uint32_t>(place.size());
    } else if (!place.empty()) {
      item.place = std::make_unique<std::string>(std::move(place));
    }
    addItem(std::move(item));
  }
  return true;
}

// Resolves links in two steps, the folder and then the last name in it. The folder's result is
// kept in realFolders_, so many files in one folder cost one folder lookup. When a step fails the
// text given stands in for the real path.
std::string PackPlan::realPathOf(const std::string& absolute) {
  const size_t slash = absolute.rfind('/');
  if (slash == std::string::npos) return absolute;
  // The '/' of a root is kept, so "/x" looks up "/" and "c:/x" looks up "c:/"; other folders are
  // looked up without it.
  const std::string folder =
      absolute.substr(0, slash == 0 || (slash == 2 && hasDrive(absolute)) ? slash + 1 : slash);
  auto known = realFolders_.find(folder);
  if (known == realFolders_.end()) {
    std::string real;
    std::string error;
    if (!platform::realPath(folder, real, error)) real = folder;
    known = realFolders_.emplace(folder, std::move(real)).first;
  }
  // A path ending in '/' names the folder itself, so there is no last name to resolve.
  if (slash + 1 == absolute.size()) return known->second;
  std::string real;
  std::string error;
  return platform::realPathIn(known->second, absolute.substr(slash + 1), real, error) ? real
                                                                                      : absolute;
}

// `real` is stored only when it differs from the absolute path, so its absence means that the
// completed source is already the real one.
std::string PackPlan::realSource(const PackItem& item) const {
  return item.real ? *item.real : absoluteFrom(currentDirectory_, item.source);
}

namespace {

// Whether two names of files reach one file (the same file by another name
// or through a link, the same model given twice).
bool sameFile(const std::string& first, const std::string& second) {
  // Equal text settles it without asking the file system. If either file cannot be identified the
  // two count as different, and the caller then reports a collision and drops nothing.
  if (first == second) return true;
  platform::FileIdentity firstIdentity;
  platform::FileIdentity secondIdentity;
  return platform::identifyFile(first, firstIdentity) &&
         platform::identifyFile(second, secondIdentity) && firstIdentity == secondIdentity;
}

// Only narrows the search: addItem compares status and source themselves, so two items with one
// hash are not mixed up.
uint32_t hashOf(PackStatus status, const std::string& source) {
  return static_cast<uint32_t>(std::hash<std::string>()(source) * 31 + static_cast<size_t>(status));
}

}  // namespace

void PackPlan::addItem(PackItem item) {
  if (item.status != PackStatus::kCopied) {
    // Reached before, by another name or model?
    const uint32_t key = hashOf(item.status, item.source);
    const int32_t known = byKey_.find(key, [&](int32_t at) {
      const PackItem& other = items_[static_cast<size_t>(at)];
      return other.status == item.status && other.source == item.source;
    });
    // The first item stays, with its own name and namer, so a file missing under two names is
    // listed once.
    if (known >= 0) return;
    byKey_.insert(static_cast<int32_t>(items_.size()), key);
    items_.push_back(std::move(item));
    return;
  }
  // Folded, so that "Tex/A.png" and "tex/a.png" hash alike and are found as one place; on a file
  // system that ignores case they would overwrite each other.
  const std::string folded = foldedCopy(item.placeText());
  const auto place = static_cast<uint32_t>(std::hash<std::string>()(folded));
  // The first item that took the place, if any (a place taken twice is
  // indexed twice: that is rare, and named as a collision).
  const int32_t taken = byPlace_.find(place, [&](int32_t at) {
    return equalFolded(items_[static_cast<size_t>(at)].placeText(), item.placeText());
  });
  if (taken >= 0) {
    const PackItem& first = items_[static_cast<size_t>(taken)];
    // The same file for the same place, by another name or model: once.
    if (first.placeText() == item.placeText() && sameFile(first.source, item.source)) return;
    collisions_.push_back(
        quoted(first.source) + " and " + quoted(item.source) + " would both be packed as " +
        quoted(std::string(first.placeText())) +
        (first.placeText() == item.placeText() ? "" : " (names that differ only in case)"));
  }
  // The manifest's place, or one below a folder of its name (which would
  // stand where the manifest goes).
  if (takesManifestPlace(folded)) {
    // Equal length means that the place is the manifest's own name; a longer one has a '/' after
    // that name and lies below it.
    collisions_.push_back(
        quoted(item.name) + " would be packed as " + quoted(std::string(item.placeText())) +
        (folded.size() == std::strlen(kManifest) ? ", where the manifest goes"
                                                 : ", below a folder where the manifest goes"));
  }
  // The index is the position the next line fills, so the two lines must stay in this order. Items
  // with a collision are added as well; runPack refuses the whole plan because of them.
  byPlace_.insert(static_cast<int32_t>(items_.size()), place);
  items_.push_back(std::move(item));
}

namespace {

// The first folder or file name of `place` ('/' between them) that a
// Windows machine takes as a drive ("C:"), or empty.
std::string_view driveIn(std::string_view place) {
  size_t start = 0;
  while (start < place.size()) {
    size_t end = place.find('/', start);
    if (end == std::string_view::npos) end = place.size();
    const std::string_view name = place.substr(start, end - start);
    if (hasDrive(std::string(name.substr(0, 2)))) return name.substr(0, 2);
    start = end + 1;
  }
  return {};
}

}  // namespace

void PackPlan::checkPlaces() {
  const bool archive = isArchivePath(settings_.destination);
  // Each folded place with '/' as the least of bytes: a file then sorts
  // right before the places below a folder of its name, ahead of any other
  // name it begins ("x.mip", "x.mip/y.mip", "x.mip.bak").
  struct Place {
    std::string key;
    size_t item;
  };
  std::vector<Place> places;
  for (size_t i = 0; i < items_.size(); ++i) {
    const PackItem& item = items_[i];
    if (item.status != PackStatus::kCopied) continue;
    const std::string place(item.placeText());
    const std::string_view drive = driveIn(place);
    if (!drive.empty()) {
      collisions_.push_back(quoted(item.source) + " would be packed as " + quoted(place) +
                            ", a path with a drive letter (" + quoted(std::string(drive)) +
                            ") in it");
    }
    // Extractors read the names of a zip as UTF-8 (it says so of each), or
    // in a code page of their own when it does not.
    if (archive && !isValidUtf8(platform::systemTextInUtf8(place))) {
      collisions_.push_back(quoted(item.source) + " would be packed as " + quoted(place) +
                            ", which is not UTF-8, as names in a zip must be");
    }
    std::string key = foldedCopy(place);
    std::replace(key.begin(), key.end(), '/', '\0');
    places.push_back(Place{std::move(key), i});
  }
  std::sort(places.begin(), places.end(),
            [](const Place& a, const Place& b) { return a.key < b.key; });
  // A file where another file needs a folder: no disk holds both, and on
  // Windows not even when their cases differ.
  for (size_t i = 0, next = 1; next < places.size(); i = next++) {
    const std::string& file = places[i].key;
    while (next < places.size() && places[next].key == file) ++next;  // named as a collision
    if (next == places.size()) break;
    const std::string& below = places[next].key;
    if (below.size() <= file.size() || below.compare(0, file.size(), file) != 0 ||
        below[file.size()] != '\0') {
      continue;
    }
    const PackItem& first = items_[places[i].item];
    const PackItem& second = items_[places[next].item];
    const std::string_view folder = second.placeText().substr(0, file.size());
    collisions_.push_back(quoted(first.source) + " and " + quoted(second.source) +
                          " would be packed as " + quoted(std::string(first.placeText())) +
                          " and " + quoted(std::string(second.placeText())) +
                          ", a file where a folder goes" +
                          (folder == first.placeText() ? "" : " (names that differ only in case)"));
  }
}

// Returns indexes and leaves the items where they are, because the manifest and the dry run list
// them in the order they were added.
std::vector<size_t> PackPlan::copyOrder() const {
  std::vector<size_t> order;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].status == PackStatus::kCopied) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return items_[a].placeText() < items_[b].placeText(); });
  return order;
}

std::string packManifest(const PackPlan& plan) {
  std::string whole;
  writePackManifest(plan, [&](std::string& text) {
    whole += text;
    text.clear();
  });
  return whole;
}

// Hands the manifest over in pieces so that a big plan need not be held as one text. `flush` must
// empty the text it gets: the writer goes on appending to the same string, and what is left in it
// would be sent again.
void writePackManifest(const PackPlan& plan, const std::function<void(std::string& text)>& flush) {
  constexpr size_t kPiece = 256 * 1024;
  std::string text;
  JsonWriter json(text);
  json.beginObject();
  json.key("files");
  json.beginArray();
  for (const PackItem& item : plan.items()) {
    json.beginObject();
    // Names are bytes: one that is not UTF-8 keeps them in a "Hex" sibling,
    // as in the JSON report.
    if (item.placeText().empty()) {
      json.key("path");
      json.null();
    } else {
      putJsonText(json, "path", item.placeText());
    }
    putJsonText(json, "name", item.name);
    if (const std::string* namer = plan.namerOf(item)) {
      putJsonText(json, "namedBy", *namer);
    } else {
      json.key("namedBy");
      json.null();
    }
    json.key("status");
    json.string(describePackStatus(item.status));
    json.key("size");
    // `copied` is set only by a successful copy, so before copying, and for files that are not
    // packed, size and hash are null.
    item.copied ? json.number(static_cast<int64_t>(item.copied->size)) : json.null();
    json.key("sha256");
    if (item.copied) {
      json.hexString(
          std::string_view(reinterpret_cast<const char*>(item.copied->sha256.data()), 32));
    } else {
      json.null();
    }
    json.endObject();
    // Tested between items, so a piece can exceed the limit by as much as one entry.
    if (text.size() >= kPiece) flush(text);
  }
  json.endArray();
  json.endObject();
  text += '\n';
  flush(text);
}

// Something must stand before the extension: "a.ZIP" is an archive, while ".zip" alone is taken as
// a folder name.
bool isArchivePath(const std::string& destination) {
  return destination.size() > 4 && equalFolded(destination.substr(destination.size() - 4), ".zip");
}

bool canPackTo(const std::string& destination, std::string& error) {
  const platform::FolderTarget target = platform::folderTargetAt(destination);
  const char* why = nullptr;
  switch (target) {
    case platform::FolderTarget::kAbsent:
      break;
    case platform::FolderTarget::kEmptyFolder:
      if (isArchivePath(destination)) why = ": it exists already";
      break;
    case platform::FolderTarget::kLink:
      // Followed, it would lead the pack to wherever the link points.
      why = ": it is a symbolic link";
      break;
    case platform::FolderTarget::kParentNotFolder:
      why = ": a folder on its way is a file";
      break;
    case platform::FolderTarget::kNotEmpty:
    case platform::FolderTarget::kOther:
      why = isArchivePath(destination) ? ": it exists already"
                                       : ": it exists and is not an empty folder";
      break;
  }
  if (why != nullptr) {
    error = "cannot pack into " + quoted(destination) + why;
    return false;
  }
  return true;
}

namespace {

void printNotes(const PackPlan& plan, bool dryRun) {
  int missing = 0;
  for (const PackItem& item : plan.items()) {
    const std::string* namer = plan.namerOf(item);
    const std::string by = namer ? " (named by " + quoted(*namer) + ")" : "";
    switch (item.status) {
      case PackStatus::kOutsideRoot:
        printError("pack: " + quoted(item.name) + by + " is outside the root " +
                   quoted(item.outside->root) + " and is not packed; --root " +
                   quoted(item.outside->widerRoot) + " would take it in");
        break;
      case PackStatus::kNotRelocatable:
        printError("pack: " + quoted(item.name) + by +
                   (hasDrive(item.name) || platform::joinPath("", item.name).absolute
                        ? " is an absolute path"
                        : " holds a drive letter") +
                   ", which cannot be relocated, and is not packed");
        break;
      case PackStatus::kMissing:
        ++missing;
        break;
      case PackStatus::kCopied:
        break;
    }
  }
  if (missing > 0) {
    printError(
        "pack: " + std::to_string(missing) + (missing == 1 ? " file is" : " files are") +
        " missing" +
        (dryRun ? "" : std::string("; the manifest lists ") + (missing == 1 ? "it" : "them")));
  }
}

bool writeStandardOutput(const std::string& text) {
  platform::ReportFile output;
  output.useStandardOutput();
  std::string error;
  return output.write(text.data(), text.size(), error);
}

std::string dryRunText(const PackPlan& plan, const PackSettings& settings) {
  std::string text;
  for (const PackItem& item : plan.items()) {
    if (item.status == PackStatus::kCopied) {
      text += "copy " + quoted(item.source) + " to " +
              quoted(settings.destination + "/" + std::string(item.placeText())) + "\n";
    } else {
      text += std::string(describePackStatus(item.status)) + ": " + quoted(item.name) + "\n";
    }
  }
  return text;
}

// Copies one planned file; false with the message when it failed.
bool copyItem(platform::OutputTree& tree, const PackPlan& plan, PackItem& item,
              const PackSettings& settings, std::string& message) {
  Sha256 hash;
  platform::CopiedFile copied;
  std::string error;
  // The hash is fed while the file is copied, which spares a second read for the manifest.
  const platform::ByteSink sink = [&](const unsigned char* data, size_t size) {
    hash.update(data, size);
  };
  if (!tree.copy(plan.realSource(item), std::string(item.placeText()), sink, copied, error)) {
    message = "cannot copy " + quoted(item.source) + " to " +
              quoted(settings.destination + "/" + std::string(item.placeText())) + ": " + error +
              "; the pack stops there";
    return false;
  }
  // Set only after the copy succeeded. Each item's index occurs once in the copy order, so no two
  // threads write to the same item.
  item.copied = std::make_unique<PackItem::Copied>();
  item.copied->size = copied.size;
  hash.digest(item.copied->sha256.data());
  return true;
}

// Copies the files in order of their places, in batches, on several
// threads: small files cost system calls more than bytes, and those
// overlap. The first failure in that order is the one reported.
bool copyAll(platform::OutputTree& tree, PackPlan& plan, const PackSettings& settings,
             std::string& message) {
  const std::vector<size_t> order = plan.copyOrder();
  constexpr size_t kBatch = 16;
  // Each thread claims a range of 16 with one atomic step, so ranges do not overlap and need no
  // lock. tree.copy runs on several threads at once and has to allow that.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  size_t failedAt = order.size();
  const auto work = [&] {
    for (;;) {
      const size_t start = next.fetch_add(kBatch);
      if (start >= order.size()) return;
      const size_t end = std::min(order.size(), start + kBatch);
      for (size_t i = start; i < end && !failed; ++i) {
        std::string failure;
        if (copyItem(tree, plan, plan.items()[order[i]], settings, failure)) continue;
        // Guards `failedAt` and `message` together. Among the failures that occur, the one with
        // the lowest position keeps its message, whichever thread reports first.
        std::lock_guard<std::mutex> lock(mutex);
        if (i < failedAt) {
          failedAt = i;
          message = failure;
        }
        failed = true;
      }
      if (failed) return;
    }
  };
  const size_t wanted =
      std::min<size_t>(static_cast<size_t>(std::max(settings.jobs, 1)), order.size() / kBatch + 1);
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread works too; with one job no thread is created.
  for (size_t i = 1; i < wanted; ++i) threads.emplace_back(work);
  work();
  // The threads use this function's locals by reference, so they must all end before it returns.
  // After the joins `message` can be read without the lock.
  for (std::thread& thread : threads) thread.join();
  return !failed;
}

int packToFolder(PackPlan& plan, const PackSettings& settings) {
  platform::OutputTree tree;
  std::string error;
  if (!tree.open(settings.destination, error)) {
    printError("cannot pack into " + quoted(settings.destination) + ": " + error);
    return kExitFailure;
  }
  // A failed copy returns before the manifest is written, so files copied so far stay behind
  // without one.
  if (!copyAll(tree, plan, settings, error)) {
    printError(error);
    return kExitFailure;
  }
  // Passes each manifest piece straight to the output and clears it, as writePackManifest
  // requires.
  const auto produce = [&](const platform::ByteSink& sink) {
    writePackManifest(plan, [&](std::string& text) {
      sink(reinterpret_cast<const unsigned char*>(text.data()), text.size());
      text.clear();
    });
  };
  if (!tree.write(kManifest, produce, error)) {
    printError("cannot write the manifest " + quoted(settings.destination + "/" + kManifest) +
               ": " + error);
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace

int runPack(PackPlan& plan, const PackSettings& settings) {
  plan.checkPlaces();
  if (!plan.collisions().empty()) {
    for (const std::string& collision : plan.collisions()) printError("pack: " + collision);
    printError("pack: nothing was copied");
    return kExitFailure;
  }
  printNotes(plan, settings.dryRun);
  if (settings.dryRun) {
    return writeStandardOutput(dryRunText(plan, settings)) ? kExitSuccess : kExitFailure;
  }
  if (isArchivePath(settings.destination)) {
    std::string error;
    if (!packToArchive(plan, settings.destination, kManifest, error)) {
      printError("cannot pack into " + quoted(settings.destination) + ": " + error);
      return kExitFailure;
    }
    return kExitSuccess;
  }
  return packToFolder(plan, settings);
}

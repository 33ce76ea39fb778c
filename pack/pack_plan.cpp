#include "pack/pack_plan.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "base/ascii.h"
#include "pack/pack_paths.h"
#include "platform/copy_file.h"
#include "platform/memory.h"
#include "platform/path_text.h"
#include "platform/system_text.h"
#include "report/json_writer.h"
#include "report/messages.h"

namespace depcheck {

namespace {

// Names from which a check's plan is big: the memory the check gave back
// is worth returning before it is made.
constexpr int32_t kBigCheck = 16384;

// A name that would point elsewhere wherever the pack goes: the file it
// names stays where it is.
bool isRelocatable(std::string_view name) {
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
  size_t same = 0;
  while (same < root.size() && same < file.size() && root[same] == file[same]) ++same;
  const size_t slash = root.rfind('/', same == 0 ? 0 : same - 1);
  return slash == std::string::npos ? "/" : root.substr(0, slash + 1);
}

}  // namespace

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
  return "";
}

PackPlan::PackPlan(platform::FileSystem& files, const PackSettings& settings,
                   std::string currentDirectory)
    : files_(files), settings_(settings), currentDirectory_(std::move(currentDirectory)) {}

bool PackPlan::prepare(std::string& error) {
  std::string resolved;
  if (settings_.root.empty() || files_.resolveFolder(settings_.root, resolved)) return true;
  error = "the root " + quoted(settings_.root) + " is not a folder";
  return false;
}

bool PackPlan::findRoot(const std::string& modelFolder, Root& root, std::string& error) {
  root.text = settings_.root.empty() ? modelFolder : settings_.root;
  std::string resolved;
  if (!files_.resolveFolder(root.text, resolved)) {
    error = "the root " + quoted(root.text.empty() ? "." : root.text) + " is not a folder";
    return false;
  }
  root.absolute = absoluteFrom(currentDirectory_, resolved);
  // A file is inside the root by where it really is, not by the text of its
  // path: a link inside cannot lead out.
  const std::string& absolute = root.absolute;
  root.real = realPathOf(absolute.size() > 1 && absolute.back() == '/' && !hasDrive(absolute)
                             ? absolute.substr(0, absolute.size() - 1)
                             : absolute);
  if (root.real.back() != '/') root.real += '/';
  return true;
}

size_t PackPlan::rootPartOf(Root& root, const std::string& absolute) {
  if (absolute.compare(0, root.absolute.size(), root.absolute) == 0) return root.absolute.size();
  const auto [known, added] =
      root.partByFolder.emplace(absolute.substr(0, absolute.rfind('/') + 1), std::string::npos);
  const std::string& folder = known->first;
  for (size_t slash = folder.find('/'); added && slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    std::string real = realPathOf(folder.substr(0, slash + 1));
    if (real.back() != '/') real += '/';
    if (real == root.real) {
      known->second = slash + 1;
      break;
    }
  }
  return known->second;
}

bool PackPlan::planFound(PackItem& item, std::string& source, Root& root, std::string_view resolved,
                         std::string& place) {
  const std::string absolute = absoluteFrom(currentDirectory_, std::string(resolved));
  const size_t rootPart = rootPartOf(root, absolute);
  place = rootPart == std::string::npos ? std::string() : absolute.substr(rootPart);
  // Where resolved paths are folded (Windows), the pack still keeps the
  // spelling on disk.
  const std::string spelled = platform::spelledOnDisk(absolute);
  const bool respelled = spelled.size() == absolute.size() && spelled != absolute;
  if (respelled && !place.empty()) place = spelled.substr(rootPart);
  const std::string real = realPathOf(absolute);
  if (place.empty() || !isWithinFolder(root.real, real)) {
    item.status = PackStatus::kOutsideRoot;
    const std::string wider = commonFolder(root.real, real);
    PackItem::Elsewhere& outside = item.madeElsewhere();
    outside.root = root.text.empty() ? "." : root.text;
    outside.widerRoot = relativeFrom(currentDirectory_, wider);
    place.clear();
    source = absolute;
    return false;
  }
  item.status = PackStatus::kCopied;
  if (real != absolute) item.madeElsewhere().real = real;
  if (respelled && resolved.compare(0, 2, "..") != 0) {
    source = spelled.substr(spelled.size() - resolved.size());
    return false;
  }
  // Most sources are the paths the check found: the plan keeps those texts.
  item.source = resolved;
  return true;
}

bool PackPlan::add(Check& check, std::string& error) {
  const std::string modelFolder = platform::directoryPart(check.input);
  Root root;
  if (!findRoot(modelFolder, root, error)) return false;
  // What the check's threads gave back, and the report left: a big plan
  // is made now, and the copies begin after it.
  if (check.names.count() >= kBigCheck) platform::returnFreeMemory();
  // At most one item a name: the index grows once, if at all.
  byPlace_.reserve(items_.size() + static_cast<size_t>(check.names.count()));
  // One text for each model that names files, shared by them: by slot, its
  // place in `namers_`, once known.
  std::vector<int32_t> namers;
  const auto namer = [&](int32_t slot) {
    const auto at = static_cast<size_t>(slot);
    if (at >= namers.size()) namers.resize(at + 1, -1);
    if (namers[at] < 0) {
      namers[at] = static_cast<int32_t>(namers_.size());
      namers_.push_back(texts_.keep(slot == 0 ? check.input : check.names.at(slot)->name));
    }
    return namers[at];
  };
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    // The pack takes the path over: a pack of a big tree holds one path a
    // file, not two.
    const std::string_view resolved = static_cast<size_t>(slot) < check.resolved.size()
                                          ? check.resolved[static_cast<size_t>(slot)]
                                          : std::string_view();
    PackItem item;
    std::string source;  // unless it is `resolved`
    bool sourceIsResolved = false;
    std::string place;  // the item's, once it is known whether it needs one
    item.setName(slot == 0 ? std::string_view(check.input) : std::string_view(entry->name));
    if (findings.namedBy >= 0) item.namedBy = namer(findings.namedBy);
    if (slot > 0 && !isRelocatable(entry->name)) {
      item.status = PackStatus::kNotRelocatable;
      source = entry->name;
    } else if (isMissing(entry)) {
      item.status = PackStatus::kMissing;
      const std::string written = platform::pathString(
          platform::joinPath(slot == 0 ? "" : modelFolder, slot == 0 ? check.input : entry->name));
      source = absoluteFrom(currentDirectory_, written);
      const size_t rootPart = rootPartOf(root, source);
      if (rootPart != std::string::npos) place = source.substr(rootPart);
    } else {
      sourceIsResolved = planFound(item, source, root, resolved, place);
    }
    if (!sourceIsResolved) item.source = source;
    // A place that is how the source ends keeps no text of its own: a pack
    // of a big tree holds one path a file.
    if (!place.empty() && item.source.size() >= place.size() &&
        item.source.compare(item.source.size() - place.size(), place.size(), place) == 0) {
      item.placeInSource = static_cast<uint32_t>(place.size());
    } else if (!place.empty()) {
      item.madeElsewhere().place = std::move(place);
    }
    addItem(std::move(item), !sourceIsResolved);
  }
  // The pack took every path: their texts are the plan's now, and the slots
  // that held them go, long before the check does.
  texts_.adopt(std::move(check.resolvedTexts));
  check.resolved.clear();
  return true;
}

std::string PackPlan::realPathOf(const std::string& absolute) {
  const size_t slash = absolute.rfind('/');
  if (slash == std::string::npos) return absolute;
  const std::string folder =
      absolute.substr(0, slash == 0 || (slash == 2 && hasDrive(absolute)) ? slash + 1 : slash);
  auto known = realFolders_.find(folder);
  if (known == realFolders_.end()) {
    std::string real;
    std::string error;
    if (!platform::realPath(folder, real, error)) real = folder;
    known = realFolders_.emplace(folder, std::move(real)).first;
  }
  if (slash + 1 == absolute.size()) return known->second;
  std::string real;
  std::string error;
  return platform::realPathIn(known->second, absolute.substr(slash + 1), real, error) ? real
                                                                                      : absolute;
}

std::string PackPlan::realSource(const PackItem& item) const {
  return item.elsewhere && !item.elsewhere->real.empty()
             ? item.elsewhere->real
             : absoluteFrom(currentDirectory_, std::string(item.source));
}

namespace {

// Whether two names of files reach one file (the same file by another name
// or through a link, the same model given twice).
bool sameFile(std::string_view first, std::string_view second) {
  if (first == second) return true;
  platform::FileIdentity firstIdentity;
  platform::FileIdentity secondIdentity;
  return platform::identifyFile(std::string(first), firstIdentity) &&
         platform::identifyFile(std::string(second), secondIdentity) &&
         firstIdentity == secondIdentity;
}

uint32_t hashOf(PackStatus status, std::string_view source) {
  return static_cast<uint32_t>(std::hash<std::string_view>()(source) * 31 +
                               static_cast<size_t>(status));
}

}  // namespace

void PackPlan::addItem(PackItem item, bool keepSource) {
  if (item.status != PackStatus::kCopied) {
    // Reached before, by another name or model?
    const uint32_t key = hashOf(item.status, item.source);
    const int32_t known = byKey_.find(key, [&](int32_t at) {
      const PackItem& other = items_[static_cast<size_t>(at)];
      return other.status == item.status && other.source == item.source;
    });
    if (known >= 0) return;
    byKey_.insert(static_cast<int32_t>(items_.size()), key);
    item.setName(texts_.keep(item.name()));
    if (keepSource) item.source = texts_.keep(item.source);
    items_.push_back(std::move(item));
    return;
  }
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
    collisions_.push_back(quoted(item.name()) + " would be packed as " +
                          quoted(std::string(item.placeText())) +
                          (folded.size() == std::strlen(kPackManifestName)
                               ? ", where the manifest goes"
                               : ", below a folder where the manifest goes"));
  }
  byPlace_.insert(static_cast<int32_t>(items_.size()), place);
  item.setName(texts_.keep(item.name()));
  if (keepSource) item.source = texts_.keep(item.source);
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

// A byte of a place as its key has it: folded, with '/' as the least of
// bytes.
unsigned char keyByte(char c) { return c == '/' ? 0 : foldedByte(c); }

// Below, equal to or above zero as the key of `a` sorts before, with or
// after that of `b` (byte by byte, unsigned, a prefix first).
int compareKeys(std::string_view a, std::string_view b) { return compareMapped(a, b, keyByte); }

}  // namespace

void PackPlan::checkPlaces() {
  const bool archive = isArchivePath(settings_.destination);
  // The copied items by the key of their place, each folded with '/' as the
  // least of bytes (made as they compare, not kept): a file then sorts
  // right before the places below a folder of its name, ahead of any other
  // name it begins ("x.mip", "x.mip/y.mip", "x.mip.bak").
  std::vector<size_t> places;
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
    places.push_back(i);
  }
  std::sort(places.begin(), places.end(), [&](size_t a, size_t b) {
    return compareKeys(items_[a].placeText(), items_[b].placeText()) < 0;
  });
  // A file where another file needs a folder: no disk holds both, and on
  // Windows not even when their cases differ.
  for (size_t i = 0, next = 1; next < places.size(); i = next++) {
    const std::string_view file = items_[places[i]].placeText();
    while (next < places.size() && compareKeys(items_[places[next]].placeText(), file) == 0) {
      ++next;  // named as a collision
    }
    if (next == places.size()) break;
    const std::string_view below = items_[places[next]].placeText();
    if (below.size() <= file.size() || compareKeys(below.substr(0, file.size()), file) != 0 ||
        keyByte(below[file.size()]) != 0) {
      continue;
    }
    const PackItem& first = items_[places[i]];
    const PackItem& second = items_[places[next]];
    const std::string_view folder = second.placeText().substr(0, file.size());
    collisions_.push_back(quoted(first.source) + " and " + quoted(second.source) +
                          " would be packed as " + quoted(std::string(first.placeText())) +
                          " and " + quoted(std::string(second.placeText())) +
                          ", a file where a folder goes" +
                          (folder == first.placeText() ? "" : " (names that differ only in case)"));
  }
  // The plan is whole: what found its items again goes before the copies,
  // and so do the checks, whose memory the copies may use now.
  byKey_ = HashIndex();
  byPlace_ = HashIndex();
  realFolders_.clear();
  platform::returnFreeMemory();
}

void PackPlan::prepareCopies() {
  copies_.clear();
  copies_.resize(items_.size());
}

std::vector<size_t> PackPlan::copyOrder() const {
  std::vector<size_t> order;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].status == PackStatus::kCopied) order.push_back(i);
  }
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return items_[a].placeText() < items_[b].placeText(); });
  return order;
}

}  // namespace depcheck

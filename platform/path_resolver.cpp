/*
 * Turns a path written in any letter case, with either slash, into its spelling on disk. The path
 * is split at its last separator; the directory part is resolved once per spelling by walking its
 * components, and the name is then looked up in that directory's listing. Listings are read on
 * first need and kept, so changes on disk go unseen until noteCreated or forget. Directory records
 * point into the listings, so the two are dropped together.
 */
#include "platform/path_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace platform {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The views point into `path`, which must outlive them. The loop runs one step past the end to
// flush the last component; empty ones are skipped, so "a//b/" gives "a" and "b".
std::vector<std::string_view> splitComponents(std::string_view path) {
  std::vector<std::string_view> components;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) components.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

void appendComponent(std::string& path, std::string_view component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

// Takes '..' textually: it removes the component before it, as on Windows.
void appendParent(std::string& path) {
  // "a/b" becomes "a", "/a" becomes the root, and "a" becomes the empty path. An empty path or one
  // ending in ".." has nothing to remove and grows instead: ".." becomes "../..".
  const size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  if (path == "/") return;
  if (path.empty() || last == "..") {
    appendComponent(path, "..");
  } else if (slash == std::string::npos) {
    path.clear();
  } else {
    path.erase(slash == 0 ? 1 : slash);
  }
}

}  // namespace

namespace {

// Directory descriptors kept for opening files relative to them; beyond
// this many, files in further directories are opened by their whole path.
constexpr int kMaxDirectoriesOpen = 200;

}  // namespace

PathResolver::~PathResolver() { forget(); }

PathResolver::Listing& PathResolver::listing(const std::string& directory) {
  auto found = listings_.find(directory);
  if (found != listings_.end()) return found->second;
  // The entry is made before the directory is opened, so a failure is remembered too, as a listing
  // that is not readable. References into an unordered_map survive later insertions, which
  // Directory::listing relies on.
  Listing& listing = listings_[directory];
  ++listingsRead_;
  const int fd =
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return listing;
  // closedir closes the descriptor the stream was given, so the stream gets a duplicate and `fd`
  // can stay open for the listing.
  DIR* dir = fdopendir(dup(fd));
  if (dir == nullptr) {
    close(fd);
    return listing;
  }
  listing.readable = true;
  while (const dirent* item = readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    Type type = Type::kOther;
    if (item->d_type == DT_REG) type = Type::kFile;
    if (item->d_type == DT_DIR) type = Type::kDirectory;
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) type = Type::kUnknown;
    listing.byName.insert(static_cast<int32_t>(listing.entries.size()), foldedHash(name));
    listing.entries.push_back(Entry{std::string(name), type});
  }
  closedir(dir);
  if (directoriesOpen_ < kMaxDirectoriesOpen) {
    listing.fd = fd;
    ++directoriesOpen_;
  } else {
    close(fd);
  }
  return listing;
}

// Follows links, as stat does, and stores the answer in the entry, so that an entry is looked at
// only once. A dangling link becomes kOther and matches neither kind.
bool PathResolver::hasKind(const std::string& directory, Entry& entry, Kind kind) {
  if (entry.type == Type::kUnknown) {
    std::string path = directory;
    appendComponent(path, entry.name);
    struct stat info;
    entry.type = Type::kOther;
    if (stat(path.c_str(), &info) == 0) {
      if (S_ISREG(info.st_mode)) entry.type = Type::kFile;
      if (S_ISDIR(info.st_mode)) entry.type = Type::kDirectory;
    }
  }
  return entry.type == (kind == Kind::kFile ? Type::kFile : Type::kDirectory);
}

const PathResolver::Entry* PathResolver::findComponent(const std::string& directory,
                                                       Listing& entries, std::string_view component,
                                                       Kind kind) {
  if (!entries.readable) {
    // A directory we may enter but not list: only the exact name can work.
    unlisted_ = Entry{std::string(component), Type::kUnknown};
    return &unlisted_;
  }
  // Folded equality is tested before hasKind, so stat runs only for entries whose name fits. The
  // result is kept in `best` because the search has to go on past a folded match, in case the
  // exact spelling follows.
  Entry* best = nullptr;
  entries.byName.find(foldedHash(component), [&](int32_t i) {
    Entry& entry = entries.entries[static_cast<size_t>(i)];
    if (!equalFolded(entry.name, component) || !hasKind(directory, entry, kind)) return false;
    // The exact spelling wins. Otherwise, as several spellings can match on
    // a case-sensitive disk, the smallest, so that the choice does not
    // depend on the listing order.
    if (entry.name == component || best == nullptr || entry.name < best->name) best = &entry;
    return entry.name == component;
  });
  return best;
}

// Resolves every component of `path` into `current`, which starts as the
// current directory ("") or the root.
bool PathResolver::walk(std::string_view path, Kind kind, std::string& current, bool& caseFolded) {
  current = !path.empty() && isSeparator(path[0]) ? "/" : "";
  const std::vector<std::string_view> components = splitComponents(path);
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    // All but the last component must be directories. The choice at each level is final: if two
    // directories differ only in case, the other is not tried when the rest of the path is missing
    // from the first.
    const Kind wanted = i + 1 == components.size() ? kind : Kind::kDirectory;
    if (component == "." || component == "..") {
      if (wanted == Kind::kFile) return false;
      if (component == "..") appendParent(current);
      continue;
    }
    const Entry* found = findComponent(current, listing(current), component, wanted);
    if (found == nullptr) return false;
    caseFolded = caseFolded || found->name != component;
    appendComponent(current, found->name);
  }
  return !(components.empty() && kind == Kind::kFile);
}

// Keyed by the text as written, so "Textures/" and "textures\" get two records that share one
// listing. Failures are kept too. The reference is into a vector and holds only until the next
// call.
const PathResolver::Directory& PathResolver::directoryOf(std::string_view written) {
  const uint32_t hash = foldedHash(written);
  const int32_t known = directoriesByWritten_.find(
      hash, [&](int32_t i) { return directories_[static_cast<size_t>(i)].written == written; });
  if (known >= 0) return directories_[static_cast<size_t>(known)];
  Directory directory;
  directory.written = written;
  directory.found = walk(written, Kind::kDirectory, directory.path, directory.caseFolded);
  if (directory.found) directory.listing = &listing(directory.path);
  directoriesByWritten_.insert(static_cast<int32_t>(directories_.size()), hash);
  directories_.push_back(std::move(directory));
  return directories_.back();
}

bool PathResolver::resolve(std::string_view path, Kind kind, std::string& resolved,
                           Details* details) {
  if (path.empty()) return false;
  // Windows refuses a file name with a separator at its end.
  if (kind == Kind::kFile && isSeparator(path.back())) return false;
  // The separator stays with the directory part below, so that "/a" is looked up in "/" and not in
  // the current directory.
  const size_t separator = path.find_last_of("/\\");
  const std::string_view name =
      separator == std::string_view::npos ? path : path.substr(separator + 1);
  Details found;
  if (name.empty() || name == "." || name == "..") {
    if (kind == Kind::kFile || !walk(path, kind, resolved, found.caseFolded)) return false;
  } else {
    // The usual case: a name in a directory already resolved for an earlier
    // name, which costs two lookups.
    const Directory& directory = directoryOf(
        separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1));
    if (!directory.found) return false;
    const Entry* entry = findComponent(directory.path, *directory.listing, name, kind);
    if (entry == nullptr) return false;
    found.caseFolded = directory.caseFolded || entry->name != name;
    found.listedAsFile = entry->type == Type::kFile;
    found.directoryFd = directory.listing->fd;
    found.leaf = entry->name.c_str();
    std::string onDisk = directory.path;
    appendComponent(onDisk, entry->name);
    resolved = std::move(onDisk);
  }
  // "Sub/.." walks to the empty path, which stands for the current directory in here but could not
  // be opened as a name.
  if (resolved.empty()) resolved = ".";
  if (details != nullptr) *details = found;
  return true;
}

bool PathResolver::resolveForCreation(std::string_view path, std::string& resolved) {
  const size_t separator = path.find_last_of("/\\");
  const std::string_view name =
      separator == std::string_view::npos ? path : path.substr(separator + 1);
  if (name.empty() || name == "." || name == "..") return false;
  const Directory& directory = directoryOf(
      separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1));
  if (!directory.found) return false;
  const Entry* found = findComponent(directory.path, *directory.listing, name, Kind::kFile);
  resolved = directory.path;
  appendComponent(resolved, found == nullptr ? name : std::string_view(found->name));
  return true;
}

// Splits off the directory the way the keys of listings_ are spelled: "/a" belongs to "/", "a" to
// "". If it was not listed yet nothing is recorded, as a later listing will show the file. Adding
// an entry can move the others, so a Details::leaf from an earlier lookup must not be used
// afterwards.
void PathResolver::noteCreated(const std::string& resolved) {
  const size_t slash = resolved.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "" : resolved.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  auto found = listings_.find(directory);
  if (found == listings_.end() || !found->second.readable) return;
  Listing& entries = found->second;
  const uint32_t hash = foldedHash(name);
  const int32_t known = entries.byName.find(
      hash, [&](int32_t i) { return entries.entries[static_cast<size_t>(i)].name == name; });
  if (known >= 0) return;
  entries.byName.insert(static_cast<int32_t>(entries.entries.size()), hash);
  entries.entries.push_back(Entry{name, Type::kFile});
}

// Descriptors are closed before the map that holds them is cleared. Details handed out earlier
// become stale; listingsRead_ keeps counting.
void PathResolver::forget() {
  for (auto& [path, listing] : listings_) {
    if (listing.fd >= 0) close(listing.fd);
  }
  directoriesOpen_ = 0;
  listings_.clear();
  directories_.clear();
  directoriesByWritten_ = HashIndex();
}

}  // namespace platform

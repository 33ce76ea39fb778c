#include "platform/path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <utility>
#include <vector>

namespace platform {
namespace {

// Windows compares names under ASCII case folding only.
std::string foldedCopy(std::string_view text) {
  std::string copy(text);
  for (char& c : copy) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return copy;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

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

PathResolver::Listing& PathResolver::listing(const std::string& directory) {
  auto found = listings_.find(directory);
  if (found != listings_.end()) return found->second;
  Listing& listing = listings_[directory];
  ++listingsRead_;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return listing;
  listing.readable = true;
  while (const dirent* item = readdir(dir)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == "..") continue;
    Type type = Type::kOther;
    if (item->d_type == DT_REG) type = Type::kFile;
    if (item->d_type == DT_DIR) type = Type::kDirectory;
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) type = Type::kUnknown;
    listing.byFoldedName.emplace(foldedCopy(name), Entry{std::string(name), type});
  }
  closedir(dir);
  return listing;
}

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

bool PathResolver::findComponent(const std::string& directory, std::string_view component,
                                 Kind kind, std::string& found) {
  Listing& entries = listing(directory);
  if (!entries.readable) {
    // A directory we may enter but not list: only the exact name can work.
    found = component;
    return true;
  }
  auto [first, last] = entries.byFoldedName.equal_range(foldedCopy(component));
  const Entry* best = nullptr;
  for (auto it = first; it != last; ++it) {
    Entry& entry = it->second;
    if (!hasKind(directory, entry, kind)) continue;
    if (entry.name == component) {
      best = &entry;
      break;
    }
    // Several spellings can match on a case-sensitive disk; take the
    // smallest so that the choice does not depend on the listing order.
    if (best == nullptr || entry.name < best->name) best = &entry;
  }
  if (best == nullptr) return false;
  found = best->name;
  return true;
}

bool PathResolver::resolve(std::string_view path, Kind kind, std::string& resolved,
                           bool* caseFolded) {
  if (path.empty()) return false;
  // Windows refuses a file name with a separator at its end.
  if (kind == Kind::kFile && isSeparator(path.back())) return false;
  std::string current = isSeparator(path[0]) ? "/" : "";
  const std::vector<std::string_view> components = splitComponents(path);
  bool folded = false;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    const Kind wanted = i + 1 == components.size() ? kind : Kind::kDirectory;
    if (component == "." || component == "..") {
      if (wanted == Kind::kFile) return false;
      if (component == "..") appendParent(current);
      continue;
    }
    std::string found;
    if (!findComponent(current, component, wanted, found)) return false;
    folded = folded || found != component;
    appendComponent(current, found);
  }
  if (components.empty() && kind == Kind::kFile) return false;
  resolved = current.empty() ? "." : std::move(current);
  if (caseFolded != nullptr) *caseFolded = folded;
  return true;
}

bool PathResolver::resolveForCreation(std::string_view path, std::string& resolved) {
  size_t separator = path.find_last_of("/\\");
  const std::string_view name =
      separator == std::string_view::npos ? path : path.substr(separator + 1);
  if (name.empty() || name == "." || name == "..") return false;
  std::string directory;
  if (separator != std::string_view::npos) {
    if (!resolve(path.substr(0, separator == 0 ? 1 : separator), Kind::kDirectory, directory)) {
      return false;
    }
  }
  std::string found;
  if (!findComponent(directory == "." ? "" : directory, name, Kind::kFile, found)) {
    found = name;
  }
  resolved = directory == "." ? "" : directory;
  appendComponent(resolved, found);
  return true;
}

void PathResolver::noteCreated(const std::string& resolved) {
  const size_t slash = resolved.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "" : resolved.substr(0, slash == 0 ? 1 : slash);
  const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  auto found = listings_.find(directory);
  if (found == listings_.end() || !found->second.readable) return;
  auto& byName = found->second.byFoldedName;
  auto [first, last] = byName.equal_range(foldedCopy(name));
  for (auto it = first; it != last; ++it) {
    if (it->second.name == name) return;
  }
  byName.emplace(foldedCopy(name), Entry{name, Type::kFile});
}

void PathResolver::forget() { listings_.clear(); }

}  // namespace platform

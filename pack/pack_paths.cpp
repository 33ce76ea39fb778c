/*
 * Works on paths as text, with '/' between names, and never asks the disk, so links are not
 * followed here. One pair of functions turns a path absolute against the current directory and
 * back to a short form; the rest test prefixes and endings that decide where a packed file may go.
 */
#include "pack/pack_paths.h"

#include "base/ascii.h"

namespace depcheck {

namespace {

// The folder above `path` (absolute, no trailing '/'); the root stays.
std::string parentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  const size_t rootEnd = hasDrive(path) ? 3 : 1;
  // The root keeps its '/': "/x" gives "/" and "c:/x" gives "c:/", not "c:".
  if (slash + 1 <= rootEnd) return path.substr(0, rootEnd);
  return path.substr(0, slash);
}

}  // namespace

bool hasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

std::string absoluteFrom(const std::string& currentDirectory, const std::string& resolved) {
  if (hasDrive(resolved)) return resolved;
  if (!resolved.empty() && resolved[0] == '/') {
    // A path from the root of the current drive.
    const bool network = resolved.size() > 1 && resolved[1] == '/';
    // From "c:/work", "/x" becomes "c:/x", while "//host/x" names a network place and takes no
    // drive.
    return hasDrive(currentDirectory) && !network ? currentDirectory.substr(0, 2) + resolved
                                                  : resolved;
  }
  std::string base = currentDirectory;
  const size_t rootEnd = hasDrive(base) ? 3 : 1;
  if (base.size() > rootEnd && base.back() == '/') base.pop_back();
  size_t at = 0;
  // Each leading ".." takes one folder off the base: from "/a/b", "../../x" leaves "/" and gives
  // "/x". More of them stay at the root.
  for (;;) {
    if (resolved.compare(at, 3, "../") == 0) {
      at += 3;
    } else if (resolved.size() - at == 2 && resolved.compare(at, 2, "..") == 0) {
      at += 2;
    } else {
      break;
    }
    base = parentOf(base);
  }
  // With nothing left to append, the result ends in '/': ".." from "/a/b" gives "/a/".
  if (base.empty() || base.back() != '/') base += '/';
  return base + resolved.substr(at);
}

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
  const std::string prefix = folder.back() == '/' ? folder : folder + '/';
  if (currentDirectory.compare(0, prefix.size(), prefix) == 0) {
    // From "/a/b/c" to "/a", "b/c" is left: its one '/' adds a step to the first, giving "../..".
    const std::string below = currentDirectory.substr(prefix.size());
    std::string up = "..";
    for (char c : below) {
      if (c == '/') up += "/..";
    }
    return up;
  }
  return folder;
}

bool isWithinFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.size() < folder.size() ||
      path.compare(0, folder.size(), folder) != 0) {
    return false;
  }
  // The match must end at a whole name: "/a/bc" is not within "/a/b".
  return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

bool takesManifestPlace(std::string_view place) {
  const std::string_view name(kPackManifestName);
  return place.size() >= name.size() && equalFolded(place.substr(0, name.size()), name) &&
         (place.size() == name.size() || place[name.size()] == '/');
}

bool isArchivePath(const std::string& destination) {
  // A bare ".zip" has no name before the ending and counts as a folder.
  return destination.size() > 4 && equalFolded(destination.substr(destination.size() - 4), ".zip");
}

}  // namespace depcheck

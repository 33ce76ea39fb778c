#include "platform/path_text.h"

#include <algorithm>

namespace depcheck {

namespace platform {
namespace {

// Drive letters mean something on Windows only; elsewhere "C:" is a name.
bool hasDrive(std::string_view path) {
#ifdef _WIN32
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
#else
  (void)path;
  return false;
#endif
}

// Needs path.absolute set beforehand: it decides whether a '..' with nothing left to remove is
// counted or dropped. A second call continues the first, so a '..' in the name can remove a
// component of the base.
void appendComponents(PathText& path, std::string_view text) {
  size_t start = 0;
  // Goes one step past the end, so that the last component is taken without a separator after it.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !isSeparator(text[i])) continue;
    const std::string_view component = text.substr(start, i - start);
    start = i + 1;
    if (component.empty() || component == ".") continue;
    if (component != "..") {
      path.components.emplace_back(component);
    } else if (!path.components.empty()) {
      path.components.pop_back();
    } else if (!path.absolute) {
      ++path.parents;
    }
  }
}

}  // namespace

bool isSeparator(char c) { return c == '/' || c == '\\'; }

PathText joinPath(std::string_view base, std::string_view name) {
  PathText path;
  // Room for every component at once: each check joins a path for every
  // name it looks up.
  const auto separators = [](std::string_view text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), isSeparator));
  };
  // A text with n separators has at most n + 1 components, hence the 2 for two texts.
  path.components.reserve(separators(base) + separators(name) + 2);
  std::string_view rest = name;
  if (hasDrive(name)) {
    path.drive = std::string(name.substr(0, 2));
    rest = name.substr(2);
    path.absolute = !rest.empty() && isSeparator(rest[0]);
  } else if (!name.empty() && isSeparator(name[0])) {
    path.absolute = true;
    // The doubled separator survives only in this flag, as appendComponents skips empty
    // components.
    path.network = name.size() > 1 && isSeparator(name[1]);
  } else {
    // Relative: it continues the base.
    if (hasDrive(base)) {
      path.drive = std::string(base.substr(0, 2));
      base = base.substr(2);
    }
    path.absolute = !base.empty() && isSeparator(base[0]);
    path.network = path.absolute && base.size() > 1 && isSeparator(base[1]);
    appendComponents(path, base);
  }
  appendComponents(path, rest);
  path.trailingSeparator = !name.empty() && isSeparator(name.back());
  return path;
}

std::string directoryPart(std::string_view path) {
  size_t separator = path.size();
  while (separator > 0 && !isSeparator(path[separator - 1])) --separator;
  if (separator == 0) {
    return hasDrive(path) ? std::string(path.substr(0, 2)) : std::string();
  }
  // Drops just one separator, so 'art//x' gives 'art/'.
  std::string directory(path.substr(0, separator - 1));
  // The root, or a drive's root: keep the separator that makes it one.
  if (directory.empty() || (directory.size() == 2 && hasDrive(directory))) {
    directory += path[separator - 1];
  }
  return directory;
}

std::string_view leafPart(std::string_view path) {
  size_t separator = path.size();
  while (separator > 0 && !isSeparator(path[separator - 1])) --separator;
  if (separator == 0 && hasDrive(path)) separator = 2;
  return path.substr(separator);
}

std::string pathString(const PathText& path) {
  std::string text = path.drive;
  if (path.absolute) text += path.network ? "//" : "/";
  for (int i = 0; i < path.parents; ++i) text += "../";
  for (const std::string& component : path.components) text += component + '/';
  // Each parent and component added a '/', so the last one goes; a bare root keeps its own.
  if (!path.components.empty() || path.parents > 0) {
    text.pop_back();
  }
  // Nothing is left when, say, '..' is joined to 'art'.
  if (text.empty()) text = ".";
  return text;
}

std::string withSystemSeparators(std::string_view path) {
  std::string text(path);
  for (char& c : text) {
    if (isSeparator(c)) c = kSeparator;
  }
  return text;
}

namespace {

// Whether `name` joins a base as it stands: no '.' or '..' or empty
// component, no separator at either end, no drive.
bool isPlainName(std::string_view name) {
  if (name.empty() || hasDrive(name)) return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !isSeparator(name[i])) continue;
    const std::string_view component = name.substr(start, i - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = i + 1;
  }
  return true;
}

void appendWithSeparator(std::string& out, std::string_view text, char separator) {
  for (const char c : text) out += isSeparator(c) ? separator : c;
}

}  // namespace

PathJoiner::PathJoiner(std::string_view base, char separator) : base_(base), separator_(separator) {
  // A plain name is the last component of what it joins: the rest is the
  // base's part, whatever the base holds ('..', a drive, the root).
  const std::string joined = pathString(joinPath(base_, "x"));
  appendWithSeparator(prefix_, std::string_view(joined).substr(0, joined.size() - 1), separator_);
}

void PathJoiner::append(std::string& out, std::string_view name) const {
  if (isPlainName(name)) {
    out += prefix_;
    appendWithSeparator(out, name, separator_);
    return;
  }
  appendWithSeparator(out, pathString(joinPath(base_, name)), separator_);
}

}  // namespace platform

}  // namespace depcheck

/*
 * Builds paths for use from the current directory and writes them as bare records. `addMissing`
 * resolves each missing name from the input's folder and hands it to `add`, which ends the record
 * and lets the output flush. The set of paths seen lasts as long as the report, across checks.
 */
#include "report/report_paths.h"

#include <algorithm>

#include "base/ascii.h"
#include "platform/path_text.h"

namespace depcheck {

std::string pathBelowFolder(std::string_view folder, std::string_view below) {
  // The current directory itself adds nothing to a path from there.
  if (folder == "." || folder == "./" || folder == ".\\") folder = std::string_view();
  std::string path(folder);
  if (!path.empty() && !platform::isSeparator(path.back())) path += platform::kSeparator;
  const size_t start = path.size();
  path.append(below);
  // Only the appended part changes: with '\' as the separator, "a/b" and "c/d" give "a/b\c\d".
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(start), path.end(), '/',
               platform::kSeparator);
  return path;
}

std::string lookedForPath(std::string_view folder, std::string_view name) {
  return platform::withSystemSeparators(platform::pathString(platform::joinPath(folder, name)));
}

void PathsReport::add(std::string_view path) {
  out_.text().append(path);
  out_.text() += nullEnds_ ? '\0' : '\n';
  out_.flushIfFull();
}

void PathsReport::addMissing(const Check& check) {
  const platform::PathJoiner fromInput(platform::directoryPart(check.input), platform::kSeparator);
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr || !isMissing(entry)) continue;
    // The input is looked for as given; each name inside, from its folder.
    std::string path = slot == 0 ? lookedForPath("", check.input) : fromInput.of(entry->name);
    // Folding serves the comparison alone: of two spellings that differ in case, the first met is
    // written as it stands.
    if (missingSeen_.insert(foldedCopy(path)).second) add(path);
  }
}

}  // namespace depcheck

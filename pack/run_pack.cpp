/*
 * Decides whether a destination may take a pack, then carries a finished plan through to output.
 * The plan's places are checked first, and any collision ends the run before anything is written.
 * After that the notes on files left out go to standard error, and the path splits: a dry run
 * prints its listing to standard output, while a real run hands the plan to the archive or the
 * folder writer, as the destination's path decides.
 */
#include "pack/run_pack.h"

#include "base/ascii.h"
#include "base/sha256.h"
#include "pack/pack_archive.h"
#include "pack/pack_folder.h"
#include "pack/pack_paths.h"
#include "platform/copy_file.h"
#include "platform/path_text.h"
#include "report/messages.h"

namespace depcheck {

// Each refusal sets only the tail of the message, so a null `why` means the destination is
// accepted, and `error` is then left untouched.
bool canPackTo(const std::string& destination, std::string& error) {
  const platform::FolderTarget target = platform::folderTargetAt(destination);
  const char* why = nullptr;
  switch (target) {
    case platform::FolderTarget::kAbsent:
      break;
    case platform::FolderTarget::kEmptyFolder:
      // An empty folder can receive a folder pack, but an archive path has to be free.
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

// Reports only; nothing here changes the plan or the pack's result. Items outside the root or not
// relocatable get a line each, while missing ones are counted into one line at the end.
void printNotes(const PackPlan& plan, bool dryRun) {
  int missing = 0;
  for (const PackItem& item : plan.items()) {
    // Null when the plan has no namer for the item; the message then leaves that part out.
    const std::string_view* namer = plan.namerOf(item);
    const std::string by = namer ? " (named by " + quoted(*namer) + ")" : "";
    switch (item.status) {
      case PackStatus::kOutsideRoot:
        printError("pack: " + quoted(item.name()) + by + " is outside the root " +
                   quoted(item.elsewhere->root) + " and is not packed; --root " +
                   quoted(item.elsewhere->widerRoot) + " would take it in");
        break;
      case PackStatus::kNotRelocatable:
        printError("pack: " + quoted(item.name()) + by +
                   (hasDrive(item.name()) || platform::joinPath("", item.name()).absolute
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
    // One missing file in a real run gives "1 file is missing; the manifest lists it"; three in a
    // dry run give "3 files are missing", since no manifest is written.
    printError(
        "pack: " + std::to_string(missing) + (missing == 1 ? " file is" : " files are") +
        " missing" +
        (dryRun ? "" : std::string("; the manifest lists ") + (missing == 1 ? "it" : "them")));
  }
}

std::string dryRunText(const PackPlan& plan, const PackSettings& settings) {
  std::string text;
  for (const PackItem& item : plan.items()) {
    if (item.status == PackStatus::kCopied) {
      text += "copy " + quoted(item.source) + " to " +
              quoted(settings.destination + "/" + std::string(item.placeText())) + "\n";
    } else {
      text += std::string(describePackStatus(item.status)) + ": " + quoted(item.name()) + "\n";
    }
  }
  return text;
}

}  // namespace

bool runPack(PackPlan& plan, const PackSettings& settings) {
  // Must come before `collisions()` is read below.
  plan.checkPlaces();
  if (!plan.collisions().empty()) {
    for (const std::string& collision : plan.collisions()) printError("pack: " + collision);
    printError("pack: nothing was copied");
    return false;
  }
  // The copies are hashed: the library is set up now, on this thread before
  // any copy, with the checks' memory given back (and not during the checks,
  // where the pages it reads would count on top of the check and the plan).
  if (!settings.dryRun) Sha256::setUp();
  // Quiet drops these notes only; collisions and failures are still printed.
  if (!settings.quiet) printNotes(plan, settings.dryRun);
  // A dry run returns here, ahead of both writers, and succeeds only if its text could be written.
  if (settings.dryRun) return writeToStandardOutput(dryRunText(plan, settings));
  std::string error;
  if (isArchivePath(settings.destination)) {
    if (!packToArchive(plan, settings.destination, kPackManifestName, error)) {
      printError("cannot pack into " + quoted(settings.destination) + ": " + error);
      return false;
    }
    return true;
  }
  if (!packToFolder(plan, settings, error)) {
    // Printed as it stands, whereas the archive branch puts the destination in front of its error.
    printError(error);
    return false;
  }
  return true;
}

}  // namespace depcheck

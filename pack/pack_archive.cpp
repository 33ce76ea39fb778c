#include "pack/pack_archive.h"

#include <cstdint>
#include <ctime>
#include <memory>

#include "base/sha256.h"
#include "pack/pack_manifest.h"
#include "pack/pack_plan.h"
#include "pack/zip_writer.h"
#include "platform/copy_file.h"
#include "platform/system_text.h"
#include "report/messages.h"
#include "report/report_format.h"

namespace depcheck {

namespace {

// Names in a zip are UTF-8: a place spelt in the system's code page (on
// Windows) is converted, in the manifest too, which lists the entries as
// they are named.
void placesInUtf8(PackPlan& plan) {
  for (PackItem& item : plan.items()) {
    if (item.status != PackStatus::kCopied) continue;
    std::string utf8 = platform::systemTextInUtf8(item.placeText());
    if (utf8 == item.placeText()) continue;
    item.madeElsewhere().place = std::move(utf8);
    item.placeInSource = 0;
  }
}

// Writes the plan's files and the manifest into `zip`; false with the
// reason, unless a write of the file failed (its writer says why then).
bool writeArchive(PackPlan& plan, ZipWriter& zip, const char* manifestName, std::string& error) {
  plan.prepareCopies();
  for (const size_t index : plan.copyOrder()) {
    PackItem& item = plan.items()[index];
    Sha256 hash;
    bool written = true;
    platform::CopiedFile read;
    const bool done = platform::readFile(
        plan.realSource(item),
        [&](const platform::CopiedFile& opened) {
          written = zip.beginEntry(item.placeText(), opened.modified, opened.size);
        },
        [&](const unsigned char* data, size_t size) {
          hash.update(data, size);
          written = written && zip.write(data, size);
        },
        read, error);
    if (!done) {
      error.insert(0, "cannot read " + quoted(item.source) + ": ");
      return false;
    }
    if (!written || !zip.endEntry()) {
      error = zip.error().empty() ? "" : "'" + escapeName(item.source) + "': " + zip.error();
      return false;
    }
    PackItem::Copied& learnt = plan.copyOf(index);
    learnt.size = read.size;
    hash.digest(learnt.sha256.data());
  }
  // The manifest is written as it is made, never held whole: made once to
  // learn its size (its entry's header says whether its sizes take eight
  // bytes), then again into the entry.
  uint64_t manifestSize = 0;
  writePackManifest(plan, [&](std::string& text) {
    manifestSize += text.size();
    text.clear();
  });
  bool manifestWritten =
      zip.beginEntry(manifestName, static_cast<int64_t>(std::time(nullptr)), manifestSize);
  writePackManifest(plan, [&](std::string& text) {
    manifestWritten = manifestWritten &&
                      zip.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    text.clear();
  });
  if (!manifestWritten || !zip.endEntry() || !zip.finish()) {
    error = zip.error();
    return false;
  }
  return true;
}

}  // namespace

bool packToArchive(PackPlan& plan, const std::string& destination, const char* manifestName,
                   std::string& error) {
  placesInUtf8(plan);
  std::string failure;  // why the archive could not be made, when not a write
  // A new file, whole or not at all, which never replaces one that appears
  // at the destination meanwhile (a report or another pack).
  const bool done = platform::writeNewFile(
      destination,
      [&](const platform::WriteSink& sink) {
        ZipWriter zip(sink);
        return writeArchive(plan, zip, manifestName, failure);
      },
      error);
  if (!done && !failure.empty()) error = failure;
  return done;
}

}  // namespace depcheck

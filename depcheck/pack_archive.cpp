/*
 * Streams the files of a pack plan into a zip through libarchive, hashing each one as it is read,
 * so that the manifest, built last, can carry the digests of the bytes that went in. The archive's
 * bytes pass through a write callback into a platform::ReportFile, which is opened first and
 * committed only after the archive has closed without error. Built without libarchive, the same
 * two functions answer that archives are not supported and fail with a message.
 */
#include "depcheck/pack_archive.h"

#ifdef DEPCHECK_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include "base/sha256.h"
#include "depcheck/pack.h"
#include "platform/copy_file.h"
#include "platform/report_file.h"

namespace {

struct Output {
  platform::ReportFile file;
  std::string error;  // the first failure of a write
};

// libarchive takes a negative return as a failed write. Returning the whole size tells it that
// nothing is left to offer again.
la_ssize_t writeToOutput(struct archive*, void* data, const void* buffer, size_t size) {
  Output& output = *static_cast<Output*>(data);
  if (!output.file.write(static_cast<const char*>(buffer), size, output.error)) return -1;
  return static_cast<la_ssize_t>(size);
}

using ArchivePointer = std::unique_ptr<struct archive, decltype(&archive_write_free)>;
using EntryPointer = std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)>;

// The output's own message comes first, because libarchive knows only that the callback returned
// -1.
std::string archiveError(struct archive* archive, const Output& output) {
  if (!output.error.empty()) return output.error;
  const char* text = archive_error_string(archive);
  return text != nullptr ? text : "the archive could not be written";
}

bool writeHeader(struct archive* archive, const std::string& path, uint64_t size,
                 int64_t modified) {
  EntryPointer entry(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(entry.get(), path.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
  archive_entry_set_mtime(entry.get(), static_cast<time_t>(modified), 0);
  // Anything but ARCHIVE_OK counts as failure, a mere warning included.
  return archive_write_header(archive, entry.get()) == ARCHIVE_OK;
}

bool writeData(struct archive* archive, const void* data, size_t size) {
  return size == 0 || archive_write_data(archive, data, size) == static_cast<la_ssize_t>(size);
}

}  // namespace

bool archivesSupported() { return true; }

bool packToArchive(PackPlan& plan, const std::string& destination, const char* manifestName,
                   std::string& error) {
  // Declared before the archive so that it outlives it: freeing an archive that is still open
  // closes it, which can call writeToOutput with this address.
  Output output;
  if (!output.file.open(destination, error)) return false;
  ArchivePointer archive(archive_write_new(), archive_write_free);
  archive_write_set_format_zip(archive.get());
  if (archive_write_open(archive.get(), &output, nullptr, writeToOutput, nullptr) != ARCHIVE_OK) {
    error = archiveError(archive.get(), output);
    return false;
  }
  for (const size_t index : plan.copyOrder()) {
    PackItem& item = plan.items()[index];
    Sha256 hash;
    // Kept apart from `done`, so that a failed archive write is not reported as an unreadable
    // source. Once false it stays false, and later blocks are hashed but no longer written.
    bool written = true;
    platform::CopiedFile read;
    const bool done = platform::readFile(
        item.source,
        [&](const platform::CopiedFile& opened) {
          written = writeHeader(archive.get(), item.place, opened.size, opened.modified);
        },
        [&](const unsigned char* data, size_t size) {
          hash.update(data, size);
          written = written && writeData(archive.get(), data, size);
        },
        read, error);
    if (!done) {
      error = "cannot read " + item.source + ": " + error;
      return false;
    }
    if (!written) {
      error = archiveError(archive.get(), output);
      return false;
    }
    // Size and digest must be in the item before packManifest reads the plan.
    item.size = read.size;
    hash.digest(item.sha256.data());
  }
  const std::string manifest = packManifest(plan);
  // The order matters: closing writes the zip's central directory, so it can fail even when every
  // entry went in.
  if (!writeHeader(archive.get(), manifestName, manifest.size(), time(nullptr)) ||
      !writeData(archive.get(), manifest.data(), manifest.size()) ||
      archive_write_close(archive.get()) != ARCHIVE_OK) {
    error = archiveError(archive.get(), output);
    return false;
  }
  return output.file.commit(error);
}

#else

bool archivesSupported() { return false; }

bool packToArchive(PackPlan&, const std::string&, const char*, std::string& error) {
  error = "this build packs to folders only";
  return false;
}

#endif

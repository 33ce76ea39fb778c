#include "pack/pack_archive.h"

#ifdef DEPCHECK_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <memory>

#include "base/sha256.h"
#include "pack/pack_manifest.h"
#include "pack/pack_plan.h"
#include "platform/copy_file.h"
#include "report/report_format.h"
#endif

namespace depcheck {

#ifdef DEPCHECK_HAVE_LIBARCHIVE

namespace {

// The archive library is loaded only by a run that writes an archive: linked
// in, it and the libraries it needs would cost every check their memory.
struct ArchiveLibrary {
  decltype(&archive_write_new) writeNew = nullptr;
  decltype(&archive_write_free) writeFree = nullptr;
  decltype(&archive_write_set_format_zip) setFormatZip = nullptr;
  decltype(&archive_write_set_options) setOptions = nullptr;
  decltype(&archive_write_open) writeOpen = nullptr;
  decltype(&archive_error_string) errorString = nullptr;
  decltype(&archive_entry_new) entryNew = nullptr;
  decltype(&archive_entry_free) entryFree = nullptr;
  decltype(&archive_entry_set_pathname_utf8) setPathnameUtf8 = nullptr;
  decltype(&archive_entry_set_filetype) setFiletype = nullptr;
  decltype(&archive_entry_set_perm) setPerm = nullptr;
  decltype(&archive_entry_set_size) setSize = nullptr;
  decltype(&archive_entry_set_mtime) setMtime = nullptr;
  decltype(&archive_write_header) writeHeader = nullptr;
  decltype(&archive_write_data) writeData = nullptr;
  decltype(&archive_write_close) writeClose = nullptr;
  std::string error;  // why it could not be loaded

  template <typename Function>
  bool find(void* handle, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) error = std::string("libarchive has no ") + name;
    return function != nullptr;
  }

  bool load() {
    void* handle = dlopen(DEPCHECK_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      error = std::string("cannot load ") + DEPCHECK_LIBARCHIVE_SONAME + ": " +
              (reason != nullptr ? reason : "not found");
      return false;
    }
    return find(handle, writeNew, "archive_write_new") &&
           find(handle, writeFree, "archive_write_free") &&
           find(handle, setFormatZip, "archive_write_set_format_zip") &&
           find(handle, setOptions, "archive_write_set_options") &&
           find(handle, writeOpen, "archive_write_open") &&
           find(handle, errorString, "archive_error_string") &&
           find(handle, entryNew, "archive_entry_new") &&
           find(handle, entryFree, "archive_entry_free") &&
           find(handle, setPathnameUtf8, "archive_entry_set_pathname_utf8") &&
           find(handle, setFiletype, "archive_entry_set_filetype") &&
           find(handle, setPerm, "archive_entry_set_perm") &&
           find(handle, setSize, "archive_entry_set_size") &&
           find(handle, setMtime, "archive_entry_set_mtime") &&
           find(handle, writeHeader, "archive_write_header") &&
           find(handle, writeData, "archive_write_data") &&
           find(handle, writeClose, "archive_write_close");
  }
};

const ArchiveLibrary* archiveLibrary(std::string& error) {
  static ArchiveLibrary library;
  static const bool loaded = library.load();
  if (!loaded) error = library.error;
  return loaded ? &library : nullptr;
}

// Where the archive's bytes go: the new file's sink while it is written.
struct Output {
  const platform::WriteSink* sink = nullptr;
  bool failed = false;  // a write failed; the file's writer says why
};

la_ssize_t writeToOutput(struct archive*, void* data, const void* buffer, size_t size) {
  Output& output = *static_cast<Output*>(data);
  if (output.failed || !(*output.sink)(static_cast<const unsigned char*>(buffer), size)) {
    output.failed = true;
    return -1;
  }
  return static_cast<la_ssize_t>(size);
}

using ArchivePointer = std::unique_ptr<struct archive, decltype(&archive_write_free)>;
using EntryPointer = std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)>;

const ArchiveLibrary* library = nullptr;  // once loaded

// The library's reason, which may quote a name: escaped as names are.
std::string archiveError(struct archive* archive) {
  const char* text = library->errorString(archive);
  return text != nullptr ? escapeName(text) : "the archive could not be written";
}

bool writeHeader(struct archive* archive, const std::string& path, uint64_t size,
                 int64_t modified) {
  EntryPointer entry(library->entryNew(), library->entryFree);
  // Given as UTF-8 (the plan refuses any other name), so that the library
  // neither converts it from the locale nor withholds the UTF-8 flag.
  library->setPathnameUtf8(entry.get(), path.c_str());
  library->setFiletype(entry.get(), AE_IFREG);
  library->setPerm(entry.get(), 0644);
  library->setSize(entry.get(), static_cast<la_int64_t>(size));
  library->setMtime(entry.get(), static_cast<time_t>(modified), 0);
  return library->writeHeader(archive, entry.get()) == ARCHIVE_OK;
}

bool writeData(struct archive* archive, const void* data, size_t size) {
  return size == 0 || library->writeData(archive, data, size) == static_cast<la_ssize_t>(size);
}

// Writes the plan's files and the manifest into `archive`; false with the
// reason, unless a write of the file failed (its writer says why then).
bool writeArchive(PackPlan& plan, struct archive* archive, const Output& output,
                  const char* manifestName, std::string& error) {
  for (const size_t index : plan.copyOrder()) {
    PackItem& item = plan.items()[index];
    Sha256 hash;
    bool written = true;
    platform::CopiedFile read;
    const bool done = platform::readFile(
        plan.realSource(item),
        [&](const platform::CopiedFile& opened) {
          written =
              writeHeader(archive, std::string(item.placeText()), opened.size, opened.modified);
        },
        [&](const unsigned char* data, size_t size) {
          hash.update(data, size);
          written = written && writeData(archive, data, size);
        },
        read, error);
    if (!done) {
      error = "cannot read '" + escapeName(item.source) + "': " + error;
      return false;
    }
    if (!written) {
      if (!output.failed) error = archiveError(archive);
      return false;
    }
    item.copied = std::make_unique<PackItem::Copied>();
    item.copied->size = read.size;
    hash.digest(item.copied->sha256.data());
  }
  const std::string manifest = packManifest(plan);
  if (!writeHeader(archive, manifestName, manifest.size(), time(nullptr)) ||
      !writeData(archive, manifest.data(), manifest.size()) ||
      library->writeClose(archive) != ARCHIVE_OK) {
    if (!output.failed) error = archiveError(archive);
    return false;
  }
  return !output.failed;
}

}  // namespace

bool archivesSupported() { return true; }

bool packToArchive(PackPlan& plan, const std::string& destination, const char* manifestName,
                   std::string& error) {
  library = archiveLibrary(error);
  if (library == nullptr) return false;
  std::string failure;  // why the archive could not be made, when not a write
  // A new file, whole or not at all, which never replaces one that appears
  // at the destination meanwhile (a report or another pack).
  const bool done = platform::writeNewFile(
      destination,
      [&](const platform::WriteSink& sink) {
        Output output;
        output.sink = &sink;
        ArchivePointer archive(library->writeNew(), library->writeFree);
        library->setFormatZip(archive.get());
        // Names in UTF-8, each marked so (general purpose bit 11): an
        // extractor otherwise reads them in a code page of its own.
        if (library->setOptions(archive.get(), "zip:hdrcharset=UTF-8") != ARCHIVE_OK) {
          failure = archiveError(archive.get());
          return false;
        }
        if (library->writeOpen(archive.get(), &output, nullptr, writeToOutput, nullptr) !=
            ARCHIVE_OK) {
          if (!output.failed) failure = archiveError(archive.get());
          return false;
        }
        return writeArchive(plan, archive.get(), output, manifestName, failure);
      },
      error);
  if (!done && !failure.empty()) error = failure;
  return done;
}

#else

bool archivesSupported() { return false; }

bool packToArchive(PackPlan&, const std::string&, const char*, std::string& error) {
  error = "this build packs to folders only";
  return false;
}

#endif

}  // namespace depcheck

#include "check/examine.h"

#include <memory>
#include <new>
#include <unordered_set>
#include <vector>

#include "check/folder_verdicts.h"
#include "model/model_reader.h"
#include "model/model_stream.h"
#include "platform/path_text.h"

namespace depcheck {

bool isModelName(std::string_view name) { return name.find(".vxm") != std::string_view::npos; }

namespace {

// Has the folders of a big model's names listed on the file system's own
// thread while the rest of the model is read: a string table names its
// folders long before the model is read to its end and its names are looked
// up, which then find those folders listed, or being listed. The model's
// read does not wait for the listing. Only for a table of many names, and a
// check of more than one thread.
void listFoldersAhead(platform::FileSystem& files, const std::string& base, const NameList& names,
                      int32_t from) {
  constexpr int32_t kNamesAtLeast = 1024;
  if (names.count() - from < kNamesAtLeast) return;
  try {
    // Each folder once, as a name in it (any leaf names a file in the
    // folder); a copy: the names may yet get their extensions.
    std::vector<std::string> folders;
    std::unordered_set<std::string_view> seen;
    for (int32_t slot = from; slot < names.count(); ++slot) {
      const NameEntry* entry = names.at(slot);
      if (entry == nullptr) continue;
      const std::string_view folder =
          std::string_view(entry->name)
              .substr(0, entry->name.size() - platform::leafPart(entry->name).size());
      if (seen.insert(folder).second) folders.emplace_back(std::string(folder) + "x");
    }
    files.listAheadLater(base, std::move(folders));
  } catch (const std::bad_alloc&) {
    // Listing ahead only saves time.
  }
}

// The names of a model of a few (as in a chain of models) are most likely
// looked up next by this thread: the memory of their look-ups is asked for
// now, their folders' cells before the file open in `file` is closed, their
// entries after, so that the reads overlap the close.
void readyLookUpsOf(platform::FileSystem& files, const std::string& base, const ModelRead& model,
                    platform::InputFile& file) {
  constexpr int32_t kFewNames = 4;
  const NameList& names = model.references;
  if (names.count() > kFewNames) return;
  for (const bool entryToo : {false, true}) {
    if (entryToo) file.close();
    for (int32_t slot = 0; slot < names.count(); ++slot) {
      if (const NameEntry* entry = names.at(slot)) files.prefetch(base, entry->name, entryToo);
    }
  }
}

// Reads the model open in `file`, which `name` seen from `base` reached.
std::shared_ptr<const ModelRead> readModel(platform::FileSystem& files, ModelCache& models,
                                           const std::string& base, platform::InputFile& file,
                                           const CheckSettings& settings) {
  auto read = std::make_shared<ModelRead>();
  read->identified = file.identity(read->identity);
  // Another path to a file already read: a link, say.
  if (read->identified) {
    if (std::shared_ptr<const ModelRead> known = models.known(read->identity)) return known;
  }
  ModelStream stream(file);
  std::vector<NameSpot>* spots = settings.keepNameSpots ? &read->spots : nullptr;
  if (settings.jobs > 1) {
    read->references = readModelReferences(
        stream,
        [&](const NameList& names, int32_t from) { listFoldersAhead(files, base, names, from); },
        spots);
  } else {
    read->references = readModelReferences(stream, spots);
  }
  // Kept for every name and check that reaches the file, and only read.
  read->references.compact();
  read->damage = stream.damage();
  return models.remember(std::move(read));
}

// Opens `name` seen from `base`. A name containing ".vxm" is read as a model
// for its references; any other file is only tested for being there.
Examination examine(platform::FileSystem& files, ModelCache& models, const std::string& base,
                    std::string_view name, bool model, const CheckSettings& settings) {
  Examination result;
  platform::LookupOptions options;
  options.wantSpelling = settings.wantSpellings;
  // Opening a model tells whether it can be read.
  options.openedNext = model;
  // A cache that keeps no model serves one check, whose names are each
  // examined once, and each model file is read once anyway: the look-up
  // that finds a model opens it, rather than a second look-up after it.
  // That finds the same file, and an unreadable one ends as it does below.
  platform::InputFile opened;
  const bool openNow = model && !models.keeps();
  result.found =
      openNow ? files.openFile(base, name, options, opened) : files.testFile(base, name, options);
  const auto outputAt = [&] {
    if (!settings.outputAt || !result.found.exists) return;
    const ModelRead* read = result.model.get();
    result.output =
        settings.outputAt(result.found.resolved, result.found.link,
                          read != nullptr && read->identified ? &read->identity : nullptr);
  };
  if (!model || !result.found.exists) {
    outputAt();
    return result;
  }
  const auto readTheModel = [&]() -> std::shared_ptr<const ModelRead> {
    if (openNow) return readModel(files, models, base, opened, settings);
    platform::InputFile file;
    const platform::Found reached = files.openFile(base, name, platform::LookupOptions(), file);
    if (!reached.exists) {
      // Unreadable, or gone since it was looked at.
      auto read = std::make_shared<ModelRead>();
      read->unreadable = reached.absence;
      return read;
    }
    return readModel(files, models, base, file, settings);
  };
  // Through one capture, which the cache's function holds without
  // allocating.
  result.model = models.get(result.found.resolved, [&readTheModel] { return readTheModel(); });
  if (openNow && result.model) readyLookUpsOf(files, base, *result.model, opened);
  if (!result.model || result.model->unreadable != platform::Absence::kNone) {
    result.found.exists = false;
    result.found.absence = result.model ? result.model->unreadable : platform::Absence::kNotFound;
    // A model that could not be read still names the file it reached.
    if (!result.model) result.found.resolved.clear();
    result.found.spelling.clear();
    result.found.clashes.clear();
    result.model = nullptr;
  }
  outputAt();
  return result;
}

}  // namespace

Examined examineOnce(platform::FileSystem& files, ModelCache& models, FolderVerdicts* verdicts,
                     const std::string& base, std::string_view name, bool model,
                     const CheckSettings& settings) {
  Examined examined;
  // A big folder is listed on as many threads as the check has.
  files.setListingThreads(settings.jobs);
  if (verdicts == nullptr) {
    examined.own = examine(files, models, base, name, model, settings);
    return examined;
  }
  examined.shared = verdicts->find(name);
  if (examined.shared == nullptr) {
    examined.shared = verdicts->remember(name, examine(files, models, base, name, model, settings));
  }
  return examined;
}

std::shared_ptr<const ModelRead> readModelAt(platform::FileSystem& files, ModelCache& models,
                                             const std::string& base, const std::string& name,
                                             bool keepNameSpots) {
  CheckSettings settings;
  settings.keepNameSpots = keepNameSpots;
  return examine(files, models, base, name, true, settings).model;
}

}  // namespace depcheck

#ifndef DEPCHECK_CHECK_EXAMINE_H_
#define DEPCHECK_CHECK_EXAMINE_H_

#include <memory>
#include <string>
#include <string_view>

#include "check/check_settings.h"
#include "check/folder_verdicts.h"
#include "check/model_cache.h"
#include "platform/file_system.h"

namespace depcheck {

// An examination made for this name alone, or one that the verdicts of its
// folder hold for every check of the run: that one is read where it is,
// never copied, as most names of a run of many checks are answered by it.
struct Examined {
  const Examination* shared = nullptr;  // never changes once made
  Examination own;
  const Examination& get() const { return shared != nullptr ? *shared : own; }
};

// Whether the name is read as a model for its references: it holds ".vxm".
bool isModelName(std::string_view name);

// `examine`, through the verdicts of the folder when there are some.
Examined examineOnce(platform::FileSystem& files, ModelCache& models, FolderVerdicts* verdicts,
                     const std::string& base, std::string_view name, bool model,
                     const CheckSettings& settings);

// The model `name` seen from `base`, read through `models` as a check reads
// it (with where its names stand, when `keepNameSpots`); null when it is not
// a file that could be read.
std::shared_ptr<const ModelRead> readModelAt(platform::FileSystem& files, ModelCache& models,
                                             const std::string& base, const std::string& name,
                                             bool keepNameSpots = false);

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_EXAMINE_H_

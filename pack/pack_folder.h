#ifndef DEPCHECK_PACK_PACK_FOLDER_H_
#define DEPCHECK_PACK_PACK_FOLDER_H_

#include <string>

#include "pack/pack_plan.h"

namespace depcheck {

// Copies the plan's files into the new folder `settings.destination` on up
// to `settings.jobs` threads, then writes the manifest there; false with the
// message when that failed.
bool packToFolder(PackPlan& plan, const PackSettings& settings, std::string& message);

}  // namespace depcheck

#endif  // DEPCHECK_PACK_PACK_FOLDER_H_

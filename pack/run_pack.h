#ifndef DEPCHECK_PACK_RUN_PACK_H_
#define DEPCHECK_PACK_RUN_PACK_H_

#include <string>

#include "pack/pack_plan.h"

namespace depcheck {

// Runs the pack after the checks: prints what a dry run would do, or copies
// into the folder or archive and writes the manifest. Messages go to
// standard error; false when the pack failed.
bool runPack(PackPlan& plan, const PackSettings& settings);

// True when a pack may be written at `destination` (nothing there, or for
// a folder an empty one); otherwise `error` says why not.
bool canPackTo(const std::string& destination, std::string& error);

}  // namespace depcheck

#endif  // DEPCHECK_PACK_RUN_PACK_H_

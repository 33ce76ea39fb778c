#ifndef DEPCHECK_PACK_PACK_MANIFEST_H_
#define DEPCHECK_PACK_PACK_MANIFEST_H_

#include <functional>
#include <string>

#include "pack/pack_plan.h"

namespace depcheck {

// The manifest, pack.json, of the copied plan, handed to `flush` in pieces
// (which it takes out of the text) as it is made.
void writePackManifest(const PackPlan& plan, const std::function<void(std::string& text)>& flush);

}  // namespace depcheck

#endif  // DEPCHECK_PACK_PACK_MANIFEST_H_

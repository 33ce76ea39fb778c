#ifndef DEPCHECK_PACK_PACK_ARCHIVE_H_
#define DEPCHECK_PACK_PACK_ARCHIVE_H_

#include <string>

namespace depcheck {

class PackPlan;

// Writes the plan's files, then the manifest as `manifestName`, into a new
// zip archive at `destination`, which appears whole or not at all.
bool packToArchive(PackPlan& plan, const std::string& destination, const char* manifestName,
                   std::string& error);

}  // namespace depcheck

#endif  // DEPCHECK_PACK_PACK_ARCHIVE_H_

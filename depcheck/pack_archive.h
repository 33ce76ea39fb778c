#ifndef DEPCHECK_DEPCHECK_PACK_ARCHIVE_H_
#define DEPCHECK_DEPCHECK_PACK_ARCHIVE_H_

#include <string>

class PackPlan;

// Writes the plan's files, then the manifest as `manifestName`, into a new
// zip archive at `destination`, which appears whole or not at all.
bool packToArchive(PackPlan& plan, const std::string& destination, const char* manifestName,
                   std::string& error);

#endif  // DEPCHECK_DEPCHECK_PACK_ARCHIVE_H_

/*
 * Builds the version texts from string literals joined at compile time, so both macros must expand
 * to literals, not to variables.
 */
#include "cli/version.h"

#include "cli/build_commit.h"  // generated: DEPCHECK_COMMIT, "" outside a git checkout

#ifndef DEPCHECK_VERSION
#define DEPCHECK_VERSION "unknown"
#endif

namespace depcheck {

namespace {

const char kVersion[] = "depcheck " DEPCHECK_VERSION "\n";

}  // namespace

std::string versionText() {
  std::string text = kVersion;
  // sizeof counts the closing NUL: an empty commit gives 1 and adds no line, "abc" would give 4.
  if (sizeof(DEPCHECK_COMMIT) > 1) text += "built from commit " DEPCHECK_COMMIT "\n";
  return text;
}

std::string versionNumber() { return DEPCHECK_VERSION; }

std::string versionOfThisBuild() {
  std::string version = "depcheck " DEPCHECK_VERSION;
  if (sizeof(DEPCHECK_COMMIT) > 1) version += " (commit " DEPCHECK_COMMIT ")";
  return version;
}

}  // namespace depcheck

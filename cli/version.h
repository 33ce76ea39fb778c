#ifndef DEPCHECK_CLI_VERSION_H_
#define DEPCHECK_CLI_VERSION_H_

#include <string>

namespace depcheck {

// What `depcheck --version` prints: the version, and the commit the tool was
// built from when it is known.
std::string versionText();

// The version in one line, as the HTML pages show it: "depcheck 1.0.0", with
// " (commit ...)" when the commit is known.
std::string versionOfThisBuild();

// The version number alone: "1.0.0".
std::string versionNumber();

}  // namespace depcheck

#endif  // DEPCHECK_CLI_VERSION_H_

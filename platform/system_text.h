#ifndef DEPCHECK_PLATFORM_SYSTEM_TEXT_H_
#define DEPCHECK_PLATFORM_SYSTEM_TEXT_H_

#include <string>
#include <string_view>

namespace depcheck {
namespace platform {

// A name or path as the system spells it, in UTF-8, as a zip holds names.
// On POSIX the system takes names as bytes, and they stay as they are
// (UTF-8 where the tree's names are); on Windows they are in the ANSI code
// page (the narrow API's), and are converted.
std::string systemTextInUtf8(std::string_view text);

#ifdef _WIN32
// The system's words for the error `code` (a GetLastError value), without
// the line end and full stop it ends them with: "Access is denied".
std::string systemErrorText(unsigned long code);
#endif

}  // namespace platform
}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_SYSTEM_TEXT_H_

#include "platform/system_text.h"

namespace depcheck {
namespace platform {

std::string systemTextInUtf8(std::string_view text) { return std::string(text); }

}  // namespace platform
}  // namespace depcheck

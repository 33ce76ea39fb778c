/*
 * Hands a string held in memory to the streaming overload, whose result and error stand.
 */
#include "platform/copy_file.h"

namespace depcheck {

namespace platform {

bool OutputTree::write(const std::string& place, const std::string& bytes, std::string& error) {
  return write(
      place,
      [&](const ByteSink& sink) {
        // Called once even when `bytes` is empty, with size 0.
        sink(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      },
      error);
}

}  // namespace platform

}  // namespace depcheck

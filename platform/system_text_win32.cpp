/*
 * Converts ANSI text to UTF-8 by way of UTF-16, as Windows has no direct conversion, and turns
 * error codes into words that fit inside a longer message.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/system_text.h"

namespace depcheck {
namespace platform {

std::string systemTextInUtf8(std::string_view text) {
  // MultiByteToWideChar fails on a length of 0, so empty text never gets that far.
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  // The first call of each pair only measures. As the length is given rather than -1, no
  // terminating null is counted.
  const int wideSize = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, &wide[0], wideSize);
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideSize, &utf8[0], size, nullptr, nullptr);
  return utf8;
}

std::string systemErrorText(unsigned long code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // A code the system has no words for still gives a message, such as "error 12345".
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace platform
}  // namespace depcheck

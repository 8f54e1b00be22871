/*
 * Converts text between UTF-8 and UTF-16, asking the system for the size first and then filling a
 * string of that size. An empty result stands for empty input and for a failed conversion alike.
 */
#include "platform/windows/os/wide.h"

#include <windows.h>

#include <climits>

namespace qv::win {

std::wstring to_utf16(std::string_view utf8) {
  std::wstring out;
  // The system call takes its length as an int, so longer text gives an empty result.
  if (utf8.empty() || utf8.size() > INT_MAX) return out;
  const int length = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return out;
  out.resize(static_cast<std::size_t>(needed));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), needed);
  return out;
}

std::string to_utf8(std::wstring_view utf16) {
  std::string out;
  if (utf16.empty() || utf16.size() > INT_MAX) return out;
  const int length = static_cast<int>(utf16.size());
  // The length is passed explicitly, so no terminating null is needed or counted.
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return out;
  out.resize(static_cast<std::size_t>(needed));
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, out.data(), needed, nullptr, nullptr);
  return out;
}

}  // namespace qv::win

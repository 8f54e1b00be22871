/*
 * Looks up Windows' own message for an error code and adds the code in decimal.
 */
#include "platform/windows/os/os_error.h"

#include <windows.h>

#include "platform/windows/os/wide.h"

namespace qv::win {

std::string os_error_text(unsigned long code) {
  wchar_t* buffer = nullptr;
  // Without FORMAT_MESSAGE_IGNORE_INSERTS a message holding a placeholder such as %1 would fail,
  // as no arguments are passed. Windows allocates the buffer, hence LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length > 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  std::string out = text.empty() ? std::string("Unknown error") : to_utf8(text);
  return out + " (os error " + std::to_string(code) + ")";
}

}  // namespace qv::win

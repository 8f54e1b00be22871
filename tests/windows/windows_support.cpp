/*
 * Wraps process-wide Windows state for tests: environment variables, path text and the standard
 * handles. The two handle classes save the current handle on construction and put it back on
 * destruction, so overlapping objects must end in reverse order of creation.
 */
#include "windows/windows_support.h"

#include <cstdlib>

#include "platform/windows/os/wide.h"

namespace qv::test {
namespace {

HANDLE open_capture_file(const std::filesystem::path& path) {
  // FILE_SHARE_READ lets out() and err() open the file while this handle is still open for
  // writing.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  return file;
}

}  // namespace

// The program reads its environment with GetEnvironmentVariableW; set it the same way.
void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_value = value ? win::to_utf16(*value) : std::wstring();
  // A null value deletes the variable, whereas an empty string is passed on as an empty value.
  SetEnvironmentVariableW(win::to_utf16(name).c_str(), value ? wide_value.c_str() : nullptr);
}

std::filesystem::path fs_path(std::string_view utf8) {
  return std::filesystem::path(win::to_utf16(utf8)).make_preferred();
}

std::string utf8(const std::filesystem::path& path) {
  return win::to_utf8(std::filesystem::path(path).make_preferred().wstring());
}

// folder_ is declared first, so it exists before the files are opened and outlives their handles.
HandleCapture::HandleCapture()
    : saved_out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      saved_err_(GetStdHandle(STD_ERROR_HANDLE)),
      out_(open_capture_file(folder_.path() / "out.txt")),
      err_(open_capture_file(folder_.path() / "err.txt")) {
  SetStdHandle(STD_OUTPUT_HANDLE, out_);
  SetStdHandle(STD_ERROR_HANDLE, err_);
}

HandleCapture::~HandleCapture() {
  // Restore before closing, so the standard handles never name a closed handle.
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
  SetStdHandle(STD_ERROR_HANDLE, saved_err_);
  CloseHandle(out_);
  CloseHandle(err_);
}

std::string HandleCapture::out() const {
  return read_bytes(folder_.path() / "out.txt").value_or("");
}

std::string HandleCapture::err() const {
  return read_bytes(folder_.path() / "err.txt").value_or("");
}

StdHandleOverride::StdHandleOverride(DWORD which, HANDLE handle)
    : which_(which), saved_(GetStdHandle(which)) {
  SetStdHandle(which, handle);
}

StdHandleOverride::~StdHandleOverride() { SetStdHandle(which_, saved_); }

}  // namespace qv::test

#include "windows/windows_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/windows/wide.h"

namespace qv::test {
namespace {

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wide = win::to_utf16(name);
  SetLastError(ERROR_SUCCESS);
  const DWORD needed = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (needed == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), needed);
  value.resize(length);
  return win::to_utf8(value);
}

void put_env(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wide_value = value ? win::to_utf16(*value) : std::wstring();
  SetEnvironmentVariableW(win::to_utf16(name).c_str(), value ? wide_value.c_str() : nullptr);
}

HANDLE open_capture_file(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  return file;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::random_device random;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    const auto candidate = base / ("qv-test-" + std::to_string(random()));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) std::abort();
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::str() const { return win::to_utf8(path_.wstring()); }

std::string ScratchFolder::operator/(std::string_view name) const {
  return win::to_utf8((path_ / fs_path(name)).make_preferred().wstring());
}

EnvOverride::~EnvOverride() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put_env(it->first, it->second);
}

EnvOverride& EnvOverride::set(const std::string& name, const std::optional<std::string>& value) {
  saved_.emplace_back(name, get_env(name));
  put_env(name, value);
  return *this;
}

OutputCapture::OutputCapture()
    : saved_out_(GetStdHandle(STD_OUTPUT_HANDLE)),
      saved_err_(GetStdHandle(STD_ERROR_HANDLE)),
      out_(open_capture_file(folder_.path() / "out.txt")),
      err_(open_capture_file(folder_.path() / "err.txt")) {
  SetStdHandle(STD_OUTPUT_HANDLE, out_);
  SetStdHandle(STD_ERROR_HANDLE, err_);
}

OutputCapture::~OutputCapture() {
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
  SetStdHandle(STD_ERROR_HANDLE, saved_err_);
  CloseHandle(out_);
  CloseHandle(err_);
}

std::string OutputCapture::out() const { return read_bytes(folder_.path() / "out.txt").value_or(""); }
std::string OutputCapture::err() const { return read_bytes(folder_.path() / "err.txt").value_or(""); }

StdHandleOverride::StdHandleOverride(DWORD which, HANDLE handle)
    : which_(which), saved_(GetStdHandle(which)) {
  SetStdHandle(which, handle);
}

StdHandleOverride::~StdHandleOverride() { SetStdHandle(which_, saved_); }

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path fs_path(std::string_view utf8) {
  return std::filesystem::path(win::to_utf16(utf8)).make_preferred();
}

}  // namespace qv::test

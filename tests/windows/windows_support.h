#pragma once
// Test helpers on Windows: a scratch folder removed afterwards, environment variables restored
// afterwards, the standard handles captured, and whole-file reads and writes.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

// A new folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // UTF-8, with backslashes.
  std::string str() const;
  std::string operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Sets or removes process environment variables, and puts the old values back at the end.
class EnvOverride {
 public:
  EnvOverride() = default;
  EnvOverride(const std::string& name, std::optional<std::string> value) { set(name, value); }
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

  EnvOverride& set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Points the standard output and error handles at files for the life of the object.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string out() const;
  std::string err() const;

 private:
  ScratchFolder folder_;
  HANDLE saved_out_, saved_err_, out_, err_;
};

// Replaces a standard handle for the life of the object (also with NULL or
// INVALID_HANDLE_VALUE, to test an absent handle).
class StdHandleOverride {
 public:
  StdHandleOverride(DWORD which, HANDLE handle);
  ~StdHandleOverride();
  StdHandleOverride(const StdHandleOverride&) = delete;
  StdHandleOverride& operator=(const StdHandleOverride&) = delete;

 private:
  DWORD which_;
  HANDLE saved_;
};

void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> read_bytes(const std::filesystem::path& path);

// The file name of a path (UTF-8) as a std::filesystem path.
std::filesystem::path fs_path(std::string_view utf8);

}  // namespace qv::test

#pragma once
// Test helpers on Windows, beside the shared ones (support/scratch.h): UTF-8 paths, and the
// standard handles captured or replaced.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/scratch.h"

namespace qv::test {

// A path given in UTF-8 (the program's text), with backslashes.
std::filesystem::path fs_path(std::string_view utf8);

// A path as UTF-8 text with backslashes, as the program writes paths.
std::string utf8(const std::filesystem::path& path);

// Points the standard output and error handles at files for the life of the object.
class HandleCapture {
 public:
  HandleCapture();
  ~HandleCapture();
  HandleCapture(const HandleCapture&) = delete;
  HandleCapture& operator=(const HandleCapture&) = delete;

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

}  // namespace qv::test

// Prints what a program's resources say of it, for the black-box checks of the Windows build:
//   qv_version_info PROGRAM   prints "ProductVersion=…", "FileVersion=…" and the manifest
//                              (RT_MANIFEST 1) as stored, one per line
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints two version strings and the embedded manifest of the program named on the command line.
// wmain loads the version block, lets version_value look up each name in it and utf8 convert the
// result, then maps the program and writes its manifest unchanged. A version name that is not
// found prints as empty; a missing version block, module or manifest ends with 1, wrong usage with
// 2.
std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // With length -1 the size includes the closing NUL, which the resize below removes; after a
  // failure the single character goes and the result is empty.
  std::string out(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

std::string version_value(const std::vector<BYTE>& block, const wchar_t* name) {
  // Only the string table for US English (0409) in Unicode (04B0) is searched.
  std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return "";
  }
  return utf8(value);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: qv_version_info PROGRAM\n", stderr);
    return 2;
  }
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &handle);
  if (size == 0) {
    std::fputs("no version information\n", stderr);
    return 1;
  }
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(argv[1], 0, size, block.data())) return 1;
  std::printf("ProductVersion=%s\n", version_value(block, L"ProductVersion").c_str());
  std::printf("FileVersion=%s\n", version_value(block, L"FileVersion").c_str());
  // Mapped as data, so none of the program's code runs.
  HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return 1;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) {
    std::fputs("no manifest\n", stderr);
    return 1;
  }
  // The data lies inside the mapped module, so it must be written before FreeLibrary.
  std::fwrite(data, 1, SizeofResource(module, found), stdout);
  std::fputs("\n", stdout);
  FreeLibrary(module);
  return 0;
}

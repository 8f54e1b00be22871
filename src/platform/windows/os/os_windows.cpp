// The operating system on Windows: environment, folders, files and the standard handles.
// Text: text_windows.cpp. Random source and SHA-256: crypto_windows.cpp. The machine folder's
// access list: machine_folder.cpp.
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>

#include "base/os.h"
#include "platform/windows/os/os_error.h"
#include "platform/windows/os/wide.h"

namespace qv::os {
namespace {

// Windows keeps one last-error value per thread, so callers save it before another system call can
// overwrite it.
Failure os_failure(DWORD code) { return fail(win::os_error_text(code)); }

// Closes a handle when it goes out of scope.
struct HandleCloser {
  // Must be the handle's one owner: a copy of this struct would close it a second time.
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

bool write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // A write may take fewer bytes than offered, and the loop goes on with the rest. A successful
    // write of 0 bytes counts as a failure, or the loop would never end.
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

void write_std_handle(DWORD which, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  // A process without a console or redirected output can have no standard handle; the text is then
  // dropped.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  write_all(handle, text);
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The system's temporary folder: GetTempPath2W where kernel32 has it, else GetTempPathW.
std::wstring temp_folder() {
  using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  auto temp_path = reinterpret_cast<TempPathFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
  if (temp_path == nullptr) temp_path = &GetTempPathW;
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = temp_path(MAX_PATH + 1, buffer);
  // On success the length leaves out the terminating null. For a path that does not fit it is the
  // size needed, and the buffer holds nothing usable.
  if (length == 0 || length > MAX_PATH) return L"C:\\Windows\\Temp";
  std::wstring path(buffer, length);
  // "C:\Users\x\AppData\Local\Temp\" -> without the final separator (a root keeps its own).
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> env(const char* name) {
  const std::wstring wide_name = win::to_utf16(name);
  std::wstring value(64, L'\0');
  for (;;) {
    // An unset variable and one set to nothing both return length 0; only the last error tells
    // them apart, so it is cleared first.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // A value of 100 characters returns 101 against the first 64, the buffer grows to 101, and the
    // second call returns 100, which fits. The loop also covers a value that grows between calls.
    if (length < value.size()) {
      value.resize(length);
      return win::to_utf8(value);
    }
    value.resize(length);  // the size needed, terminating null included
  }
}

std::string local_app_data() {
  wchar_t* path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path);
  std::string folder;
  if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') folder = win::to_utf8(path);
  CoTaskMemFree(path);  // also after a failure, and harmless on null
  if (folder.empty()) folder = win::to_utf8(temp_folder());
  return folder;
}

std::string machine_data_fallback() { return local_app_data(); }

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !is_separator(path.back())) path += '\\';
  path += name;
  return path;
}

// A root keeps its separator, so "C:\" is its own parent. create_folders needs that, and the "."
// for a bare name, to end its recursion.
std::string parent_path(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  if (separator == std::string_view::npos) return ".";
  if (separator == 0) return std::string(path.substr(0, 1));  // "\name"
  if (separator == 2 && path[1] == ':') return std::string(path.substr(0, 3));  // "C:\name"
  return std::string(path.substr(0, separator));
}

std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes) {
  const HANDLE file =
      CreateFileW(win::to_utf16(path).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  HandleCloser closer{file};
  BY_HANDLE_FILE_INFORMATION info{};
  // Devices and pipes can be opened like files but have no file size to check, so only disk files
  // go on.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > max_bytes) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return std::nullopt;
    if (read == 0) break;
    bytes.append(buffer, read);
    // The size checked above can be out of date, since the sharing mode lets others write
    // meanwhile; a file that grows past the limit is refused here. Exactly max_bytes is accepted.
    if (bytes.size() > max_bytes) return std::nullopt;
  }
  return bytes;
}

Result<void> create_folders(const std::string& folder) {
  if (folder.empty()) return {};
  const std::wstring wide = win::to_utf16(folder);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return os_failure(ERROR_DIRECTORY);
  }
  // Parents come first: for "C:\a\b" with only "C:\" there, the inner call makes "C:\a" before "b"
  // is made in it.
  const std::string parent = parent_path(folder);
  if (parent != folder && parent != ".") {
    if (auto made = create_folders(parent); !made) return made;
  }
  if (!CreateDirectoryW(wide.c_str(), nullptr)) {
    const DWORD code = GetLastError();
    const DWORD now = GetFileAttributesW(wide.c_str());
    // Another process may make the folder after the check above. A trailing separator ends here
    // too: for "C:\a\b\" the parent call has already made "C:\a\b".
    const bool made_meanwhile = code == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES &&
                                (now & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!made_meanwhile) return os_failure(code);
  }
  return {};
}

Result<void> write_file_flushed(const std::string& path, std::string_view bytes) {
  // Always a new file: one that is overwritten keeps its owner and access list, and under a
  // hard link its contents are another name's too. A new file takes its folder's inherited
  // access list.
  const std::wstring wide = win::to_utf16(path);
  if (!DeleteFileW(wide.c_str())) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) return os_failure(code);
  }
  // CREATE_NEW fails if the name has come back since the delete, and share mode 0 keeps others
  // from opening the file until it is closed.
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return os_failure(GetLastError());
  // The flush puts the bytes on the disk before success is reported. A failure can leave a partly
  // written file behind.
  if (!write_all(file, bytes) || !FlushFileBuffers(file)) {
    const DWORD code = GetLastError();
    CloseHandle(file);
    return os_failure(code);
  }
  if (!CloseHandle(file)) return os_failure(GetLastError());
  return {};
}

// Works within one volume: without MOVEFILE_COPY_ALLOWED a move to another drive fails.
Result<void> replace_file(const std::string& from, const std::string& to) {
  // MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
  if (!MoveFileExW(win::to_utf16(from).c_str(), win::to_utf16(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return os_failure(GetLastError());
  }
  return {};
}

void write_stdout(std::string_view text) { write_std_handle(STD_OUTPUT_HANDLE, text); }

void write_stderr(std::string_view text) { write_std_handle(STD_ERROR_HANDLE, text); }

void fatal(std::string_view message) {
  write_stderr(message);
  write_stderr("\n");
  // The destructors of the callers' local objects do not run. to_lower counts on not getting
  // control back.
  ExitProcess(1);
}

}  // namespace qv::os

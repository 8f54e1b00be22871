#pragma once
// The machine-wide data folder's own access list on Windows: the descriptor, the test of a
// descriptor read back, and the calls that make or take over the folder with it.
#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <string>

#include "base/result.h"

namespace qv::win {

// Memory from LocalAlloc, as the system's security conversions hand it out.
struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

// The machine folder's descriptor: owned by Administrators; a protected DACL (nothing inherited
// from above) giving full control to SYSTEM and Administrators and read and execute to
// Everyone, each entry inherited by the files and folders made inside. Null when the system
// cannot build it (out of memory).
SecurityDescriptor machine_folder_descriptor();

// True when the descriptor has that owner, a protected DACL and exactly those entries.
bool is_machine_folder_descriptor(PSECURITY_DESCRIPTOR descriptor);

// The system calls through which secure_machine_folder makes and changes folders; tests pass
// recording ones that forward to these.
struct FolderSecurityCalls {
  BOOL(WINAPI* create_directory)(LPCWSTR, LPSECURITY_ATTRIBUTES) = &CreateDirectoryW;
  DWORD(WINAPI* set_security)(LPWSTR, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL,
                              PACL) = &SetNamedSecurityInfoW;
};

// Makes the folder and the product folder above it with the machine folder's descriptor, or
// gives it to them again where they exist, taking ownership; folders further up are made
// plainly. A failure gives the system's text followed by " (os error {code})".
Result<void> secure_machine_folder(const std::string& folder,
                                   const FolderSecurityCalls& calls = {});

// True when the folder or the product folder above it exists as a folder without the machine
// folder's descriptor, or as a link to another place.
bool machine_folder_open(const std::string& folder);

}  // namespace qv::win

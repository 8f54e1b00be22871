// The machine-wide data folder on Windows. Ordinary users may make folders and files in
// ProgramData, so a candidate could make Quorvane\Exam before the computer is set up and put a
// config.json of their own in it. The folder and the one above it are therefore made, or taken
// over, with an access list of their own before a setup writes there.
//
// What a candidate who made Exam, or Quorvane above it, could still do, and what answers it:
// - Owner rights: the owner of an object may always read and rewrite its DACL, whatever the
//   DACL says. Each folder gets Administrators as its owner before its DACL is set; where the
//   candidate's DACL leaves administrators out, the take-ownership privilege that
//   administrators hold lets the owner be set all the same.
// - Delete-child rights on the parent: whoever may delete or rename a folder (DELETE on it, or
//   FILE_DELETE_CHILD on its parent) can move the secured folder aside and put their own in
//   its place. A candidate who made Quorvane holds both, so Quorvane gets the descriptor too,
//   first. ProgramData itself gives ordinary users neither, so the chain ends there.
// - A file planted inside: setting the DACL reaches files already inside only as inherited
//   entries; a planted file keeps its owner and its own entries. The kiosk reads only
//   config.json, which a save replaces with a new file by renaming, and the temporary file is
//   always made new (os::write_file_flushed), so a planted config.tmp, or a hard link under
//   that name, is never written into. Other planted files are left alone: nothing reads them.
// - A link in place of a folder: with a junction named Exam or Quorvane the target would be
//   secured while the candidate keeps the folder that holds the target. A link is refused.
// - Swapping a folder while it is being secured: each existing folder is held open without
//   FILE_SHARE_DELETE until both are done, so it cannot be renamed or removed meanwhile; a
//   handle that could already do so makes that open fail.
// Beyond this: access is checked when a handle is opened, so a handle to the folder that a
// candidate opened before the setup keeps what it was opened with until it is closed.
#include "platform/windows/os/machine_folder.h"

#include <sddl.h>

#include <initializer_list>
#include <vector>

#include "base/os.h"
#include "platform/windows/os/os_error.h"
#include "platform/windows/os/wide.h"

namespace qv::win {
namespace {

constexpr wchar_t machine_folder_sddl[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)";

Failure os_failure(DWORD code) { return fail(os_error_text(code)); }

struct HandleCloser {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HandleCloser(HANDLE h) : handle(h) {}
  HandleCloser(HandleCloser&& other) noexcept : handle(other.handle) {
    other.handle = INVALID_HANDLE_VALUE;
  }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
  HandleCloser& operator=(HandleCloser&&) = delete;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// SeTakeOwnershipPrivilege, enabled for the life of the object on this thread only (through a
// copy of the process token that the thread impersonates). Where the token lacks the privilege
// nothing changes, and taking a folder that leaves administrators out fails on its own.
class TakeOwnershipPrivilege {
 public:
  TakeOwnershipPrivilege() {
    if (!ImpersonateSelf(SecurityImpersonation)) return;
    impersonating_ = true;
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES, TRUE, &token)) return;
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueW(nullptr, SE_TAKE_OWNERSHIP_NAME, &wanted.Privileges[0].Luid)) {
      AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr);
    }
    CloseHandle(token);
  }
  ~TakeOwnershipPrivilege() {
    if (impersonating_) RevertToSelf();
  }
  TakeOwnershipPrivilege(const TakeOwnershipPrivilege&) = delete;
  TakeOwnershipPrivilege& operator=(const TakeOwnershipPrivilege&) = delete;

 private:
  bool impersonating_ = false;
};

// Gives an existing folder the descriptor again. `pins` keeps it open until the caller is done.
Result<void> take_over(std::wstring& path, PSECURITY_DESCRIPTOR descriptor,
                       const FolderSecurityCalls& calls, std::vector<HandleCloser>& pins) {
  // The folder itself, not what a link there points to; no FILE_SHARE_DELETE.
  HandleCloser pin(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr));
  if (pin.handle == INVALID_HANDLE_VALUE) return os_failure(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(pin.handle, &info)) return os_failure(GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return os_failure(ERROR_DIRECTORY);
  }
  pins.push_back(std::move(pin));

  PSID owner = nullptr;
  PACL dacl = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  // The owner first: once Administrators own the folder, they may set its DACL whatever the
  // DACL said before.
  DWORD result = ERROR_SUCCESS;
  {
    TakeOwnershipPrivilege privilege;
    result = calls.set_security(path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner,
                                nullptr, nullptr, nullptr);
  }
  if (result != ERROR_SUCCESS) return os_failure(result);
  result = calls.set_security(path.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
  if (result != ERROR_SUCCESS) return os_failure(result);
  return {};
}

// True when the path exists as a folder without the descriptor, or as a link.
bool folder_open(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  PSECURITY_DESCRIPTOR read = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &read) != ERROR_SUCCESS) {
    return true;  // what cannot be read cannot be shown to be closed
  }
  const SecurityDescriptor held(read);
  return !is_machine_folder_descriptor(read);
}

bool same_ace(const ACE_HEADER* a, const ACE_HEADER* b) {
  if (a->AceType != ACCESS_ALLOWED_ACE_TYPE || b->AceType != ACCESS_ALLOWED_ACE_TYPE ||
      a->AceFlags != b->AceFlags) {
    return false;
  }
  const auto* x = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(a);
  const auto* y = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(b);
  return x->Mask == y->Mask &&
         EqualSid(const_cast<DWORD*>(&x->SidStart), const_cast<DWORD*>(&y->SidStart));
}

}  // namespace

SecurityDescriptor machine_folder_descriptor() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(machine_folder_sddl, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return nullptr;
  }
  return SecurityDescriptor(descriptor);
}

bool is_machine_folder_descriptor(PSECURITY_DESCRIPTOR descriptor) {
  const SecurityDescriptor wanted = machine_folder_descriptor();
  if (!wanted) return false;
  PSID owner = nullptr;
  PSID wanted_owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
    return false;
  }
  GetSecurityDescriptorOwner(wanted.get(), &wanted_owner, &defaulted);
  if (!EqualSid(owner, wanted_owner)) return false;

  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(descriptor, &control, &revision) ||
      (control & SE_DACL_PROTECTED) == 0) {
    return false;
  }
  PACL dacl = nullptr;
  PACL wanted_dacl = nullptr;
  BOOL present = FALSE;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present ||
      dacl == nullptr) {
    return false;  // no DACL at all lets everyone in
  }
  GetSecurityDescriptorDacl(wanted.get(), &present, &wanted_dacl, &defaulted);
  if (dacl->AceCount != wanted_dacl->AceCount) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    void* wanted_ace = nullptr;
    if (!GetAce(dacl, i, &ace) || !GetAce(wanted_dacl, i, &wanted_ace) ||
        !same_ace(static_cast<ACE_HEADER*>(ace), static_cast<ACE_HEADER*>(wanted_ace))) {
      return false;
    }
  }
  return true;
}

Result<void> secure_machine_folder(const std::string& folder, const FolderSecurityCalls& calls) {
  const std::string product = os::parent_path(folder);
  if (auto above = os::create_folders(os::parent_path(product)); !above) return above;

  const SecurityDescriptor descriptor = machine_folder_descriptor();
  if (!descriptor) return os_failure(GetLastError());
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  std::vector<HandleCloser> pins;
  for (const std::string& each : {product, folder}) {
    std::wstring path = to_utf16(each);
    if (calls.create_directory(path.c_str(), &attributes)) continue;
    const DWORD code = GetLastError();
    if (code != ERROR_ALREADY_EXISTS) return os_failure(code);
    if (auto taken = take_over(path, descriptor.get(), calls, pins); !taken) return taken;
  }
  return {};
}

bool machine_folder_open(const std::string& folder) {
  return folder_open(to_utf16(os::parent_path(folder))) || folder_open(to_utf16(folder));
}

}  // namespace qv::win

namespace qv::os {

Result<void> create_machine_folder(const std::string& folder) {
  return win::secure_machine_folder(folder);
}

bool machine_folder_open(const std::string& folder) { return win::machine_folder_open(folder); }

}  // namespace qv::os

// The machine folder's own access list. Wine keeps no security descriptor on files (it shows
// one made up from the Unix owner and mode, whatever was set), so these tests read back the
// descriptor the program builds, and record what the program hands to the system for new and
// for existing folders; reading it back from the disk needs Windows (KeptOnTheDisk below).
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/os.h"
#include "config/files.h"
#include "config/pin.h"
#include "config/setup.h"
#include "platform/windows/os/machine_folder.h"
#include "platform/windows/os/wide.h"
#include "windows/windows_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::fs_path;
using test::read_bytes;
using test::ScratchFolder;
using test::write_bytes;

constexpr char machine_sddl[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)";
constexpr char machine_dacl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)";
constexpr SECURITY_INFORMATION owner_and_dacl =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

const std::string salt = "00112233445566778899aabbccddeeff";
const Config sample{"kings", "https://kings.example.org", salt, pin_digest(salt, "1234")};

// The descriptor's owner and DACL as SDDL text.
std::string sddl(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION parts = owner_and_dacl) {
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                            &text, nullptr)) {
    return "(cannot convert: " + std::to_string(GetLastError()) + ")";
  }
  std::string out = win::to_utf8(text);
  LocalFree(text);
  return out;
}

win::SecurityDescriptor parse(const char* text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      win::to_utf16(text).c_str(), SDDL_REVISION_1, &descriptor, nullptr))
      << text;
  return win::SecurityDescriptor(descriptor);
}

// How many names the file has (hard links).
DWORD link_count(const fs::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return read ? info.nNumberOfLinks : 0;
}

// What the program asked of the system, with the descriptor or the part of it that was set.
struct Call {
  std::string what;  // "create" or "set"
  std::string path;
  std::string security;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << call.what << " " << call.path << " " << call.security;
}

std::vector<Call> calls;
std::wstring refused_path;  // set_security fails with ERROR_ACCESS_DENIED here

BOOL WINAPI record_create(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
  calls.push_back({"create", win::to_utf8(path),
                   attributes ? sddl(attributes->lpSecurityDescriptor) : "(none)"});
  return CreateDirectoryW(path, attributes);
}

DWORD WINAPI record_set(LPWSTR path, SE_OBJECT_TYPE type, SECURITY_INFORMATION parts, PSID owner,
                        PSID group, PACL dacl, PACL sacl) {
  SECURITY_DESCRIPTOR set{};
  InitializeSecurityDescriptor(&set, SECURITY_DESCRIPTOR_REVISION);
  if ((parts & OWNER_SECURITY_INFORMATION) != 0) SetSecurityDescriptorOwner(&set, owner, FALSE);
  if ((parts & DACL_SECURITY_INFORMATION) != 0) SetSecurityDescriptorDacl(&set, TRUE, dacl, FALSE);
  if ((parts & PROTECTED_DACL_SECURITY_INFORMATION) != 0) {
    SetSecurityDescriptorControl(&set, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  }
  calls.push_back({"set", win::to_utf8(path), sddl(&set, parts & owner_and_dacl)});
  if (path == refused_path) return ERROR_ACCESS_DENIED;
  return SetNamedSecurityInfoW(path, type, parts, owner, group, dacl, sacl);
}

class MachineFolder : public testing::Test {
 protected:
  MachineFolder() {
    calls.clear();
    refused_path.clear();
  }
  Result<void> secure(const std::string& path) {
    return win::secure_machine_folder(path, {&record_create, &record_set});
  }
  ScratchFolder scratch;
  const std::string product = scratch / "Data\\Quorvane";
  const std::string folder = scratch / "Data\\Quorvane\\Exam";
};

TEST(MachineFolderDescriptor, AdministratorsOwnAProtectedListOfThreeEntries) {
  const win::SecurityDescriptor descriptor = win::machine_folder_descriptor();
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(sddl(descriptor.get()), machine_sddl);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing is inherited from above";
  EXPECT_TRUE(win::is_machine_folder_descriptor(descriptor.get()));
}

TEST(MachineFolderDescriptor, ReadBackIsTheMachineFoldersOnlyInThatForm) {
  struct Case {
    const char* sddl;
    bool machine;
  };
  const Case cases[] = {
      {machine_sddl, true},
      // Windows marks a list it has set with auto-inheritance; that changes nothing.
      {"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", true},
      {"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", false},  // not protected
      {"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", false},  // owner SYSTEM
      {"O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", false},
      {"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", false},  // no owner
      {"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", false},  // everyone writes
      {"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)(A;OICI;FA;;;BU)", false},
      {"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)(A;OICIID;FA;;;BU)", false},
      {"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", false},
      {"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FRFX;;;WD)", false},  // not passed on to files
      {"O:BAD:P(D;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)", false},
      {"O:BAD:NO_ACCESS_CONTROL", false},  // no list at all lets everyone in
  };
  for (const Case& c : cases) {
    const win::SecurityDescriptor descriptor = parse(c.sddl);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(win::is_machine_folder_descriptor(descriptor.get()), c.machine) << c.sddl;
  }
}

TEST_F(MachineFolder, NewFoldersAreMadeWithTheDescriptor) {
  ASSERT_TRUE(secure(folder));
  EXPECT_EQ(calls, (std::vector<Call>{{"create", product, machine_sddl},
                                      {"create", folder, machine_sddl}}));
  EXPECT_TRUE(fs::is_directory(fs_path(folder)));
  // Data, above the product folder, is made plainly and is nothing of the program's.
  EXPECT_TRUE(fs::is_directory(scratch.path() / "Data"));
}

TEST_F(MachineFolder, ExistingFoldersGetItAgainTopDownOwnerFirst) {
  struct Case {
    const char* name;
    bool product_exists;
    bool folder_exists;
  };
  const Case cases[] = {{"both made before", true, true},
                        {"only Quorvane made before", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(scratch.path() / "Data");
    if (c.product_exists) fs::create_directories(fs_path(product));
    if (c.folder_exists) {
      fs::create_directories(fs_path(folder));
      write_bytes(fs_path(folder) / "config.json", "planted");
    }
    calls.clear();
    ASSERT_TRUE(secure(folder));
    std::vector<Call> expected{{"create", product, machine_sddl},
                               {"set", product, "O:BA"},
                               {"set", product, machine_dacl},
                               {"create", folder, machine_sddl}};
    if (c.folder_exists) {
      expected.push_back({"set", folder, "O:BA"});
      expected.push_back({"set", folder, machine_dacl});
    }
    EXPECT_EQ(calls, expected);
  }
}

TEST_F(MachineFolder, AFolderThatCannotBeTakenStopsTheSetup) {
  fs::create_directories(fs_path(folder));
  refused_path = win::to_utf16(folder);
  const auto secured = secure(folder);
  ASSERT_FALSE(secured);
  EXPECT_TRUE(secured.error().ends_with(" (os error 5)")) << secured.error();
  // The owner could not be set: its list is not touched either.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), (Call{"set", folder, "O:BA"}));
}

TEST_F(MachineFolder, SomethingElseWhereAFolderShouldBeIsRefused) {
  write_bytes(fs_path(product), "a file named Quorvane");
  const auto secured = secure(folder);
  ASSERT_FALSE(secured);
  EXPECT_TRUE(secured.error().ends_with(" (os error 267)")) << secured.error();
  EXPECT_EQ(calls, (std::vector<Call>{{"create", product, machine_sddl}}));  // nothing set
  EXPECT_EQ(read_bytes(fs_path(product)), "a file named Quorvane");
}

// Through the program's own save, with the real calls.
TEST_F(MachineFolder, SaveReplacesWhatWasPlantedWithNewFiles) {
  fs::create_directories(fs_path(folder));
  write_bytes(fs_path(folder) / "config.json", "{\"planted\": true}");
  // config.tmp as a second name of a file elsewhere: writing into it would write there too, and
  // the renamed config.json would stay that file.
  write_bytes(scratch.path() / "elsewhere.txt", "the candidate's file");
  ASSERT_TRUE(CreateHardLinkW(fs_path(folder + "\\config.tmp").c_str(),
                              (scratch.path() / "elsewhere.txt").c_str(), nullptr));
  ASSERT_EQ(link_count(scratch.path() / "elsewhere.txt"), 2u);

  ASSERT_TRUE(save_machine_config(folder, sample));
  EXPECT_EQ(load_config(folder), sample);
  EXPECT_FALSE(fs::exists(fs_path(folder + "\\config.tmp")));
  EXPECT_EQ(read_bytes(scratch.path() / "elsewhere.txt"), "the candidate's file");
  EXPECT_EQ(link_count(scratch.path() / "elsewhere.txt"), 1u);
  EXPECT_EQ(link_count(fs_path(folder + "\\config.json")), 1u);
}

TEST_F(MachineFolder, OpenWhileAFolderExistsWithAnotherList) {
  struct Case {
    const char* name;
    void (*make)(const ScratchFolder&);
    bool open;
  };
  const Case cases[] = {
      {"nothing there", [](const ScratchFolder&) {}, false},
      {"a plain Quorvane",
       [](const ScratchFolder& s) { fs::create_directories(s.path() / "Data\\Quorvane"); }, true},
      {"a plain Exam",
       [](const ScratchFolder& s) { fs::create_directories(s.path() / "Data\\Quorvane\\Exam"); },
       true},
      {"a file named Quorvane",
       [](const ScratchFolder& s) { write_bytes(s.path() / "Data\\Quorvane", "x"); }, false},
  };
  for (const Case& c : cases) {
    fs::remove_all(scratch.path() / "Data");
    c.make(scratch);
    EXPECT_EQ(os::machine_folder_open(folder), c.open) << c.name;
  }
}

// Where the system keeps descriptors on files (Windows, not Wine): the folders read back with
// the descriptor, and a folder that had another one before reads back with it too.
TEST_F(MachineFolder, KeptOnTheDisk) {
  {
    ScratchFolder probe;
    const auto protected_list = parse("D:P(A;OICI;FA;;;WD)");
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorDacl(protected_list.get(), &present, &dacl, &defaulted);
    std::wstring path = probe.path().wstring();
    SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, dacl, nullptr);
    PSECURITY_DESCRIPTOR read = nullptr;
    GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, nullptr, nullptr, &read);
    const win::SecurityDescriptor held(read);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (read == nullptr || !GetSecurityDescriptorControl(read, &control, &revision) ||
        (control & SE_DACL_PROTECTED) == 0) {
      GTEST_SKIP() << "this system keeps no security descriptor on files (Wine)";
    }
  }
  fs::create_directories(fs_path(product));  // made before, with the inherited list
  ASSERT_TRUE(save_machine_config(folder, sample)) << "run as an elevated administrator";
  for (const std::string& each : {product, folder}) {
    PSECURITY_DESCRIPTOR read = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(win::to_utf16(each).c_str(), SE_FILE_OBJECT, owner_and_dacl,
                                    nullptr, nullptr, nullptr, nullptr, &read),
              DWORD{ERROR_SUCCESS});
    const win::SecurityDescriptor held(read);
    EXPECT_TRUE(win::is_machine_folder_descriptor(read)) << each << ": " << sddl(read);
  }
  EXPECT_FALSE(os::machine_folder_open(folder));
}

// Run by scripts/test-windows.sh as another Unix user than the one who made the folder named in
// QV_FOREIGN_MACHINE_FOLDER (Wine maps a folder's owner to the Unix one): an ordinary user who
// cannot take over a folder someone else made. Skipped when the variable is not set.
TEST(MachineFolderOfAnotherUser, SetupFailsWhileTheFolderStaysOpen) {
  const auto foreign = os::env("QV_FOREIGN_MACHINE_FOLDER");
  if (!foreign) GTEST_SKIP() << "needs a folder another user made (scripts/test-windows.sh)";
  ScratchFolder scratch;
  const std::string user = scratch / "user\\Quorvane\\Exam";
  const std::string target = *foreign + "\\config.json";

  const auto saved = save_machine_config(*foreign, sample);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("Could not save to " + target + ": ")) << saved.error();
  EXPECT_TRUE(saved.error().ends_with(" (os error 5)")) << saved.error();
  EXPECT_TRUE(os::machine_folder_open(*foreign));

  // The setup page does not fall back to the user folder while the machine folder stays open.
  const auto stored = store_config(*foreign, user, sample);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), saved.error());
  EXPECT_FALSE(fs::exists(fs_path(target)));
  EXPECT_FALSE(fs::exists(fs_path(user)));
}

}  // namespace
}  // namespace qv

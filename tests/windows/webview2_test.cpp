// The way to WebView2: the loader DLL from the program's folder, its entry point by name,
// and the environment settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/local_pages.h"
#include "base/os.h"
#include "platform/windows/kiosk/webview2.h"
#include "platform/windows/os/wide.h"
#include "windows/windows_support.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Puts a copy of one of the test DLLs (built beside this test) into a folder as the loader.
void place_loader(const test::ScratchFolder& scratch, const wchar_t* test_dll) {
  const fs::path source = fs::path(win::executable_folder()) / test_dll;
  ASSERT_TRUE(fs::exists(source)) << source.string();
  fs::copy_file(source, scratch.path() / win::webview2_loader_name);
}

TEST(WindowsWebView2, MissingLoader) {
  test::ScratchFolder scratch;
  const auto loader = win::load_webview2_loader(scratch.path().wstring());
  ASSERT_FALSE(loader);
  EXPECT_TRUE(loader.error().starts_with("WebView2Loader.dll could not be loaded: "))
      << loader.error();
  EXPECT_TRUE(loader.error().ends_with(" (os error 126)")) << loader.error();
}

TEST(WindowsWebView2, LoaderWithoutTheEntryPoint) {
  test::ScratchFolder scratch;
  place_loader(scratch, L"qv_fake_loader_without_entry.dll");
  const auto loader = win::load_webview2_loader(scratch.path().wstring());
  ASSERT_FALSE(loader);
  EXPECT_TRUE(loader.error().starts_with(
      "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions: "))
      << loader.error();
  EXPECT_TRUE(loader.error().ends_with(" (os error 127)")) << loader.error();
}

TEST(WindowsWebView2, LoaderWithTheEntryPoint) {
  // Its entry point answers as a loader that finds no runtime, from the call itself or later
  // through its completion handler: the step and the HRESULT's text either way.
  for (const bool later : {false, true}) {
    test::ScratchFolder scratch;
    place_loader(scratch, L"qv_fake_loader_with_entry.dll");
    auto loader = win::load_webview2_loader(scratch.path().wstring());
    ASSERT_TRUE(loader) << loader.error();
    EXPECT_NE(loader->module, nullptr);
    EXPECT_NE(loader->create_environment, nullptr);
    SetEnvironmentVariableW(L"QV_FAKE_LOADER_LATER", later ? L"1" : nullptr);
    const auto environment =
        win::create_environment(*loader, win::webview2_settings(scratch.path().string()));
    SetEnvironmentVariableW(L"QV_FAKE_LOADER_LATER", nullptr);
    ASSERT_FALSE(environment) << later;
    EXPECT_TRUE(environment.error().starts_with("the environment could not be created: "))
        << environment.error();
    EXPECT_TRUE(environment.error().ends_with(" (0x80070002)")) << environment.error();
    win::unload_webview2_loader(*loader);
    EXPECT_EQ(loader->module, nullptr);
  }
}

// A user's own environment cannot steer the runtime: the variables are gone before the
// loader's entry point runs (the fake entry point answers "access denied" if it sees one).
TEST(WindowsWebView2, TheLoaderSeesNoWebView2VariableOfTheUsers) {
  test::ScratchFolder scratch;
  place_loader(scratch, L"qv_fake_loader_with_entry.dll");
  auto loader = win::load_webview2_loader(scratch.path().wstring());
  ASSERT_TRUE(loader) << loader.error();
  SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--remote-debugging-port=9222");
  SetEnvironmentVariableW(L"webview2_user_data_folder", L"C:\\Users\\Public");
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\evil");
  SetEnvironmentVariableW(L"QV_KEPT", L"1");
  const auto environment =
      win::create_environment(*loader, win::webview2_settings(scratch.path().string()));
  ASSERT_FALSE(environment);
  EXPECT_TRUE(environment.error().ends_with(" (0x80070002)")) << environment.error();
  for (const wchar_t* name : {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"WEBVIEW2_USER_DATA_FOLDER",
                              L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"}) {
    EXPECT_EQ(GetEnvironmentVariableW(name, nullptr, 0), 0u) << win::to_utf8(name);
  }
  EXPECT_NE(GetEnvironmentVariableW(L"QV_KEPT", nullptr, 0), 0u);
  SetEnvironmentVariableW(L"QV_KEPT", nullptr);
  win::unload_webview2_loader(*loader);
}

TEST(WindowsWebView2, EnvironmentSettings) {
  const auto settings = win::webview2_settings("C:\\Users\\x\\AppData\\Local\\Quorvane\\Exam");
  EXPECT_EQ(settings.user_data_folder, L"C:\\Users\\x\\AppData\\Local\\Quorvane\\Exam\\WebView2");
  EXPECT_EQ(settings.browser_arguments,
            L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            L"--autoplay-policy=no-user-gesture-required");
  EXPECT_FALSE(settings.language.empty());  // a locale name such as "en-US"
  EXPECT_NE(settings.language.find(L'-'), std::wstring::npos) << win::to_utf8(settings.language);
}

}  // namespace
}  // namespace qv

// The Windows entry point: the command line as UTF-8 arguments for run_main.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "main/cli.h"
#include "main/kiosk.h"
#include "platform/windows/os/wide.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The Windows rules for quotes and backslashes; the first entry is the program itself.
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.push_back(qv::win::to_utf8(list[i]));
    LocalFree(list);
  }
  return qv::run_main(arguments, qv::KioskLauncher{qv::run_kiosk, qv::show_startup_failure});
}

// The Linux entry point: argv as UTF-8 arguments for run_main.
#include <string>
#include <vector>

#include "main/cli.h"
#include "main/kiosk.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return qv::run_main(arguments, qv::KioskLauncher{qv::run_kiosk, qv::show_startup_failure});
}

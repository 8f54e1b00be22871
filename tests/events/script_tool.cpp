// Prints a script exactly as the host runs it in the portal view, for the script tests in a
// browser (tests/browser/test/host_scripts.test.mjs).
//
//   qv_script_tool held load|tick|exit   the held scan with that reason
//   qv_script_tool update                the update check
//   qv_script_tool read RATE [VOLUME]    read aloud at RATE percent (and VOLUME percent)
#include <iostream>
#include <string>

#include "events/access.h"
#include "events/scripts.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const std::string reason = argc > 2 ? argv[2] : "";
  if (argc == 2 && what == "update") {
    std::cout << qv::update_check_script();
    return 0;
  }
  if ((argc == 3 || argc == 4) && what == "read") {
    std::cout << qv::read_aloud_script(std::stoi(reason), argc == 4 ? std::stoi(argv[3]) : 100);
    return 0;
  }
  if (argc == 3 && what == "held") {
    if (reason == "load") std::cout << qv::held_scan_script(qv::ScanReason::Load);
    else if (reason == "tick") std::cout << qv::held_scan_script(qv::ScanReason::Tick);
    else if (reason == "exit") std::cout << qv::held_scan_script(qv::ScanReason::Exit);
    else return 2;
    return 0;
  }
  std::cerr << "usage: qv_script_tool held load|tick|exit | qv_script_tool update\n";
  return 2;
}

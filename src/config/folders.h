#pragma once
// The two data folders. Neither function creates anything.
#include <string>

namespace qv {

// {base}/Quorvane/Exam, base being $ProgramData when it is set and not empty, else
// os::machine_data_fallback() (/var/lib on Linux).
std::string machine_dir();

// {local app data}/Quorvane/Exam.
std::string user_dir();

}  // namespace qv

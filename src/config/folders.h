#pragma once
// The two data folders. Neither function creates anything.
#include <string>

namespace qv {

// {base}/Quorvane/Exam, base being $ProgramData, else the per-user application data folder.
std::string machine_dir();

// {local app data}/Quorvane/Exam.
std::string user_dir();

}  // namespace qv

#include "config/folders.h"

#include "base/os.h"

namespace qv {
namespace {

std::string exam_folder(const std::string& base) {
  return os::join_path(os::join_path(base, "Quorvane"), "Exam");
}

}  // namespace

std::string machine_dir() {
  // An empty value counts as not set: it would make the path relative to wherever the
  // program happened to be started.
  const auto program_data = os::env("ProgramData");
  return exam_folder(program_data && !program_data->empty() ? *program_data
                                                            : os::machine_data_fallback());
}

std::string user_dir() { return exam_folder(os::local_app_data()); }

}  // namespace qv

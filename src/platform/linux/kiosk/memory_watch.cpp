#include "platform/linux/kiosk/memory_watch.h"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/os.h"
#include "platform/linux/kiosk/memory_limit.h"

namespace qv::gtk {
namespace {

constexpr std::size_t status_cap = 64 * 1024;

std::string proc_text(const std::string& path) {
  return os::read_file(path, status_cap).value_or("");
}

bool is_web_process(pid_t pid) {
  return proc_text("/proc/" + std::to_string(pid) + "/comm") == "WebKitWebProces\n";
}

// The kiosk's own child processes: the engine starts its web and network processes as
// children of the thread that asked for them.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  GDir* tasks = g_dir_open("/proc/self/task", 0, nullptr);
  if (tasks == nullptr) return found;
  while (const char* task = g_dir_read_name(tasks)) {
    std::istringstream listed(proc_text(std::string("/proc/self/task/") + task + "/children"));
    long pid = 0;
    while (listed >> pid) found.push_back(static_cast<pid_t>(pid));
  }
  g_dir_close(tasks);
  return found;
}

void end_if_over(pid_t pid, std::uint64_t limit) {
  if (!is_web_process(pid)) return;
  const auto held = private_memory_bytes(proc_text("/proc/" + std::to_string(pid) + "/status"));
  if (!held || *held <= limit) return;
  os::write_stderr("QuorvaneExam: a web process held " + std::to_string(*held >> 20) +
                   " MB, more than the " + std::to_string(limit >> 20) +
                   " MB it may have; it is ended\n");
  kill(pid, SIGKILL);
}

gboolean check(gpointer data) {
  for (const pid_t pid : children()) end_if_over(pid, *static_cast<std::uint64_t*>(data));
  return G_SOURCE_CONTINUE;
}

}  // namespace

void watch_web_process_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return;
  static std::uint64_t limit = web_process_memory_limit(static_cast<std::uint64_t>(pages) *
                                                        static_cast<std::uint64_t>(page_size));
  g_timeout_add_seconds(2, check, &limit);
}

}  // namespace qv::gtk

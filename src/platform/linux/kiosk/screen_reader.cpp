#include "platform/linux/kiosk/screen_reader.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>
#include <glib/gstdio.h>

#include "embedded/orca_customizations_py.h"

namespace qv::gtk {
namespace {

// Orca and the speech service it speaks through, both children of the kiosk.
GSubprocess* reader = nullptr;
GSubprocess* speech = nullptr;
// While the speech service opens its socket: the wait, and what Orca is started with then.
guint socket_wait = 0;
int socket_polls = 0;
std::string waiting_folder;

// Orca from the system's own folder, never by a search of PATH. The tests name a stand-in,
// only with their own switch.
const char* program() {
  const char* test_switch = std::getenv("QV_TEST_AUTOMATION");
  const char* stand_in = std::getenv("QV_SCREEN_READER");
  if (test_switch != nullptr && std::string_view(test_switch) == "1" && stand_in != nullptr &&
      *stand_in != '\0') {
    return stand_in;
  }
  return "/usr/bin/orca";
}

constexpr const char* speech_program = "/usr/bin/speech-dispatcher";

std::string socket_path(const std::string& folder) { return folder + "/speech.sock"; }
std::string pid_path(const std::string& folder) { return folder + "/speech.pid"; }

// Orca's settings folder with the kiosk's customizations, written anew at each start.
bool prepare_settings(const std::string& folder) {
  GError* error = nullptr;
  const std::string file = folder + "/orca-customizations.py";
  const std::string_view text = embedded::orca_customizations_py();
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 ||
      !g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    std::fprintf(stderr, "QuorvaneExam: the screen reader's settings could not be written to %s\n",
                 folder.c_str());
    if (error != nullptr) g_error_free(error);
    return false;
  }
  return true;
}

// In the child, before it runs its program: it is killed the moment the kiosk ends, however
// the kiosk ends (a signal, SIGKILL, a crash), so it never outlives it.
void die_with_kiosk(gpointer kiosk_pid) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(GPOINTER_TO_INT(kiosk_pid))) _exit(1);
}

GSubprocess* spawn(const char* const* argv, const std::vector<std::pair<const char*, std::string>>& env) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDIN_INHERIT);
  g_subprocess_launcher_set_child_setup(launcher, die_with_kiosk, GINT_TO_POINTER(getpid()),
                                        nullptr);
  for (const auto& [name, value] : env) g_subprocess_launcher_setenv(launcher, name, value.c_str(), TRUE);
  GError* error = nullptr;
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv, &error);
  g_object_unref(launcher);
  if (process == nullptr) {
    std::fprintf(stderr, "QuorvaneExam: %s did not start: %s\n", argv[0], error->message);
    g_error_free(error);
  }
  return process;
}

// Forgets the child once it has ended, whoever ended it.
void reap(GSubprocess*& slot) {
  g_subprocess_wait_async(slot, nullptr, [](GObject* ended, GAsyncResult*, gpointer where) {
    auto& held = *static_cast<GSubprocess**>(where);
    if (G_OBJECT(held) == ended) g_clear_object(&held);
    g_object_unref(ended);
  }, &slot);
  g_object_ref(slot);  // for the wait, released above
}

// A speech service of this folder left from an earlier run (one that was not a child of this
// kiosk) is ended, so that there are never two.
void end_left_speech(const std::string& folder) {
  gchar* text = nullptr;
  if (!g_file_get_contents(pid_path(folder).c_str(), &text, nullptr, nullptr)) return;
  const long pid = std::strtol(text, nullptr, 10);
  g_free(text);
  if (pid <= 1 || pid == getpid()) return;
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  if (args.find(socket_path(folder)) != std::string::npos) kill(static_cast<pid_t>(pid), SIGKILL);
}

// The speech service of the kiosk's own: speech-dispatcher in the foreground at a socket in
// the folder, never one started by Orca on its own (which would leave the kiosk's family).
void start_speech(const std::string& folder) {
  if (speech != nullptr) return;
  end_left_speech(folder);
  const std::string socket = socket_path(folder);
  const std::string pid_file = pid_path(folder);
  g_unlink(socket.c_str());
  const char* argv[] = {speech_program, "--run-single", "--timeout", "0",
                        "--communication-method", "unix_socket", "--socket-path", socket.c_str(),
                        "--pid-file", pid_file.c_str(), nullptr};
  speech = spawn(argv, {});
  if (speech != nullptr) reap(speech);
}

void start_reader(const std::string& folder) {
  if (reader != nullptr) return;
  // --replace: an Orca of this session left from before is ended, never doubled. Orca speaks
  // through the kiosk's speech service and may start none of its own.
  const char* argv[] = {program(), "--replace", "--user-prefs", folder.c_str(), nullptr};
  reader = spawn(argv, {{"SPEECHD_ADDRESS", "unix_socket:" + socket_path(folder)},
                        {"SPEECHD_CMD", "/bin/false"}});
  if (reader != nullptr) reap(reader);
}

void stop_waiting() {
  if (socket_wait != 0) g_source_remove(socket_wait);
  socket_wait = 0;
}

// Orca starts once the speech service listens (at most 5 s later, else without it).
gboolean poll_socket(gpointer) {
  const bool ready = g_file_test(socket_path(waiting_folder).c_str(), G_FILE_TEST_EXISTS);
  if (!ready && speech != nullptr && ++socket_polls < 100) return G_SOURCE_CONTINUE;
  socket_wait = 0;
  start_reader(waiting_folder);
  return G_SOURCE_REMOVE;
}

void end(GSubprocess*& process, int signal) {
  if (process == nullptr) return;
  g_subprocess_send_signal(process, signal);
  g_clear_object(&process);
}

}  // namespace

void set_screen_reader(bool on, const std::string& settings_folder) {
  if (!on) {
    end_screen_reader();
    return;
  }
  if (reader != nullptr || socket_wait != 0) return;
  // Without its customizations Orca would open its settings window on request: it does not
  // start at all then.
  if (!prepare_settings(settings_folder)) return;
  start_speech(settings_folder);
  waiting_folder = settings_folder;
  socket_polls = 0;
  socket_wait = g_timeout_add(50, poll_socket, nullptr);
}

void end_screen_reader() {
  stop_waiting();
  // At once and whatever mode it is in: nothing of it may take another key.
  end(reader, SIGKILL);
  end(speech, SIGTERM);
}

}  // namespace qv::gtk

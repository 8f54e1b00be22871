#include "platform/linux/kiosk/screen_reader.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <gio/gio.h>

#include "embedded/orca_customizations_py.h"

namespace qv::gtk {
namespace {

GSubprocess* running = nullptr;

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

}  // namespace

void set_screen_reader(bool on, const std::string& settings_folder) {
  if (!on) {
    end_screen_reader();
    return;
  }
  if (running != nullptr) return;
  // Without its customizations Orca would open its settings window on request: it does not
  // start at all then.
  if (!prepare_settings(settings_folder)) return;
  const char* argv[] = {program(), "--user-prefs", settings_folder.c_str(), nullptr};
  GError* error = nullptr;
  running = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDIN_INHERIT, &error);
  if (running == nullptr) {
    std::fprintf(stderr, "QuorvaneExam: the screen reader did not start: %s\n", error->message);
    g_error_free(error);
    return;
  }
  // Reaped when it ends, whoever ends it; one that ends by itself (Orca's own Quit) is started
  // again by the next grant or the next start of the kiosk.
  g_subprocess_wait_async(running, nullptr, [](GObject* ended, GAsyncResult*, gpointer) {
    if (G_OBJECT(running) == ended) g_clear_object(&running);
  }, nullptr);
}

void end_screen_reader() {
  if (running == nullptr) return;
  g_subprocess_send_signal(running, SIGTERM);
  g_clear_object(&running);
}

}  // namespace qv::gtk

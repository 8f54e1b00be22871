// Builds without the GTK kiosk: an ordinary run reports that the kiosk is not available.
#include "base/os.h"
#include "main/kiosk.h"

namespace qv {

std::string run_kiosk() { return "The kiosk is not available in this build."; }

void show_startup_failure(std::string_view text) {
  os::write_stderr(text);
  os::write_stderr("\n");
}

}  // namespace qv

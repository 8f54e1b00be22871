// The start-up failure text of the Linux kiosk when no display opens: it names what the
// toolkit tried, as WAYLAND_DISPLAY, DISPLAY and GDK_BACKEND gave it.
#include "platform/linux/kiosk/display_text.h"

#include <gtest/gtest.h>

namespace qv::gtk {
namespace {

using Env = std::optional<std::string_view>;

TEST(DisplayFailureText, NamesTheDisplaysTheToolkitTried) {
  const struct {
    Env wayland, x11, backends;
    std::string_view expected;
  } cases[] = {
      {{}, {}, {}, "No display is available (neither WAYLAND_DISPLAY nor DISPLAY is set)."},
      {"", "", "", "No display is available (neither WAYLAND_DISPLAY nor DISPLAY is set)."},
      {"wayland-1", {}, {}, "Cannot open the Wayland display wayland-1."},
      {{}, ":5", {}, "Cannot open the X display :5."},
      {"wayland-1", ":5", {}, "Cannot open the Wayland display wayland-1 or the X display :5."},
      {"wayland-1", ":5", "*", "Cannot open the Wayland display wayland-1 or the X display :5."},
      // The session runs the kiosk with GDK_BACKEND=wayland beside Xwayland's DISPLAY.
      {"wayland-0", ":0", "wayland", "Cannot open the Wayland display wayland-0."},
      {"wayland-0", ":0", "x11", "Cannot open the X display :0."},
      {"wayland-0", ":0", "x11,wayland", "Cannot open the Wayland display wayland-0 or the X display :0."},
      {{}, ":0", "wayland", "No display is available (WAYLAND_DISPLAY is not set)."},
      {"wayland-0", {}, "x11", "No display is available (DISPLAY is not set)."},
      {"wayland-0", ":0", "broadway", "No display is available (GDK_BACKEND=broadway allows neither Wayland nor X11)."},
      {"wayland-0", ":0", "wayland,", "Cannot open the Wayland display wayland-0."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(display_failure_text(c.wayland, c.x11, c.backends), c.expected)
        << "WAYLAND_DISPLAY=" << c.wayland.value_or("(unset)") << " DISPLAY="
        << c.x11.value_or("(unset)") << " GDK_BACKEND=" << c.backends.value_or("(unset)");
  }
}

}  // namespace
}  // namespace qv::gtk

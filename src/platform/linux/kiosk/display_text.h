#pragma once
// What the start-up failure says when the toolkit could open no display.
#include <optional>
#include <string>
#include <string_view>

namespace qv::gtk {

// The message for a failed display open, from the environment the toolkit read: the values of
// WAYLAND_DISPLAY, DISPLAY and GDK_BACKEND (nothing when unset; empty counts as unset). It
// names the displays of the kinds GDK_BACKEND allows (Wayland before X11, as the toolkit tries
// them), or the variables that are not set when neither kind has a display named.
std::string display_failure_text(std::optional<std::string_view> wayland_display,
                                 std::optional<std::string_view> x11_display,
                                 std::optional<std::string_view> backends);

}  // namespace qv::gtk

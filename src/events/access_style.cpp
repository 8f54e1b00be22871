/*
 * Turns the access settings into CSS text. Each sheet stays empty unless its setting is on, and
 * the overlay sheet is an embedded template with its colour filled in from a fixed table.
 */
#include "events/access_style.h"

#include <array>

#include "embedded/high_contrast_css.h"
#include "embedded/overlay_css.h"

namespace qv {

std::string_view overlay_colour(Overlay overlay) {
  // The enum's value is the index and is not range-checked, so the entries must follow Overlay's
  // order.
  static constexpr std::array<std::string_view, 7> colours{
      "", "#fff5cc", "#fff59d", "#cfe8ff", "#d4f5d4", "#ffd6e8", "#e6d9ff"};
  return colours[static_cast<std::size_t>(overlay)];
}

PortalStyle portal_style(const Access& access) {
  PortalStyle css;
  if (access.high_contrast) css.frames = embedded::high_contrast_css();
  if (access.overlay != Overlay::none) {
    // Its `html::after` ranks above the contrast rules' `*::after`.
    constexpr std::string_view placeholder = "__COLOUR__";
    std::string overlay(embedded::overlay_css());
    const auto at = overlay.find(placeholder);
    if (at != std::string::npos) {
      overlay.replace(at, placeholder.size(), overlay_colour(access.overlay));
    }
    css.top = std::move(overlay);
  }
  return css;
}

}  // namespace qv

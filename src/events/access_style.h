#pragma once
// The style sheet the portal view's documents and frames get for the colour overlay and high
// contrast.
#include <string>

#include "config/access.h"

namespace qv {

// The overlay's colour as CSS ("#fdf3d8"); empty for none.
std::string_view overlay_colour(Overlay overlay);

// The user style sheets for the arrangements: `frames` over every document and frame (high
// contrast), `top` over the top document only (the overlay, laid once over the whole view,
// frames included, never twice over a frame). Each empty when off.
struct PortalStyle {
  std::string frames;
  std::string top;
  bool operator==(const PortalStyle&) const = default;
};
PortalStyle portal_style(const Access& access);

}  // namespace qv

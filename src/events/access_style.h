#pragma once
// The style sheet the portal view's documents and frames get for the colour overlay and high
// contrast.
#include <string>

#include "config/access.h"

namespace qv {

// The overlay's colour as CSS ("#fdf3d8"); empty for none.
std::string_view overlay_colour(Overlay overlay);

// The user style sheet for the arrangements; empty when neither the overlay nor high contrast
// is on.
std::string portal_style(const Access& access);

}  // namespace qv

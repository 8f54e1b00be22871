#pragma once
// Places the two views in the window's client area.
#include "events/handle_event.h"

namespace qv {

// The bar's height in logical pixels, whatever the window's size.
inline constexpr double bar_height = 48;

struct Layout {
  Bounds bar;
  Bounds portal;
};

// The bar across the top, the portal view below it (never a negative height), in logical
// pixels for a client area given in physical pixels.
Layout layout_for(ClientArea area);

// Reads the window's client area and places both views; failures are ignored.
void relayout(HandlerContext& context);

}  // namespace qv

#include "app/layout.h"

#include <algorithm>
#include <cmath>

namespace qv {

Layout layout_for(ClientArea area) {
  // A scale factor the window could not tell counts as 1.
  const double scale = std::isfinite(area.scale) && area.scale > 0 ? area.scale : 1;
  const double width = area.width / scale;
  const double height = area.height / scale;
  return {
      .bar = {0, 0, width, bar_height},
      .portal = {0, bar_height, width, std::max(height - bar_height, 0.0)},
  };
}

}  // namespace qv

// The views' places for a client area.
#include "app/layout.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The pixel size is divided by the scale first, and the 48 of the bar comes off afterwards: 1080 /
// 1.5 = 720, less 48 leaves 672 for the portal. At 98 pixels and scale 2 the height is 49, so 1
// remains; at 30 the difference would be -18 and is held at 0.
TEST(LayoutFor, TheBarKeepsItsHeightAndThePortalNeverGoesNegative) {
  struct Case {
    ClientArea area;
    Bounds bar;
    Bounds portal;
  };
  const Case cases[] = {
      {{1920, 1080, 1.5}, {0, 0, 1280, 48}, {0, 48, 1280, 672}},
      {{800, 30, 1}, {0, 0, 800, 48}, {0, 48, 800, 0}},
      {{800, 48, 1}, {0, 0, 800, 48}, {0, 48, 800, 0}},
      {{800, 96, 2}, {0, 0, 400, 48}, {0, 48, 400, 0}},
      {{800, 98, 2}, {0, 0, 400, 48}, {0, 48, 400, 1}},
      {{0, 0, 1}, {0, 0, 0, 48}, {0, 48, 0, 0}},
  };
  for (const Case& c : cases) {
    const Layout layout = layout_for(c.area);
    EXPECT_EQ(layout.bar, c.bar) << c.area.width << "x" << c.area.height << "@" << c.area.scale;
    EXPECT_EQ(layout.portal, c.portal)
        << c.area.width << "x" << c.area.height << "@" << c.area.scale;
  }
}

}  // namespace
}  // namespace qv

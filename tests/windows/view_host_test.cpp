// The views' places in physical pixels, their child windows, and the Host built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiosk/run_step.h"
#include "platform/windows/kiosk/event_loop.h"
#include "platform/windows/kiosk/kiosk_window.h"
#include "platform/windows/kiosk/view_host.h"

namespace qv {
namespace {

// Follows the views from logical bounds to real window positions, then through the Host that
// drives them. to_physical is checked as plain arithmetic; the fixture then makes a kiosk window
// with two child windows, which needs a display. Its tests work through make_host, with lambdas in
// the views' operations recording the calls in place of a browser. The last test runs the event
// loop itself and relies on a close request posted beforehand to end it.
TEST(WindowsViewPlaces, LogicalToPhysical) {
  struct Case {
    Bounds bounds;
    double scale;
    RECT physical;
  };
  // The expected values are edges, not sizes: {0, 48, 1280, 672} at 1.5 has its top at 48 * 1.5 =
  // 72 and its bottom at (48 + 672) * 1.5 = 1080. In the last row the right edge comes to just
  // under 1920, so cutting off instead of rounding would give 1919.
  const Case cases[] = {
      // 1920 x 1080 physical pixels at scale 1.5: 1280 x 720 logical.
      {{0, 0, 1280, 48}, 1.5, {0, 0, 1920, 72}},
      {{0, 48, 1280, 672}, 1.5, {0, 72, 1920, 1080}},
      {{0, 0, 1024, 48}, 1.0, {0, 0, 1024, 48}},
      {{0, 48, 1024, 0}, 1.0, {0, 48, 1024, 48}},
      // Edges are rounded, so the bar's bottom is the portal's top at any scale.
      {{0, 0, 1228.8, 48}, 1.25, {0, 0, 1536, 60}},
      {{0, 48, 1228.8, 643.2}, 1.25, {0, 60, 1536, 864}},
      {{0, 48, 1097.1428, 48.6}, 1.75, {0, 84, 1920, 169}},
  };
  for (const Case& c : cases) {
    const RECT r = win::to_physical(c.bounds, c.scale);
    EXPECT_EQ(r.left, c.physical.left);
    EXPECT_EQ(r.top, c.physical.top);
    EXPECT_EQ(r.right, c.physical.right);
    EXPECT_EQ(r.bottom, c.physical.bottom) << c.bounds.y << " + " << c.bounds.height;
  }
}

class ViewHostTest : public testing::Test {
 protected:
  void SetUp() override {
    auto window = win::create_kiosk_window(queue);
    ASSERT_TRUE(window) << window.error() << " (the Windows tests need a display)";
    // Stored before the children are made, so that TearDown destroys the window even when one of
    // them fails.
    views->window = *window;
    // The scale depends on the display, so the tests work out their expected pixels from it.
    scale = win::scale_factor(views->window);
    auto bar = win::create_view_window(views->window, {0, 0, 100, 48}, scale);
    auto portal = win::create_view_window(views->window, {0, 48, 100, 100}, scale);
    ASSERT_TRUE(bar && portal);
    views->bar.window = *bar;
    views->portal.window = *portal;
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped at its first assertion, when there is no
    // window yet.
    if (views->window != nullptr) DestroyWindow(views->window);  // takes the children along
  }

  RECT child_area(HWND child) const {
    RECT r{};
    GetWindowRect(child, &r);
    // GetWindowRect answers in screen coordinates. The RECT is passed as two points, so both
    // corners move into the kiosk window's client area, where to_physical's results apply.
    MapWindowPoints(HWND_DESKTOP, views->window, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  // SetUp gives this queue to the kiosk window and the last test gives it to run_event_loop; both
  // must use the same one for the window's events to reach the loop.
  win::EventQueue queue;
  std::shared_ptr<win::KioskViews> views = std::make_shared<win::KioskViews>();
  double scale = 1;
};

TEST_F(ViewHostTest, ViewWindowsAreChildrenAtTheirPlaces) {
  EXPECT_EQ(GetParent(views->bar.window), views->window);
  EXPECT_TRUE(GetWindowLongPtrW(views->bar.window, GWL_STYLE) & WS_CHILD);
  const RECT portal = child_area(views->portal.window);
  EXPECT_EQ(portal.top, win::to_physical({0, 48, 100, 100}, scale).top);
}

TEST_F(ViewHostTest, HostPlacesViewsAndRoutesOperations) {
  // The lambdas hold this by reference but stay in views beyond the test body, so they must not be
  // called after it ends.
  std::vector<std::string> calls;
  views->portal.operations.run_script = [&](std::string_view s) {
    calls.push_back("portal run " + std::string(s));
  };
  views->portal.operations.open_address = [&](std::string_view a) {
    calls.push_back("portal open " + std::string(a));
  };
  views->portal.operations.focus = [&] { calls.push_back("portal focus"); };
  views->portal.operations.fill = [&](int w, int h) {
    calls.push_back("portal fill " + std::to_string(w) + "x" + std::to_string(h));
  };

  const Host host = win::make_host(views);
  EXPECT_EQ(host.origin, "http://qvexam.localhost");
  host.run_script(View::Portal, "bar.x()");
  host.open_address(View::Portal, "http://qvexam.localhost/connect");
  host.focus(View::Portal);
  host.run_script(View::Bar, "ignored");  // the bar has no operations here: ignored
  host.focus(View::Bar);

  const ClientArea area = host.client_area();
  EXPECT_GT(area.width, 0);
  EXPECT_DOUBLE_EQ(area.scale, scale);
  // client_area is in physical pixels and set_bounds takes logical ones: a width of 1920 at scale
  // 1.5 becomes 1280.
  const double w = area.width / area.scale, h = area.height / area.scale;
  host.set_bounds(View::Bar, {0, 0, w, 48});
  host.set_bounds(View::Portal, {0, 48, w, h - 48});
  const RECT bar = child_area(views->bar.window);
  const RECT portal = child_area(views->portal.window);
  EXPECT_EQ(bar.left, 0);
  EXPECT_EQ(bar.right - bar.left, static_cast<LONG>(area.width));
  EXPECT_EQ(bar.bottom, portal.top) << "the views meet";
  EXPECT_EQ(portal.bottom, static_cast<LONG>(area.height));

  // The size the portal's content is told must be that of its window after rounding, so it is
  // taken from the real rectangle.
  const std::string fill = "portal fill " + std::to_string(portal.right - portal.left) + "x" +
                           std::to_string(portal.bottom - portal.top);
  EXPECT_EQ(calls, (std::vector<std::string>{"portal run bar.x()",
                                             "portal open http://qvexam.localhost/connect",
                                             "portal focus", fill}));
  EXPECT_GE(host.now(), Instant{});
}

TEST_F(ViewHostTest, WindowEventsReachTheEventHandler) {
  // Not set up: the focus goes to the portal view at the start, a new size lays the views
  // out again, and a close request ends the loop.
  std::vector<std::string> calls;
  views->portal.operations.focus = [&] { calls.push_back("portal focus"); };
  AppState app;
  Host host = win::make_host(views);
  // SetWindowPos sends its size message before it returns, while the WM_CLOSE posted next waits
  // for the loop; the new size therefore comes before the close.
  SetWindowPos(views->window, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  PostMessageW(views->window, WM_CLOSE, 0, 0);
  // take turns an event into a step of the core, and apply carries out its effects through the
  // host; control is what lets a step end the loop.
  win::run_event_loop(queue, Stepper{
      .take = [&](const LoopEvent& event) { return take_step(host, app, event); },
      .apply = [&](const Step& step, LoopControl& control) { apply_step(host, app, step, control); },
  });
  EXPECT_EQ(calls, std::vector<std::string>{"portal focus"});
  const RECT portal = child_area(views->portal.window);
  // The portal gets what the 48-unit bar leaves: at scale 1.5 the height is 600 / 1.5 - 48 = 352,
  // so the edges are 72 and 600. That 800 x 600 is also the client area requires a window without
  // a frame.
  const RECT expected = win::to_physical({0, 48, 800 / scale, 600 / scale - 48}, scale);
  EXPECT_EQ(portal.top, expected.top);
  EXPECT_EQ(portal.right, 800);
  EXPECT_EQ(portal.bottom, 600);
  EXPECT_TRUE(IsWindow(views->window)) << "the window is closed by the kiosk, not by itself";
}

}  // namespace
}  // namespace qv

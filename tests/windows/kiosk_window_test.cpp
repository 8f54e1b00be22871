// The kiosk window under a display: its attributes, and the events it queues.
#include <gtest/gtest.h>

#include <variant>

#include "platform/windows/kiosk/kiosk_window.h"

namespace qv {
namespace {

// Gives each test a real kiosk window and the event queue it reports to. SetUp hands the queue to
// the window, the tests send or post window messages, and queued counts the events that result.
// The queue has to outlive the window, which holds because TearDown destroys the window before the
// members go.
class KioskWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set before the window is made, since a window keeps the DPI awareness its thread had at
    // creation.
    win::use_per_monitor_dpi();
    auto made = win::create_kiosk_window(queue);
    ASSERT_TRUE(made) << made.error() << " (the Windows tests need a display)";
    window = *made;
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and the handle is then still null.
    if (window != nullptr) DestroyWindow(window);
  }

  RECT monitor_area() const {
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is filled in first.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    // The full monitor, taskbar included, unlike rcWork.
    return monitor.rcMonitor;
  }

  RECT window_area() const {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }

  // Counts without removing anything, so a test clears the queue first when earlier events would
  // disturb the number.
  template <class Event>
  int queued() const {
    int count = 0;
    for (const LoopEvent& event : queue.core.queue.kiosk) {
      count += std::holds_alternative<Event>(event);
    }
    return count;
  }

  // Handles what is waiting for the thread's windows and returns without blocking once nothing is
  // left.
  void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }

  win::EventQueue queue;
  HWND window = nullptr;
};

bool same_rect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(KioskWindowTest, Attributes) {
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  EXPECT_STREQ(title, L"Quorvane Exam");

  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so this fails if either is set.
  EXPECT_FALSE(style & WS_CAPTION) << "no caption";
  EXPECT_FALSE(style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) << "no border, not resizable";
  EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "no buttons";
  EXPECT_TRUE(style & WS_VISIBLE);
  EXPECT_FALSE(IsZoomed(window)) << "not maximized";

  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(ex_style & WS_EX_APPWINDOW) << "a taskbar button";
  EXPECT_FALSE(ex_style & WS_EX_TOOLWINDOW);

  EXPECT_TRUE(same_rect(window_area(), monitor_area())) << "covers its monitor";
  const ClientArea area = win::client_area(window);
  const RECT monitor = monitor_area();
  EXPECT_EQ(area.width, monitor.right - monitor.left);
  EXPECT_EQ(area.height, monitor.bottom - monitor.top);
  const HDC screen = GetDC(nullptr);
  // 96 DPI is scale 1.0, so 144 would be 1.5.
  EXPECT_DOUBLE_EQ(area.scale, GetDeviceCaps(screen, LOGPIXELSX) / 96.0);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(KioskWindowTest, CloseRequestIsAnEventAndTheWindowStays) {
  clear_events(queue.core.queue);
  // Sent, so it is handled before the call returns; the posted one below waits for pump. Each must
  // add one CloseRequested.
  SendMessageW(window, WM_CLOSE, 0, 0);
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4 and the system menu
  pump();
  EXPECT_EQ(queued<CloseRequested>(), 2);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(KioskWindowTest, SizeAndScaleChanges) {
  clear_events(queue.core.queue);
  // The size message arrives inside this call, so no pump is needed. The smaller window also gives
  // the DPI change below something to restore.
  SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(queued<WindowResized>(), 1);

  // A new DPI: the window covers its monitor again, and both changes are queued.
  clear_events(queue.core.queue);
  // Deliberately not the monitor's area: the window must cover the monitor and not take this
  // suggestion.
  RECT suggested{0, 0, 100, 100};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(queued<ScaleChanged>(), 1);
  EXPECT_EQ(queued<WindowResized>(), 1);
  EXPECT_TRUE(same_rect(window_area(), monitor_area()));
}

TEST_F(KioskWindowTest, QueuedEventsWakeTheLoop) {
  // Removes wake messages left from creation, which the peek below could otherwise mistake for the
  // new one.
  pump();
  clear_events(queue.core.queue);
  win::queue_event(queue, PortalLoaded{"http://qvexam.localhost/connect"});
  MSG message;
  EXPECT_TRUE(PeekMessageW(&message, window, win::wake_message, win::wake_message, PM_REMOVE));
  // Once the loop has ended, new events are dropped. The count stays 1 because the peek took the
  // wake message, not the first event.
  queue.core.ended = true;
  win::queue_event(queue, PortalLoaded{"dropped"});
  EXPECT_EQ(queue.core.queue.kiosk.size(), 1u);
}

}  // namespace
}  // namespace qv

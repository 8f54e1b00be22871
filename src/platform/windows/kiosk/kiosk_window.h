#pragma once
// The kiosk window: "Quorvane Exam", borderless and covering the monitor it opens on, topmost,
// with its taskbar button, scaled by that monitor's DPI. Its size, scale-factor and close
// events go into the event loop's queue.
#include <windows.h>

#include "app/host.h"
#include "base/result.h"
#include "platform/windows/kiosk/event_loop.h"

namespace qv::win {

// Makes the process aware of each monitor's DPI. Called before the first window is made.
void use_per_monitor_dpi();

// Creates the window, shows it and brings it to the foreground. Its events are queued in
// `queue`, which must outlive the window. A failure gives a description of it.
Result<HWND> create_kiosk_window(EventQueue& queue);

// Places the window over the whole of the monitor it is on.
void cover_monitor(HWND window);

// The window's scale factor: its dots per inch divided by 96.
double scale_factor(HWND window);

// The client area in physical pixels, with the scale factor.
ClientArea client_area(HWND window);

}  // namespace qv::win

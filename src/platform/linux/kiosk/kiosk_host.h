#pragma once
// The core's seam (Host) carried out on the GTK window and the two WebKitGTK views.
#include <string_view>

#include <webkit2/webkit2.h>

#include "app/host.h"
#include "app/local_pages.h"
#include "platform/linux/kiosk/kiosk_window.h"

namespace qv::gtk {

// The local pages origin as the views on Linux address it.
inline constexpr std::string_view local_origin = linux_origin;

struct KioskViews {
  KioskWindow* window = nullptr;
  WebKitWebView* bar = nullptr;
  WebKitWebView* portal = nullptr;
};

// Every operation acts on the views and window at once and never waits for a page.
Host kiosk_host(KioskViews views);

}  // namespace qv::gtk

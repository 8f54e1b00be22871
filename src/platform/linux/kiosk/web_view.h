#pragma once
// Making one of the two views: its settings, its own user content manager with the message
// bridge (and, in the portal view, the lockdown script), and its handlers.
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "app/app_state.h"
#include "app/host.h"
#include "base/result.h"
#include "platform/linux/kiosk/event_loop.h"

namespace qv::gtk {

struct WebViewOptions {
  View kind = View::Bar;
  WebKitWebContext* context = nullptr;
  std::string origin;  // the local pages origin
  bool automation = false;
  // False draws the view's pages on the CPU, without GL compositing.
  bool gl_compositing = true;
  // The engine's made-up microphone and camera instead of the computer's (tests only).
  bool mock_capture = false;
};

// A new view with every handler and script in place, not yet placed or loading.
Result<WebKitWebView*> create_web_view(const WebViewOptions& options, EventLoop& loop,
                                       std::shared_ptr<AppState> app);

}  // namespace qv::gtk

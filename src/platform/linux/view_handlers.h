#pragma once
// The handlers of each view. They only ask the core's view policy and post events: the
// message handler (BarMessage / PortalMessage), the navigation, new-window and download
// decisions, and in the portal view the page-load handler (PortalLoaded) and the context menu.
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "main/app_state.h"
#include "main/host.h"
#include "platform/linux/event_loop.h"

namespace qv::gtk {

struct ViewHandlers {
  View kind = View::Bar;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  EventLoop* loop = nullptr;
  std::shared_ptr<SharedState> app;
  // Page loads of the portal view: the address of a load that failed, until its end is
  // reported, and the engine's error page shown for it, which is not a load of its own.
  std::optional<std::string> failed_address;
  std::optional<std::string> error_page_address;
  bool in_error_page = false;
};

// Connects the view's handlers; `handlers` is owned by the view from then on.
void install_view_handlers(WebKitWebView* view, WebKitUserContentManager* content,
                           ViewHandlers* handlers);

}  // namespace qv::gtk

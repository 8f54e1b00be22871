#include "platform/linux/view_handlers.h"

#include <libsoup/soup.h>

#include "main/view_policy.h"

namespace qv::gtk {
namespace {

bool may_open(ViewHandlers& h, const char* address) {
  if (address == nullptr) return false;
  return h.kind == View::Bar ? bar_may_open(address) : portal_may_open(*h.app, address);
}

// The sender's address is read from the view inside the signal, never taken from the page.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  const char* address = webkit_web_view_get_uri(h.view);
  if (address == nullptr) return;
  gchar* text = jsc_value_to_string(value);
  auto event = h.kind == View::Bar ? bar_message(text, address) : portal_message(text, address);
  g_free(text);
  if (event) post_event(*h.loop, to_loop_event(std::move(*event)));
}

// Navigations of frames cannot be told from those of the main frame here, so an address the
// view may not open is let through to the response, where the main frame's is refused.
// The bar view shows only local pages, frames included.
gboolean decide_navigation(ViewHandlers& h, WebKitPolicyDecision* decision) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (h.kind == View::Bar && !may_open(h, address)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

gboolean decide_response(ViewHandlers& h, WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  const bool download = (disposition != nullptr && is_attachment(disposition)) ||
                        !webkit_response_policy_decision_is_mime_type_supported(response_decision);
  const bool main_document =
      webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
  // The response's own address: after redirects, the address that answered.
  if (download || (main_document && !may_open(h, webkit_uri_response_get_uri(response)))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return decide_navigation(h, decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return decide_response(h, decision);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open and friends: no new view, ever.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A load that a decision stopped leaves the view on its page, and so does a failed load of an
// address the view may not open (no error page under that address). Any other failure is
// reported with the failing address, and the engine's error page is shown for it.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                        gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  const bool stopped =
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  if (stopped) return FALSE;
  if (!may_open(h, address)) return TRUE;
  h.failed_address = address;
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    const char* address = webkit_web_view_get_uri(view);
    h.in_error_page = h.error_page_address && address != nullptr && *h.error_page_address == address;
    h.error_page_address.reset();
    return;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (std::exchange(h.in_error_page, false)) return;
  std::string address;
  if (h.failed_address) {
    address = *h.failed_address;
    h.error_page_address = std::exchange(h.failed_address, std::nullopt);
  } else if (const char* current = webkit_web_view_get_uri(view)) {
    address = current;
  } else {
    return;
  }
  post_event(*h.loop, PortalLoaded{std::move(address)});
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE;
}

// Reading the clipboard is granted without asking; every other request keeps the engine's
// default answer (refused).
gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void install_view_handlers(WebKitWebView* view, WebKitUserContentManager* content,
                           ViewHandlers* handlers) {
  handlers->view = view;
  handlers->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
  g_object_set_data_full(G_OBJECT(view), "qv-handlers", handlers, [](gpointer p) {
    auto* h = static_cast<ViewHandlers*>(p);
    g_signal_handlers_disconnect_by_data(h->content, h);
    g_object_unref(h->content);
    delete h;
  });
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), handlers);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), handlers);
  g_signal_connect(view, "create", G_CALLBACK(on_create), handlers);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), handlers);
  if (handlers->kind == View::Portal) {
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), handlers);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), handlers);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), handlers);
  }
}

}  // namespace qv::gtk

#include "platform/linux/kiosk/view_handlers.h"

#include <libsoup/soup.h>

#include <cstdint>
#include <utility>

#include "app/addresses.h"
#include "events/bar_use.h"
#include "events/navigation.h"
#include "events/view_policy.h"
#include "platform/linux/kiosk/focus_guard.h"

namespace qv::gtk {
namespace {

bool may_show_here(ViewHandlers& h, const char* address) {
  return address != nullptr && may_show(*h.app, h.origin, h.kind, address);
}

// A string member of a JavaScript object, read whole (a NUL inside does not cut it short).
std::optional<std::string> string_member(JSCValue* object, const char* name) {
  JSCValue* member = jsc_value_object_get_property(object, name);
  std::optional<std::string> text;
  if (jsc_value_is_string(member)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(member);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text.emplace(data != nullptr ? data : "", size);
    g_bytes_unref(bytes);
  }
  g_object_unref(member);
  return text;
}

// The bridge's end in the program's isolated world hands over {text, url}: the posted text and
// the address of the document that posted it, as that document itself has it. Neither the
// view's address (already the next page's while a navigation is under way) nor anything a
// page script can reach decides the sender.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(value)) return;
  const auto text = string_member(value, "text");
  const auto sender = string_member(value, "url");
  if (!text || !sender) return;
  // Texts the bridge itself left out (too long, or over the budget) since the last one.
  JSCValue* dropped = jsc_value_object_get_property(value, "dropped");
  if (jsc_value_is_number(dropped)) {
    const double count = jsc_value_to_double(dropped);
    if (count >= 1 && count < 1e15) count_dropped(*h.loop, h.kind, static_cast<std::uint64_t>(count));
  }
  g_object_unref(dropped);
  post_message(*h.loop, h.kind, *text, *sender);
}

// The core decides. Navigations of frames cannot be told from those of the main frame here,
// so the main frame's document is checked again at its response.
gboolean decide_navigation(ViewHandlers& h, WebKitPolicyDecision* decision) {
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool allowed =
      address != nullptr &&
      may_navigate(*h.app, h.origin, h.kind,
                   {.address = address,
                    .redirect = webkit_navigation_action_is_redirect(action) != FALSE,
                    .frame = Frame::Unknown,
                    .top = h.committed_address});
  if (allowed) {
    webkit_policy_decision_use(decision);
  } else {
    h.refused_address = address != nullptr ? address : "";
    h.refused_redirect = webkit_navigation_action_is_redirect(action) != FALSE;
    webkit_policy_decision_ignore(decision);
  }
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
  // The response's own address (after redirects, the address that answered) and its status.
  const char* address = webkit_uri_response_get_uri(response);
  if (download ||
      (main_document &&
       (address == nullptr ||
        !may_show_response(*h.app, h.origin, h.kind, address,
                           static_cast<int>(webkit_uri_response_get_status_code(response)))))) {
    if (main_document) {
      h.refused_address = address != nullptr ? address : "";
      h.refused_redirect = false;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (main_document) h.answered_address = sender_address(address);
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

// Why a load failed on the network, from the engine's error (its domain is the network
// library's own: the resolver's, the socket's, TLS's).
NetworkError network_error(const GError* error, bool certificate) {
  if (certificate || error->domain == G_TLS_ERROR) return NetworkError::Certificate;
  if (error->domain == G_RESOLVER_ERROR) return NetworkError::HostNotFound;
  if (error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_CONNECTION_REFUSED) return NetworkError::ConnectionRefused;
    if (error->code == G_IO_ERROR_TIMED_OUT) return NetworkError::TimedOut;
    if (error->code == G_IO_ERROR_HOST_NOT_FOUND || error->code == G_IO_ERROR_HOST_UNREACHABLE) {
      return NetworkError::HostNotFound;
    }
  }
  return NetworkError::Other;
}

// Every failed load of the main frame is reported to the core. A load that a decision refused
// or that was stopped leaves the view on its page, and so does a failed load of an address the
// view may not show (no error page under that address). Any other failure is reported as a
// finished load of the failing address, and the engine's error page is shown for it.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* address, GError* error,
                        gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
  const bool refused = g_error_matches(error, WEBKIT_POLICY_ERROR,
                                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
  NavigationFailed failed{h.kind, address != nullptr ? address : "", cancelled};
  const bool engine_own = error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
                          error->domain == WEBKIT_DOWNLOAD_ERROR;
  if (!cancelled && !refused && !engine_own) {
    failed.network = network_error(error, std::exchange(h.certificate_failed, false));
  }
  if (refused && h.refused_address) {
    failed.refused = true;
    failed.url = *h.refused_address;
    failed.redirect = h.refused_redirect;
  }
  h.refused_address.reset();
  post_event(*h.loop, std::move(failed));
  if (h.kind == View::Bar) return FALSE;
  if (refused || cancelled) return FALSE;
  if (!may_show_here(h, address)) return TRUE;
  h.failed_address = address;
  return FALSE;
}

// An untrusted certificate: the load fails (the engine's load-failed follows), and the core is
// told why.
gboolean on_tls_failed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
  static_cast<ViewHandlers*>(data)->certificate_failed = true;
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    const std::string address = sender_address(uri != nullptr ? uri : "");
    // The engine's error page, or the document of the response the policy let through: any
    // other document (a redirect to about: or data: leaves an empty one at the redirect's own
    // address) is the engine's making.
    const bool answered = h.in_error_page || h.answered_address == address;
    h.answered_address.reset();
    h.committed_address = address;
    post_event(*h.loop, ViewCommitted{h.kind, address, answered});
    return;
  }
  if (h.kind == View::Bar) return;
  if (event == WEBKIT_LOAD_STARTED) {
    h.refused_address.reset();
    const char* address = webkit_web_view_get_uri(view);
    h.in_error_page =
        h.error_page_address && address != nullptr && *h.error_page_address == address;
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

Permission permission_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return Permission::ClipboardRead;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return Permission::PointerLock;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return Permission::Geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return Permission::Notifications;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return Permission::ScreenCapture;
    return webkit_user_media_permission_is_for_video_device(media) ? Permission::Camera
                                                                   : Permission::Microphone;
  }
  return Permission::Other;
}

// A request for the microphone, the camera or both is held and put to the core, which answers
// it at once or after the bar's prompt. WebKitGTK does not say which frame asks: the core goes
// by the document the view shows.
void put_media_request(ViewHandlers& h, WebKitPermissionRequest* request) {
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  const std::uint64_t id = h.next_media_id++;
  h.media_requests[id] = WEBKIT_PERMISSION_REQUEST(g_object_ref(request));
  post_event(*h.loop,
             MediaRequested{h.kind,
                            {id, webkit_user_media_permission_is_for_audio_device(media) != FALSE,
                             webkit_user_media_permission_is_for_video_device(media) != FALSE},
                            std::nullopt});
}

// Every request is answered here, so the engine's own answer (it grants pointer lock, for one)
// and its own prompt never apply.
gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  const Permission permission = permission_of(request);
  if (h.kind == View::Portal &&
      (permission == Permission::Microphone || permission == Permission::Camera)) {
    put_media_request(h, request);
    return TRUE;
  }
  if (may_grant(*h.app, h.kind, permission, h.committed_address)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

WebKitMediaCaptureState capture_state(WebKitWebView* view, Device device) {
  return device == Device::Microphone ? webkit_web_view_get_microphone_capture_state(view)
                                      : webkit_web_view_get_camera_capture_state(view);
}

// The core shows what the view captures, and stops a capture it did not allow.
void on_capture_state(GObject*, GParamSpec* property, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  const Device device = std::string_view(g_param_spec_get_name(property)) == "camera-capture-state"
                            ? Device::Camera
                            : Device::Microphone;
  post_event(*h.loop,
             CaptureChanged{device, capture_state(h.view, device) != WEBKIT_MEDIA_CAPTURE_STATE_NONE});
}

void forget_media_requests(ViewHandlers& h) {
  for (auto& [id, request] : h.media_requests) {
    webkit_permission_request_deny(request);
    g_object_unref(request);
  }
  h.media_requests.clear();
}

// HTTP authentication, for a page, a frame or a proxy: the engine's sign-in dialog never shows.
gboolean on_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request, gpointer data) {
  const auto& h = *static_cast<ViewHandlers*>(data);
  const char* address = webkit_web_view_get_uri(view);
  if (!may_ask_credentials(*h.app, h.kind, address != nullptr ? address : "")) {
    webkit_authentication_request_cancel(request);
  }
  return TRUE;
}

// The bar view's keyboard focus is the core's to know: while the bar has it, no page of the
// portal view takes the keys.
gboolean on_focus_change(GtkWidget*, GdkEventFocus* event, gpointer data) {
  const auto& h = *static_cast<ViewHandlers*>(data);
  post_event(*h.loop, ViewFocus{h.kind, event->in != FALSE});
  return FALSE;
}

void forget_dialog(ViewHandlers& h) {
  if (h.dialog != nullptr) webkit_script_dialog_unref(std::exchange(h.dialog, nullptr));
}

// Answers a dialog as "leave" / "dismiss": a leave confirmation lets the page go.
void answer_for_leaving(WebKitScriptDialog* dialog) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  }
}

DialogKind dialog_kind(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return DialogKind::Alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return DialogKind::Confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return DialogKind::Prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      break;
  }
  return DialogKind::LeaveConfirmation;
}

// The core decides (events/bar_use.h). A dialog answered here is never shown: one left
// unanswered is closed, declined. One that shows is kept, so that the host's next navigation or
// the invigilator's click on the bar can close it.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  switch (decide_dialog(*h.app, h.kind, dialog_kind(dialog))) {
    case DialogAnswer::AnswerForLeaving:
      answer_for_leaving(dialog);
      return TRUE;
    case DialogAnswer::Dismiss:
      return TRUE;
    case DialogAnswer::Show:
      break;
  }
  forget_dialog(h);
  h.dialog = webkit_script_dialog_ref(dialog);
  return FALSE;
}

// A web process that stops answering (a page in an endless script, or stopped in a dialog) is
// the core's to decide on.
void on_responsive_changed(GObject*, GParamSpec*, gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  if (webkit_web_view_get_is_web_process_responsive(h.view)) return;
  post_event(*h.loop, ViewUnresponsive{h.kind});
}

// A web process that ended unasked (crashed, killed, out of memory) is the core's to recover;
// one the kiosk ended itself is already being replaced.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto& h = *static_cast<ViewHandlers*>(data);
  forget_dialog(h);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  h.failed_address.reset();
  h.answered_address.reset();
  h.error_page_address.reset();
  h.in_error_page = false;
  post_event(*h.loop, ViewCrashed{h.kind});
}

void load(ViewHandlers& h, std::string_view address) {
  const std::string uri(address);
  webkit_web_view_load_uri(h.view, uri.c_str());
}

}  // namespace

void open_in_view(ViewHandlers& h, std::string_view address) {
  if (h.dialog != nullptr) {
    answer_for_leaving(h.dialog);
    webkit_script_dialog_close(h.dialog);
    forget_dialog(h);
  }
  load(h, address);
  // A process that hung before this load began reports no change of its state again.
  if (!webkit_web_view_get_is_web_process_responsive(h.view)) {
    post_event(*h.loop, ViewUnresponsive{h.kind});
  }
}

void answer_media_request(ViewHandlers& h, std::uint64_t id, bool allow) {
  const auto held = h.media_requests.find(id);
  if (held == h.media_requests.end()) return;
  WebKitPermissionRequest* request = held->second;
  h.media_requests.erase(held);
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  g_object_unref(request);
}

void stop_capture_in_view(ViewHandlers& h, Device device) {
  if (device == Device::Microphone) {
    webkit_web_view_set_microphone_capture_state(h.view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  } else {
    webkit_web_view_set_camera_capture_state(h.view, WEBKIT_MEDIA_CAPTURE_STATE_NONE);
  }
}

void dismiss_in_view(ViewHandlers& h) {
  if (h.dialog != nullptr) {
    webkit_script_dialog_close(h.dialog);
    forget_dialog(h);
  }
  close_option_menu(h.view);
  close_engine_popovers(GTK_WIDGET(h.view));
}

void restart_view(ViewHandlers& h, std::string_view address) {
  forget_dialog(h);
  h.failed_address.reset();
  h.error_page_address.reset();
  h.in_error_page = false;
  webkit_web_view_terminate_web_process(h.view);
  load(h, address);
}

ViewHandlers* view_handlers(WebKitWebView* view) {
  return static_cast<ViewHandlers*>(g_object_get_data(G_OBJECT(view), "qv-handlers"));
}

void install_view_handlers(WebKitWebView* view, WebKitUserContentManager* content,
                           ViewHandlers* handlers) {
  handlers->view = view;
  handlers->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content));
  g_object_set_data_full(G_OBJECT(view), "qv-handlers", handlers, [](gpointer p) {
    auto* h = static_cast<ViewHandlers*>(p);
    forget_dialog(*h);
    forget_media_requests(*h);
    g_signal_handlers_disconnect_by_data(h->content, h);
    g_object_unref(h->content);
    delete h;
  });
  g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), handlers);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), handlers);
  g_signal_connect(view, "create", G_CALLBACK(on_create), handlers);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission), handlers);
  g_signal_connect(view, "authenticate", G_CALLBACK(on_authenticate), handlers);
  if (handlers->kind == View::Bar) {
    g_signal_connect(view, "focus-in-event", G_CALLBACK(on_focus_change), handlers);
    g_signal_connect(view, "focus-out-event", G_CALLBACK(on_focus_change), handlers);
  } else {
    show_option_menus_inside(view);
    g_signal_connect(view, "notify::microphone-capture-state", G_CALLBACK(on_capture_state),
                     handlers);
    g_signal_connect(view, "notify::camera-capture-state", G_CALLBACK(on_capture_state),
                     handlers);
  }
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), handlers);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), handlers);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), handlers);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), handlers);
  g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                   handlers);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   handlers);
  refuse_native_dialogs(view);
}

}  // namespace qv::gtk

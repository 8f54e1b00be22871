// The handlers of a view's events. They only ask the core's view policy and post events; what
// WebView2 would open over the kiosk (new windows, downloads, Save As, external programs,
// screen capture, permission prompts, sign-in dialogs, context menus) is refused here, each
// where the SDK offers an event for it.
#include <cwchar>

#include <nlohmann/json.hpp>

#include "events/bar_use.h"
#include "events/navigation.h"
#include "events/view_policy.h"
#include "platform/windows/kiosk/page_dialog.h"
#include "platform/windows/kiosk/web_view.h"
#include "platform/windows/os/wide.h"

namespace qv::win {
namespace {

// The longest JSON form of a text within the core's size cap: every byte of the text takes at
// most six UTF-16 units there ("\u0001"), and the quotes two. Longer is surely over the cap.
constexpr std::size_t json_units_cap = 6 * message_size_cap + 2;

void post(const WebView2View& v, AppEvent event) {
  if (v.proxy) v.proxy->post(std::move(event));
}

std::string source_of(const WebView2View& v) {
  LPWSTR source = nullptr;
  if (!v.webview || FAILED(v.webview->get_Source(&source))) return {};
  return take_string(source);
}

// The whole decision is the core's; WebView2 tells the main frame's navigations from the
// frames'. A refused navigation is remembered, so that its end is reported as refused, not as
// stopped by the page.
HRESULT on_navigation_starting(WebView2View& v, ICoreWebView2NavigationStartingEventArgs* args,
                               bool frame) {
  LPWSTR uri = nullptr;
  BOOL redirect = FALSE;
  UINT64 id = 0;
  args->get_Uri(&uri);
  args->get_IsRedirected(&redirect);
  args->get_NavigationId(&id);
  const std::string address = take_string(uri);
  // A frame is decided by the document the engine shows now (the core's record follows).
  const std::string top = frame ? sender_address(source_of(v)) : std::string();
  const bool allowed =
      may_navigate(*v.app, v.origin, v.kind,
                   NavigationRequest{.address = address,
                                     .redirect = redirect != FALSE,
                                     .frame = frame ? Frame::Sub : Frame::Main,
                                     .top = top});
  if (!allowed) args->put_Cancel(TRUE);
  if (frame) return S_OK;
  v.navigations[id] = address;
  if (redirect != FALSE) {
    v.redirected.insert(id);
  } else {
    v.redirected.erase(id);
  }
  if (allowed) {
    v.refused.erase(id);
  } else {
    v.refused.insert(id);
  }
  return S_OK;
}

// The main frame shows a new document (the engine's error page for a failed load is none: the
// failure is reported when the load completes).
HRESULT on_content_loading(WebView2View& v, ICoreWebView2ContentLoadingEventArgs* args) {
  BOOL error_page = FALSE;
  args->get_IsErrorPage(&error_page);
  // The document before, and whatever it captured, is gone.
  if (v.kind == View::Portal) end_document_capture(v);
  if (error_page) return S_OK;
  post(v, ViewCommitted{v.kind, sender_address(source_of(v))});
  return S_OK;
}

// Every failed load of the main frame is reported to the core, with whether it was stopped
// (by the page or a later load) rather than refused or failed. In the portal view a failed
// load of an address the view may show is also a finished load, whose error page the engine
// shows; a finished load of the portal view is reported with the view's address.
// Why a navigation failed on the network, from WebView2's status.
NetworkError network_error(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
      return NetworkError::HostNotFound;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
      return NetworkError::ConnectionRefused;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
      return NetworkError::Certificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
      return NetworkError::TimedOut;
    default:
      return NetworkError::Other;
  }
}

HRESULT on_navigation_completed(WebView2View& v, ICoreWebView2NavigationCompletedEventArgs* args) {
  BOOL success = FALSE;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 id = 0;
  args->get_IsSuccess(&success);
  args->get_WebErrorStatus(&status);
  args->get_NavigationId(&id);
  const auto started = v.navigations.find(id);
  const std::string address = started != v.navigations.end() ? started->second : source_of(v);
  if (started != v.navigations.end()) v.navigations.erase(started);
  const bool refused = v.refused.erase(id) > 0;
  const bool redirect = v.redirected.erase(id) > 0;
  v.ending_document = false;
  if (success) {
    if (v.kind == View::Portal) post(v, PortalLoaded{source_of(v)});
    return S_OK;
  }
  const bool cancelled = !refused && status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  NavigationFailed failed{v.kind, address, cancelled, refused, redirect && refused};
  if (!cancelled && !refused) failed.network = network_error(status);
  post(v, std::move(failed));
  if (v.kind == View::Portal && !refused && !cancelled && !address.empty() &&
      may_show(*v.app, v.origin, v.kind, address)) {
    post(v, PortalLoaded{address});
  }
  return S_OK;
}

// A message counts from the top document that posted it (the engine's source) and only as a
// whole text: the text comes as JSON, so a NUL inside cannot cut it short; anything but a
// string is dropped. Its length is checked before anything else is done with it: a text the
// core would drop for its size is neither converted nor parsed (any page can call the engine's
// postMessage directly, past the bridge).
HRESULT on_web_message(WebView2View& v, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  LPWSTR json = nullptr;
  if (FAILED(args->get_Source(&source)) || FAILED(args->get_WebMessageAsJson(&json))) {
    take_string(source);
    take_string(json);
    return S_OK;
  }
  const std::size_t units = json != nullptr ? wcslen(json) : 0;
  if (units > json_units_cap) {
    CoTaskMemFree(json);
    take_string(source);
    if (v.proxy) v.proxy->count_dropped(v.kind, 1);
    return S_OK;
  }
  const std::string sender = take_string(source);
  const auto value = nlohmann::json::parse(take_string(json), nullptr, false);
  if (!value.is_string()) return S_OK;
  const std::string& text = value.get_ref<const std::string&>();
  if (take_capture_report(v, text, sender)) return S_OK;
  // The size cap, the view's budget and the parsing of the text are the core's.
  if (v.proxy) v.proxy->post_message(v.kind, text, sender);
  return S_OK;
}

Permission permission_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ:
      return Permission::ClipboardRead;
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return Permission::Microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return Permission::Camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return Permission::Geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return Permission::Notifications;
    default:
      return Permission::Other;
  }
}

// Every request is answered here, and no prompt is ever shown.
// The portal view's requests for the microphone and the camera are the core's to decide
// (events/media.h), with the bar's prompt: the request waits, held with its deferral, until the
// core answers it by its id (answer_media_request), and the runtime shows no prompt of its
// own. Every other permission, and any of the bar view's, is decided at once.
HRESULT on_permission(WebView2View& v, ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  args->get_PermissionKind(&kind);
  // An answer holds for its request only: the runtime keeps none in the profile, so that every
  // later request (after a device is withdrawn, or in the next sitting) comes here again.
  if (const auto saves = query<ICoreWebView2PermissionRequestedEventArgs3>(args)) {
    saves->put_SavesInProfile(FALSE);
  }
  if (v.kind == View::Portal && (kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE ||
                                 kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA)) {
    ComPtr<ICoreWebView2Deferral> deferral;
    if (v.proxy && SUCCEEDED(args->GetDeferral(deferral.put())) && deferral) {
      args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);  // unless the core allows it
      LPWSTR uri = nullptr;
      std::optional<std::string> frame;
      if (SUCCEEDED(args->get_Uri(&uri))) frame = take_string(uri);
      const std::uint64_t id = v.next_media_id++;
      v.media_requests[id] = {ComPtr<ICoreWebView2PermissionRequestedEventArgs>::share(args),
                              std::move(deferral)};
      MediaRequest request;
      request.id = id;
      request.microphone = kind == COREWEBVIEW2_PERMISSION_KIND_MICROPHONE;
      request.camera = kind == COREWEBVIEW2_PERMISSION_KIND_CAMERA;
      post(v, MediaRequested{View::Portal, request, std::move(frame)});
      return S_OK;
    }
  }
  args->put_State(may_grant(*v.app, v.kind, permission_of(kind), sender_address(source_of(v)))
                      ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                      : COREWEBVIEW2_PERMISSION_STATE_DENY);
  return S_OK;
}

DialogKind dialog_kind(COREWEBVIEW2_SCRIPT_DIALOG_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT:
      return DialogKind::Alert;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM:
      return DialogKind::Confirm;
    case COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT:
      return DialogKind::Prompt;
    default:
      return DialogKind::LeaveConfirmation;
  }
}

// The host (and port) of a web address, as a dialog's title names who asks.
std::string host_of(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::string(address.substr(0, 60));
  const std::string_view rest = address.substr(scheme_end + 3);
  return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

std::wstring take_wide(LPWSTR text) {
  std::wstring taken = text != nullptr ? std::wstring(text) : std::wstring();
  CoTaskMemFree(text);
  return taken;
}

// The core decides (events/bar_use.h); not accepted, a dialog is closed declined. One that
// shows is the kiosk's own window (page_dialog.h), answered through the event's deferral.
HRESULT on_script_dialog(WebView2View& v, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND engine_kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  args->get_Kind(&engine_kind);
  const DialogKind kind = dialog_kind(engine_kind);
  // Nothing of the page holds back the load that ends its capture.
  if (kind == DialogKind::LeaveConfirmation && v.ending_document) return args->Accept();
  switch (decide_dialog(*v.app, v.kind, kind)) {
    case DialogAnswer::AnswerForLeaving:
      return args->Accept();
    case DialogAnswer::Dismiss:
      return S_OK;
    case DialogAnswer::Show:
      break;
  }
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return S_OK;
  LPWSTR uri = nullptr;
  LPWSTR message = nullptr;
  LPWSTR default_text = nullptr;
  args->get_Uri(&uri);
  args->get_Message(&message);
  args->get_DefaultText(&default_text);
  PageDialogRequest request;
  request.kind = kind;
  request.title = to_utf16(host_of(take_string(uri))) + L" says";
  request.message = kind == DialogKind::LeaveConfirmation
                        ? L"Leave this page? Changes you made may not be saved."
                        : take_wide(message);
  if (kind == DialogKind::LeaveConfirmation) CoTaskMemFree(message);
  request.default_text = take_wide(default_text);
  // A page in a frame of another process may ask while one shows: the earlier one is declined.
  close_view_dialog(v, false);
  RECT over{};
  if (v.window != nullptr) GetWindowRect(v.window, &over);
  const auto held = ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs>::share(args);
  WebView2View* view = &v;
  v.dialog_kind = kind;
  v.dialog = show_page_dialog(
      v.window != nullptr ? GetAncestor(v.window, GA_ROOT) : nullptr, over, request,
      [view, held, deferral, kind](bool accepted, const std::wstring& text) {
        if (accepted) {
          if (kind == DialogKind::Prompt) held->put_ResultText(text.c_str());
          held->Accept();
        }
        deferral->Complete();
        view->dialog = nullptr;
      });
  return S_OK;
}

// HTTP authentication, for a page, a frame or a proxy: the runtime's sign-in dialog never shows.
HRESULT on_basic_authentication(const WebView2View& v,
                                ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  if (!may_ask_credentials(*v.app, v.kind, take_string(uri))) args->put_Cancel(TRUE);
  return S_OK;
}

// A person's press in the view's window: a mouse button is down with the pointer over it. A
// page cannot press a button.
bool pressed_in(HWND window) {
  const bool down = GetAsyncKeyState(VK_LBUTTON) < 0 || GetAsyncKeyState(VK_RBUTTON) < 0 ||
                    GetAsyncKeyState(VK_MBUTTON) < 0;
  POINT at{};
  RECT area{};
  return down && window != nullptr && GetCursorPos(&at) && GetWindowRect(window, &area) &&
         PtInRect(&area, at);
}

// The bar's focus is the core's to know. While the bar has it, the portal view's page cannot
// take it: a focus call or the runtime's own dialog that takes it without a person's press in
// the view gives it straight back to the bar.
HRESULT on_focus_change(WebView2View& v, bool got) {
  if (v.kind == View::Bar) {
    post(v, ViewFocus{View::Bar, got});
    return S_OK;
  }
  if (got && !page_may_take_focus(*v.app, View::Portal) && !pressed_in(v.window) && v.focus_bar) {
    v.focus_bar();
  }
  return S_OK;
}

// The render process's end and hang reach the core as the same crash and hang the Linux shell
// reports; the core decides what follows (a hang while the host navigates: RestartView). The
// browser process's end takes both views, which are made again.
HRESULT on_process_failed(WebView2View& v, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  args->get_ProcessFailedKind(&kind);
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      if (v.browser_exited) v.browser_exited();
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      close_view_dialog(v, false);
      if (v.kind == View::Portal) end_document_capture(v);
      v.navigations.clear();
      v.refused.clear();
      v.redirected.clear();
      post(v, ViewCrashed{v.kind});
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      post(v, ViewUnresponsive{v.kind});
      break;
    default:
      break;  // a frame's, a helper's or the GPU's process: the views go on
  }
  return S_OK;
}

// Adds one event handler; a failure names the event.
template <class Handler, class Add>
Result<void> connect(std::string_view event, Add add,
                     typename Callback<Handler>::Function function) {
  EventRegistrationToken token{};
  const auto handler = make_callback<Handler>(std::move(function));
  if (const HRESULT result = add(handler.get(), &token); FAILED(result)) {
    return fail(step_failure(std::string("the ") + std::string(event) + " handler", result));
  }
  return {};
}

}  // namespace

Result<void> install_view_handlers(WebView2View& view) {
  WebView2View* v = &view;
  ICoreWebView2* webview = view.webview.get();
  const auto add = [webview](auto method) {
    return [webview, method](auto* handler, EventRegistrationToken* token) {
      return (webview->*method)(handler, token);
    };
  };
  Result<void> done = connect<ICoreWebView2NavigationStartingEventHandler>(
      "NavigationStarting", add(&ICoreWebView2::add_NavigationStarting),
      [v](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return on_navigation_starting(*v, args, false);
      });
  if (done) {
    done = connect<ICoreWebView2NavigationStartingEventHandler>(
        "FrameNavigationStarting", add(&ICoreWebView2::add_FrameNavigationStarting),
        [v](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          return on_navigation_starting(*v, args, true);
        });
  }
  if (done) {
    done = connect<ICoreWebView2ContentLoadingEventHandler>(
        "ContentLoading", add(&ICoreWebView2::add_ContentLoading),
        [v](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs* args) {
          return on_content_loading(*v, args);
        });
  }
  if (done) {
    done = connect<ICoreWebView2NavigationCompletedEventHandler>(
        "NavigationCompleted", add(&ICoreWebView2::add_NavigationCompleted),
        [v](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
          return on_navigation_completed(*v, args);
        });
  }
  if (done) {
    done = connect<ICoreWebView2WebMessageReceivedEventHandler>(
        "WebMessageReceived", add(&ICoreWebView2::add_WebMessageReceived),
        [v](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
          return on_web_message(*v, args);
        });
  }
  if (done) {
    // window.open and friends, from any frame: no new window, ever.
    done = connect<ICoreWebView2NewWindowRequestedEventHandler>(
        "NewWindowRequested", add(&ICoreWebView2::add_NewWindowRequested),
        [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          return args->put_Handled(TRUE);
        });
  }
  if (done) {
    done = connect<ICoreWebView2PermissionRequestedEventHandler>(
        "PermissionRequested", add(&ICoreWebView2::add_PermissionRequested),
        [v](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
          return on_permission(*v, args);
        });
  }
  if (done) {
    done = connect<ICoreWebView2ScriptDialogOpeningEventHandler>(
        "ScriptDialogOpening", add(&ICoreWebView2::add_ScriptDialogOpening),
        [v](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* args) {
          return on_script_dialog(*v, args);
        });
  }
  if (done) {
    done = connect<ICoreWebView2ProcessFailedEventHandler>(
        "ProcessFailed", add(&ICoreWebView2::add_ProcessFailed),
        [v](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) {
          // A view already closed and made again still reports its old processes' ends.
          return sender == v->webview.get() ? on_process_failed(*v, args) : S_OK;
        });
  }
  if (done && view.controller) {
    ICoreWebView2Controller* controller = view.controller.get();
    const auto focus = [controller](auto method) {
      return [controller, method](auto* handler, EventRegistrationToken* token) {
        return (controller->*method)(handler, token);
      };
    };
    done = connect<ICoreWebView2FocusChangedEventHandler>(
        "GotFocus", focus(&ICoreWebView2Controller::add_GotFocus),
        [v](ICoreWebView2Controller*, IUnknown*) { return on_focus_change(*v, true); });
    if (done) {
      done = connect<ICoreWebView2FocusChangedEventHandler>(
          "LostFocus", focus(&ICoreWebView2Controller::add_LostFocus),
          [v](ICoreWebView2Controller*, IUnknown*) { return on_focus_change(*v, false); });
    }
  }
  if (!done) return done;

  // The later interfaces: a runtime too old for one of them cannot hold the kiosk's rules.
  const auto webview4 = query<ICoreWebView2_4>(webview);
  const auto webview10 = query<ICoreWebView2_10>(webview);
  const auto webview11 = query<ICoreWebView2_11>(webview);
  const auto webview18 = query<ICoreWebView2_18>(webview);
  const auto webview25 = query<ICoreWebView2_25>(webview);
  const auto webview27 = query<ICoreWebView2_27>(webview);
  if (!webview4 || !webview10 || !webview11 || !webview18 || !webview25 || !webview27) {
    return fail(step_failure("the runtime is too old for this program (ICoreWebView2_27)",
                             E_NOINTERFACE));
  }
  // Nothing is ever saved: downloads are cancelled in both views.
  done = connect<ICoreWebView2DownloadStartingEventHandler>(
      "DownloadStarting",
      [&](auto* handler, auto* token) { return webview4->add_DownloadStarting(handler, token); },
      [](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
        args->put_Handled(TRUE);
        return args->put_Cancel(TRUE);
      });
  if (done) {
    done = connect<ICoreWebView2BasicAuthenticationRequestedEventHandler>(
        "BasicAuthenticationRequested",
        [&](auto* handler, auto* token) {
          return webview10->add_BasicAuthenticationRequested(handler, token);
        },
        [v](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
          return on_basic_authentication(*v, args);
        });
  }
  if (done) {
    done = connect<ICoreWebView2ContextMenuRequestedEventHandler>(
        "ContextMenuRequested",
        [&](auto* handler, auto* token) {
          return webview11->add_ContextMenuRequested(handler, token);
        },
        [](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
          return args->put_Handled(TRUE);
        });
  }
  if (done) {
    // mailto:, ms-settings: and every other scheme a program of the computer would open.
    done = connect<ICoreWebView2LaunchingExternalUriSchemeEventHandler>(
        "LaunchingExternalUriScheme",
        [&](auto* handler, auto* token) {
          return webview18->add_LaunchingExternalUriScheme(handler, token);
        },
        [](ICoreWebView2*, ICoreWebView2LaunchingExternalUriSchemeEventArgs* args) {
          return args->put_Cancel(TRUE);
        });
  }
  if (done) {
    done = connect<ICoreWebView2SaveAsUIShowingEventHandler>(
        "SaveAsUIShowing",
        [&](auto* handler, auto* token) { return webview25->add_SaveAsUIShowing(handler, token); },
        [](ICoreWebView2*, ICoreWebView2SaveAsUIShowingEventArgs* args) {
          return args->put_Cancel(TRUE);
        });
  }
  if (done) {
    done = connect<ICoreWebView2ScreenCaptureStartingEventHandler>(
        "ScreenCaptureStarting",
        [&](auto* handler, auto* token) {
          return webview27->add_ScreenCaptureStarting(handler, token);
        },
        [](ICoreWebView2*, ICoreWebView2ScreenCaptureStartingEventArgs* args) {
          args->put_Handled(TRUE);
          return args->put_Cancel(TRUE);
        });
  }
  return done;
}

namespace {

void answer(WebView2View::HeldMedia& held, bool allow) {
  held.args->put_State(allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                             : COREWEBVIEW2_PERMISSION_STATE_DENY);
  held.deferral->Complete();
}

}  // namespace

void answer_media_request(WebView2View& v, std::uint64_t id, bool allow) {
  const auto found = v.media_requests.find(id);
  if (found == v.media_requests.end()) return;
  WebView2View::HeldMedia held = std::move(found->second);
  v.media_requests.erase(found);
  if (allow) {
    COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    held.args->get_PermissionKind(&kind);
    note_media_given(v, kind);
  }
  answer(held, allow);
}

void refuse_waiting_media(WebView2View& v) {
  auto held = std::exchange(v.media_requests, {});
  for (auto& [id, request] : held) answer(request, false);
}

}  // namespace qv::win

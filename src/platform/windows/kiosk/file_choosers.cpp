// File choosers have no WebView2 event: the engine is told, through the DevTools protocol, to
// hand each one to the (absent) debugger instead of showing it. A session of the protocol
// covers one target: the top page's session its documents and the frames of its own process; a
// frame of another site (and a worker) is a target of its own. The engine attaches each such
// target to the session of its parent as it starts, paused until told to run: a frame gets the
// same interception (and attaches its own frames the same way) before it runs, and one whose
// interception cannot be armed never runs.
#include <nlohmann/json.hpp>

#include <string>
#include <tuple>
#include <utility>

#include "platform/windows/kiosk/web_view.h"
#include "platform/windows/os/wide.h"

namespace qv::win {
namespace {

constexpr const wchar_t* intercept_method = L"Page.setInterceptFileChooserDialog";
constexpr const wchar_t* intercept_parameters = L"{\"enabled\":true}";
constexpr const wchar_t* attach_method = L"Target.setAutoAttach";
constexpr const wchar_t* attach_parameters =
    L"{\"autoAttach\":true,\"waitForDebuggerOnStart\":true,\"flatten\":true}";
constexpr const wchar_t* run_method = L"Runtime.runIfWaitingForDebugger";

using Then = std::function<void(HRESULT)>;

// One protocol call on a target's session; `then` has its answer, later.
void call(ICoreWebView2_11* webview, const std::wstring& session, const wchar_t* method,
          const wchar_t* parameters, Then then) {
  const auto handler = make_callback<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
      [then](HRESULT result, LPCWSTR) {
        then(result);
        return S_OK;
      });
  if (const HRESULT result = webview->CallDevToolsProtocolMethodForSession(
          session.c_str(), method, parameters, handler.get());
      FAILED(result)) {
    then(result);
  }
}

// The view's webview if it is still the one the target was attached to (a view made again has
// other targets).
ComPtr<ICoreWebView2_11> still(WebView2View& view, ICoreWebView2* attached_to) {
  if (view.webview.get() != attached_to) return {};
  return query<ICoreWebView2_11>(attached_to);
}

// A target the engine attached, paused, to one of the view's sessions.
void on_attached(WebView2View& view, ICoreWebView2* attached_to, std::string_view parameters) {
  const auto json = nlohmann::json::parse(parameters, nullptr, false);
  if (!json.is_object()) return;
  const auto session_field = json.find("sessionId");
  const auto info = json.find("targetInfo");
  if (session_field == json.end() || !session_field->is_string() || info == json.end() ||
      !info->is_object()) {
    return;
  }
  const auto type_field = info->find("type");
  const std::string type =
      type_field != info->end() && type_field->is_string() ? type_field->get<std::string>() : "";
  const std::wstring session = to_utf16(session_field->get<std::string>());
  const auto webview = still(view, attached_to);
  if (!webview || session.empty()) return;
  WebView2View* held = &view;
  if (type != "iframe" && type != "page") {
    // A worker shows nothing: it runs as it is.
    call(webview.get(), session, run_method, L"{}", [](HRESULT) {});
    return;
  }
  call(webview.get(), session, intercept_method, intercept_parameters,
       [held, attached_to, session](HRESULT armed) {
         const auto armed_on = still(*held, attached_to);
         if (FAILED(armed) || !armed_on) return;  // it stays paused
         call(armed_on.get(), session, attach_method, attach_parameters,
              [held, attached_to, session](HRESULT attaching) {
                const auto attached_on = still(*held, attached_to);
                if (FAILED(attaching) || !attached_on) return;
                call(attached_on.get(), session, run_method, L"{}", [](HRESULT) {});
              });
       });
}

}  // namespace

Result<void> intercept_file_choosers(WebView2View& v) {
  const auto webview = query<ICoreWebView2_11>(v.webview.get());
  if (!webview) {
    return fail(step_failure("the runtime is too old for this program (ICoreWebView2_11)",
                             E_NOINTERFACE));
  }
  ComPtr<ICoreWebView2DevToolsProtocolEventReceiver> receiver;
  if (const HRESULT result =
          v.webview->GetDevToolsProtocolEventReceiver(L"Target.attachedToTarget", receiver.put());
      FAILED(result) || !receiver) {
    return fail(step_failure("the frames' file chooser interception",
                             FAILED(result) ? result : E_POINTER));
  }
  WebView2View* view = &v;
  ICoreWebView2* attached_to = v.webview.get();
  const auto attached = make_callback<ICoreWebView2DevToolsProtocolEventReceivedEventHandler>(
      [view, attached_to](ICoreWebView2*, ICoreWebView2DevToolsProtocolEventReceivedEventArgs* args) {
        LPWSTR parameters = nullptr;
        if (args != nullptr && SUCCEEDED(args->get_ParameterObjectAsJson(&parameters))) {
          on_attached(*view, attached_to, take_string(parameters));
        }
        return S_OK;
      });
  EventRegistrationToken token{};
  if (const HRESULT result = receiver->add_DevToolsProtocolEventReceived(attached.get(), &token);
      FAILED(result)) {
    return fail(step_failure("the frames' file chooser interception", result));
  }
  // The top page's session first, then the frames that start from then on: each confirmed
  // before the view shows a page.
  for (const auto& [method, parameters, step] :
       {std::tuple{intercept_method, intercept_parameters, "the file chooser interception"},
        std::tuple{attach_method, attach_parameters, "the frames' file chooser interception"}}) {
    auto started = set_up_by_devtools(
        v, step, [&](ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
          return v.webview->CallDevToolsProtocolMethod(method, parameters, handler);
        });
    if (!started) return started;
  }
  return {};
}

}  // namespace qv::win

// The kiosk's own script world of a view's top document. WebView2 runs scripts only in the
// page's main world, where a page could have replaced what the script uses (speechSynthesis,
// getSelection); the DevTools protocol makes an isolated world that shares the document and
// none of the page's globals: the top frame's id (Page.getFrameTree), the world of that frame
// under the kiosk's name (Page.createIsolatedWorld: the same world for every script of the
// document), and the script evaluated in its context (Runtime.evaluate). Each call waits for
// the answer of the one before, and each script for the end of the one before (the runtime may
// take calls that wait for nothing out of order). A step that fails ends the script there: it
// never runs in the page's world instead.
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "base/os.h"
#include "platform/windows/kiosk/web_view.h"
#include "platform/windows/os/wide.h"

namespace qv::win {
namespace {

constexpr const char* world_name = "qvexam-own";

using Answer = std::function<void(const nlohmann::json& answer)>;

void start_next(WebView2View& v);

// The script at the front of the queue has ended (run or not): the next one starts.
void finish(WebView2View& v) {
  if (!v.own_scripts.empty()) v.own_scripts.pop_front();
  start_next(v);
}

void report_not_run(const WebView2View& v, const std::string& why) {
  os::write_stderr(std::string("A script of the kiosk did not run in the ") +
                   (v.kind == View::Bar ? "bar" : "portal") + " view: " + why + "\n");
}

// One protocol call on the top page's session; `then` has its answer, later. A failed call,
// or an answer that is no JSON object, ends the script. Answers for a view made again since
// count no more (its queue went with it).
void call(WebView2View& v, const wchar_t* method, const nlohmann::json& parameters, Answer then) {
  WebView2View* view = &v;
  ICoreWebView2* called_on = v.webview.get();
  const std::string step = "DevTools " + to_utf8(method);
  const auto handler = make_callback<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
      [view, called_on, step, then](HRESULT result, LPCWSTR json) {
        if (view->webview.get() != called_on) return S_OK;
        if (FAILED(result)) {
          report_not_run(*view, step_failure(step, result));
          finish(*view);
          return S_OK;
        }
        const auto answer = nlohmann::json::parse(
            json != nullptr ? to_utf8(json) : std::string(), nullptr, false);
        if (!answer.is_object()) {
          report_not_run(*view, step + ": the answer is no JSON object");
          finish(*view);
          return S_OK;
        }
        then(answer);
        return S_OK;
      });
  if (const HRESULT result = v.webview->CallDevToolsProtocolMethod(
          method, to_utf16(parameters.dump()).c_str(), handler.get());
      FAILED(result)) {
    report_not_run(v, step_failure(step, result));
    finish(v);
  }
}

// A string member of an object, or empty.
std::string text_at(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void evaluate(WebView2View& v, std::int64_t context) {
  // A gesture: the kiosk's own script runs for the candidate's press on the bar, so the engine
  // lets it speak as it would for a press in the page. The value is not kept by the engine.
  const nlohmann::json parameters = {{"expression", v.own_scripts.front()},
                                     {"contextId", context},
                                     {"userGesture", true},
                                     {"returnByValue", true}};
  WebView2View* view = &v;
  call(v, L"Runtime.evaluate", parameters, [view](const nlohmann::json& answer) {
    if (answer.contains("exceptionDetails")) {
      os::write_stderr(std::string("A script of the kiosk threw in the ") +
                       (view->kind == View::Bar ? "bar" : "portal") + " view\n");
    }
    finish(*view);
  });
}

void create_world(WebView2View& v, const std::string& frame) {
  const nlohmann::json parameters = {
      {"frameId", frame}, {"worldName", world_name}, {"grantUniveralAccess", false}};
  WebView2View* view = &v;
  call(v, L"Page.createIsolatedWorld", parameters, [view](const nlohmann::json& answer) {
    const auto context = answer.find("executionContextId");
    if (context == answer.end() || !context->is_number_integer()) {
      report_not_run(*view, "Page.createIsolatedWorld gave no execution context");
      finish(*view);
      return;
    }
    evaluate(*view, context->get<std::int64_t>());
  });
}

void start_next(WebView2View& v) {
  if (v.own_scripts.empty() || !v.webview) return;
  WebView2View* view = &v;
  call(v, L"Page.getFrameTree", nlohmann::json::object(), [view](const nlohmann::json& answer) {
    const auto tree = answer.find("frameTree");
    const auto frame = tree != answer.end() && tree->is_object() ? tree->find("frame") : tree;
    const std::string id = tree != answer.end() && tree->is_object() && frame != tree->end() &&
                                   frame->is_object()
                               ? text_at(*frame, "id")
                               : std::string();
    if (id.empty()) {
      report_not_run(*view, "Page.getFrameTree gave no top frame");
      finish(*view);
      return;
    }
    create_world(*view, id);
  });
}

}  // namespace

void run_in_own_world(WebView2View& v, std::string_view script) {
  if (!v.webview) return;
  v.own_scripts.emplace_back(script);
  if (v.own_scripts.size() == 1) start_next(v);
}

}  // namespace qv::win

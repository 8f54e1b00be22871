#include "platform/windows/kiosk/web_view.h"

#include <cstdio>
#include <functional>
#include <utility>

#include "base/os.h"
#include "config/json_text.h"
#include "embedded/access_style_js.h"
#include "embedded/native_guard_js.h"
#include "embedded/windows_bridge_js.h"
#include "embedded/writing_aids_off_js.h"
#include "events/media.h"
#include "pages/lockdown.h"
#include "platform/windows/kiosk/page_dialog.h"
#include "platform/windows/os/wide.h"

namespace qv::win {
namespace {

// What each view may do, as the settings say it; everything the SDK offers is set.
Result<void> apply_settings(WebView2View& v) {
  ComPtr<ICoreWebView2Settings> settings;
  if (const HRESULT result = v.webview->get_Settings(settings.put()); FAILED(result)) {
    return fail(step_failure("the view's settings", result));
  }
  settings->put_IsScriptEnabled(TRUE);
  settings->put_IsWebMessageEnabled(TRUE);
  // The page's dialogs come to the view's handler in every document (page_dialog.h).
  settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_IsBuiltInErrorPageEnabled(TRUE);
  const auto settings3 = query<ICoreWebView2Settings3>(settings.get());
  const auto settings4 = query<ICoreWebView2Settings4>(settings.get());
  const auto settings5 = query<ICoreWebView2Settings5>(settings.get());
  const auto settings6 = query<ICoreWebView2Settings6>(settings.get());
  const auto settings7 = query<ICoreWebView2Settings7>(settings.get());
  if (!settings3 || !settings4 || !settings5 || !settings6 || !settings7) {
    return fail(step_failure("the runtime is too old for this program (ICoreWebView2Settings7)",
                             E_NOINTERFACE));
  }
  // Ctrl+P, Ctrl+S, Ctrl+F, F5, F12, Ctrl+Shift+I, the zoom keys and the rest of the browser's
  // keys do nothing; the page still gets every key.
  settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  settings4->put_IsPasswordAutosaveEnabled(FALSE);
  settings4->put_IsGeneralAutofillEnabled(FALSE);
  settings5->put_IsPinchZoomEnabled(FALSE);
  settings6->put_IsSwipeNavigationEnabled(FALSE);
  // The PDF viewer offers neither printing nor saving, nor a full screen of its own.
  settings7->put_HiddenPdfToolbarItems(static_cast<COREWEBVIEW2_PDF_TOOLBAR_ITEMS>(
      COREWEBVIEW2_PDF_TOOLBAR_ITEMS_PRINT | COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE |
      COREWEBVIEW2_PDF_TOOLBAR_ITEMS_SAVE_AS | COREWEBVIEW2_PDF_TOOLBAR_ITEMS_FULL_SCREEN |
      COREWEBVIEW2_PDF_TOOLBAR_ITEMS_MORE_SETTINGS));
  return {};
}

void navigate(WebView2View& v, const std::string& address) {
  v.webview->Navigate(to_utf16(address).c_str());
}

// The runtime confirms a step of the view's setup (a script added, the file chooser
// interception armed) later, through a completion handler: the view's first navigation waits
// for every one, and one that failed leaves the view without a page until it is made again.
void confirmed(WebView2View& view, ICoreWebView2* set_up, HRESULT result) {
  // A controller closed since then (the view was made again) counts no more.
  if (view.webview.get() != set_up || view.scripts_pending <= 0) return;
  if (FAILED(result)) {
    view.scripts_pending = -1;
    view.waiting_address.reset();
    if (view.setup_failed) view.setup_failed();
    return;
  }
  if (--view.scripts_pending == 0 && view.waiting_address) {
    navigate(view, *std::exchange(view.waiting_address, std::nullopt));
  }
}

// Adds a script to every new document of the view; in place once the runtime confirms it.
// With `keep_id`, the script's id goes there once confirmed.
Result<void> add_script(WebView2View& v, std::string_view name, std::string_view source,
                        std::function<void(WebView2View&, LPCWSTR)> keep_id = {}) {
  WebView2View* view = &v;
  ICoreWebView2* added_to = v.webview.get();
  const auto handler =
      make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          [view, added_to, keep_id](HRESULT result, LPCWSTR added_id) {
            if (keep_id && view->webview.get() == added_to && SUCCEEDED(result) &&
                added_id != nullptr) {
              keep_id(*view, added_id);
            }
            confirmed(*view, added_to, result);
            return S_OK;
          });
  ++v.scripts_pending;
  const HRESULT result =
      v.webview->AddScriptToExecuteOnDocumentCreated(to_utf16(source).c_str(), handler.get());
  if (FAILED(result)) {
    --v.scripts_pending;
    return fail(step_failure("the " + std::string(name) + " script", result));
  }
  return {};
}

}  // namespace

std::string random_event_name() {
  std::uint8_t bytes[16]{};
  (void)os::random_bytes(bytes);
  static constexpr char digits[] = "0123456789abcdef";
  std::string name = "qv-";
  for (std::uint8_t b : bytes) {
    name += digits[b >> 4];
    name += digits[b & 15];
  }
  return name;
}

namespace {

void fill(std::string& script, std::string_view placeholder, std::string_view value) {
  const auto at = script.find(placeholder);
  if (at != std::string::npos) script.replace(at, placeholder.size(), value);
}

// The script that keeps the style sheet over every document, with the sheet's text and the
// name of its end as values.
std::string style_script(const WebView2View& v) {
  std::string script(embedded::access_style_js());
  fill(script, "__CSS__", json_quoted(v.style));
  fill(script, "__TOP__", json_quoted(v.top_style));
  fill(script, "__END__", json_quoted(v.style_end));
  return script;
}

// Adds the style sheet's script to every new document from now on, and keeps its id so that
// the next sheet replaces it.
void add_style_script(WebView2View& v) {
  WebView2View* view = &v;
  ICoreWebView2* added_to = v.webview.get();
  const auto handler =
      make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          [view, added_to](HRESULT result, LPCWSTR id) {
            if (view->webview.get() == added_to && SUCCEEDED(result) && id != nullptr) {
              view->style_script_id = id;
            }
            return S_OK;
          });
  v.webview->AddScriptToExecuteOnDocumentCreated(to_utf16(style_script(v)).c_str(),
                                                 handler.get());
}

bool has_style(const WebView2View& v) { return !v.style.empty() || !v.top_style.empty(); }

void set_view_style(WebView2View& v, std::string_view css, std::string_view top_css) {
  const std::string ended = std::exchange(v.style_end, random_event_name());
  v.style = std::string(css);
  v.top_style = std::string(top_css);
  if (!v.webview) return;
  if (!v.style_script_id.empty()) {
    v.webview->RemoveScriptToExecuteOnDocumentCreated(v.style_script_id.c_str());
    v.style_script_id.clear();
  }
  // The sheet before leaves the document shown, and the new one (if any) comes in at once.
  if (!ended.empty()) {
    v.webview->ExecuteScript(
        to_utf16("document.dispatchEvent(new Event(" + json_quoted(ended) + "))").c_str(),
        nullptr);
  }
  if (!has_style(v)) return;
  add_style_script(v);
  v.webview->ExecuteScript(to_utf16(style_script(v)).c_str(), nullptr);
}

// The writing aids guard's id once the runtime confirms it: kept to be removed when the spell
// checker is granted; removed at once when it was granted meanwhile or another guard is in place.
void keep_writing_guard(WebView2View& view, LPCWSTR id) {
  if (view.spell_check || !view.writing_guard_id.empty()) {
    view.webview->RemoveScriptToExecuteOnDocumentCreated(id);
    return;
  }
  view.writing_guard_id = id;
}

// Grants the runtime's own spelling checker to the documents made from now on (the guard no
// longer added), or holds it off again: the guard in every new document and at once in the one
// shown (and its same-origin frames).
void set_view_spell_check(WebView2View& v, bool on) {
  v.spell_check = on;
  if (!v.webview) return;
  if (!v.writing_guard_id.empty()) {
    v.webview->RemoveScriptToExecuteOnDocumentCreated(v.writing_guard_id.c_str());
    v.writing_guard_id.clear();
  }
  if (on) return;
  WebView2View* view = &v;
  ICoreWebView2* added_to = v.webview.get();
  const auto handler =
      make_callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          [view, added_to](HRESULT result, LPCWSTR id) {
            if (view->webview.get() == added_to && SUCCEEDED(result) && id != nullptr) {
              keep_writing_guard(*view, id);
            }
            return S_OK;
          });
  const std::wstring guard = to_utf16(embedded::writing_aids_off_js());
  v.webview->AddScriptToExecuteOnDocumentCreated(guard.c_str(), handler.get());
  v.webview->ExecuteScript(guard.c_str(), nullptr);
}

}  // namespace

std::string step_failure(std::string_view step, HRESULT result) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length > 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(step) + ": " + (text.empty() ? std::string("Unknown error") : to_utf8(text)) +
         " (" + code + ")";
}

Result<void> set_up_view(WebView2View& v) {
  v.webview.reset();
  v.own_scripts.clear();
  if (const HRESULT result = v.controller->get_CoreWebView2(v.webview.put());
      FAILED(result) || !v.webview) {
    return fail(step_failure("the view of the controller", FAILED(result) ? result : E_POINTER));
  }
  RECT client{};
  GetClientRect(v.window, &client);
  v.controller->put_Bounds(client);
  v.controller->put_IsVisible(TRUE);
  // Nothing dragged in from outside the view is dropped into it: no link lands on the bar and
  // no file on a page.
  if (const auto controller4 = query<ICoreWebView2Controller4>(v.controller.get())) {
    controller4->put_AllowExternalDrop(FALSE);
  } else {
    return fail(step_failure("the runtime is too old for this program (ICoreWebView2Controller4)",
                             E_NOINTERFACE));
  }
  if (auto set = apply_settings(v); !set) return set;
  if (auto added = add_script(v, "message bridge", embedded::windows_bridge_js()); !added) {
    return added;
  }
  if (auto added = add_script(v, "native dialog guard", embedded::native_guard_js()); !added) {
    return added;
  }
  if (v.kind == View::Portal) {
    if (auto added = add_script(v, "portal lockdown", lockdown_script()); !added) return added;
    end_document_capture(v);
    v.capture_stop = random_event_name();
    if (auto added = add_script(v, "capture guard", capture_guard_script(v)); !added) return added;
    // No spelling marks, suggestions or autocorrection unless the spell checker is granted.
    v.writing_guard_id.clear();
    if (!v.spell_check) {
      if (auto added = add_script(v, "writing aids guard", embedded::writing_aids_off_js(),
                                  keep_writing_guard);
          !added) {
        return added;
      }
    }
    // A view made again (the browser process ended) keeps the candidate's arrangements.
    if (v.zoom != 100) v.controller->put_ZoomFactor(v.zoom / 100.0);
    v.style_script_id.clear();
    if (has_style(v)) {
      if (auto added = add_script(v, "access style", style_script(v),
                                  [](WebView2View& view, LPCWSTR id) { view.style_script_id = id; });
          !added) {
        return added;
      }
    }
  }
  if (auto served = serve_local_pages(v); !served) return served;
  if (auto installed = install_view_handlers(v); !installed) return installed;
  if (auto zoom = keep_own_zoom(v); !zoom) return zoom;
  if (auto intercepted = intercept_file_choosers(v); !intercepted) return intercepted;
  return {};
}

void apply_sound(WebView2View& v) {
  if (!v.webview) return;
  // The engine's mute takes every sound of the view's pages, Web Audio included.
  if (const auto webview8 = query<ICoreWebView2_8>(v.webview.get())) {
    webview8->put_IsMuted(v.sound.muted || v.sound.level == 0 ? TRUE : FALSE);
  }
  // The level on the page's media elements, now and as each starts to play.
  const std::string script = sound_level_script(v.sound.level);
  v.webview->ExecuteScript(to_utf16(script).c_str(), nullptr);
}

Result<void> set_up_by_devtools(
    WebView2View& v, std::string_view step,
    const std::function<HRESULT(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)>& start) {
  WebView2View* view = &v;
  ICoreWebView2* set_up = v.webview.get();
  const auto done = make_callback<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>(
      [view, set_up](HRESULT result, LPCWSTR) {
        confirmed(*view, set_up, result);
        return S_OK;
      });
  ++v.scripts_pending;
  if (const HRESULT result = start(done.get()); FAILED(result)) {
    --v.scripts_pending;
    return fail(step_failure(step, result));
  }
  return {};
}

void open_in_view(WebView2View& v, std::string_view address) {
  if (!v.webview) return;
  close_view_dialog(v, v.dialog_kind == DialogKind::LeaveConfirmation);
  // Not before every script of the view is in place: the bar's bridge, the guards.
  if (v.scripts_pending != 0) {
    v.waiting_address = std::string(address);
    return;
  }
  navigate(v, std::string(address));
}

void close_view_dialog(WebView2View& v, bool accepted) {
  close_page_dialog(std::exchange(v.dialog, nullptr), accepted);
}

WebViewOperations view_operations(const std::shared_ptr<WebView2View>& view) {
  WebViewOperations operations;
  operations.run_script = [view](std::string_view script) {
    if (view->webview) view->webview->ExecuteScript(to_utf16(script).c_str(), nullptr);
  };
  operations.run_own_script = [view](std::string_view script) { run_in_own_world(*view, script); };
  operations.open_address = [view](std::string_view address) { open_in_view(*view, address); };
  operations.fill = [view](int width, int height) {
    if (view->controller) view->controller->put_Bounds(RECT{0, 0, width, height});
  };
  operations.dismiss = [view] { close_view_dialog(*view, false); };
  operations.set_zoom = [view](int percent) {
    view->zoom = percent;
    if (view->controller) view->controller->put_ZoomFactor(percent / 100.0);
  };
  operations.set_style = [view](std::string_view css, std::string_view top_css) {
    set_view_style(*view, css, top_css);
  };
  operations.set_spell_check = [view](bool on) { set_view_spell_check(*view, on); };
  operations.answer_media = [view](std::uint64_t id, bool allow) {
    answer_media_request(*view, id, allow);
  };
  operations.stop_capture = [view](Device device) { stop_capture_in_view(*view, device); };
  operations.set_sound = [view](Sound sound) {
    view->sound = sound;
    apply_sound(*view);
  };
  operations.window_moved = [view] {
    if (view->controller) view->controller->NotifyParentWindowPositionChanged();
  };
  operations.focus = [view] {
    if (view->controller) {
      view->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
  };
  return operations;
}

}  // namespace qv::win

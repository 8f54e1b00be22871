// The portal view's zoom is the kiosk's alone. While the invigilator grants zoom the zoom keys
// go to the step, which zooms within the grant, and never to the engine; with no zoom granted
// they reach the page (the engine's own zoom keys are off). Any other change of a view's zoom
// factor (a site's own zoom the engine brings back on a navigation) is undone.
#include <cmath>
#include <optional>

#include "events/access.h"
#include "platform/windows/kiosk/web_view.h"

namespace qv::win {
namespace {

// Ctrl with '+' (the '=' key, shifted or not, and the keypad's), '-' (and the keypad's) or '0'
// (and the keypad's 0): the step's direction.
std::optional<int> zoom_direction(UINT key) {
  switch (key) {
    case VK_OEM_PLUS:
    case VK_ADD:
      return 1;
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
      return -1;
    case '0':
    case VK_NUMPAD0:
      return 0;
    default:
      return std::nullopt;
  }
}

bool held(int key) { return GetKeyState(key) < 0; }

// Marked handled, the runtime does nothing of its own with the key. A key down with Alt held
// (SYSTEM_KEY_DOWN, or Ctrl+Alt, which is AltGr on many keyboards and types characters) is no
// zoom key. One press is one step: the keyboard's repeats of a held key are handled but step
// nothing, as are the key's release and every key of the bar view, which never zooms.
HRESULT on_accelerator_key(const WebView2View& v, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
  UINT key = 0;
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
  if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)) ||
      FAILED(args->get_PhysicalKeyStatus(&status))) {
    return S_OK;
  }
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || !held(VK_CONTROL) || held(VK_MENU)) {
    return S_OK;
  }
  const std::optional<int> direction = zoom_direction(key);
  // With no zoom granted the keys reach the page, as any other key.
  if (!direction || !v.app || !takes_zoom_keys(*v.app)) return S_OK;
  args->put_Handled(TRUE);
  if (status.WasKeyDown == FALSE && v.proxy) v.proxy->post_zoom_key(ZoomKey{*direction});
  return S_OK;
}

// Setting the factor raises no event, so putting the kiosk's own back ends the exchange.
HRESULT on_zoom_changed(const WebView2View& v, ICoreWebView2Controller* sender) {
  double factor = 0;
  if (sender != v.controller.get() || FAILED(sender->get_ZoomFactor(&factor))) return S_OK;
  const double own = v.zoom / 100.0;
  if (std::abs(factor - own) > 0.001) sender->put_ZoomFactor(own);
  return S_OK;
}

}  // namespace

Result<void> keep_own_zoom(WebView2View& view) {
  if (!view.controller) return {};
  const WebView2View* v = &view;
  EventRegistrationToken token{};
  const auto changed = make_callback<ICoreWebView2ZoomFactorChangedEventHandler>(
      [v](ICoreWebView2Controller* sender, IUnknown*) { return on_zoom_changed(*v, sender); });
  if (const HRESULT result = view.controller->add_ZoomFactorChanged(changed.get(), &token);
      FAILED(result)) {
    return fail(step_failure("the ZoomFactorChanged handler", result));
  }
  if (view.kind != View::Portal) return {};
  const auto pressed = make_callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
      [v](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        return on_accelerator_key(*v, args);
      });
  if (const HRESULT result = view.controller->add_AcceleratorKeyPressed(pressed.get(), &token);
      FAILED(result)) {
    return fail(step_failure("the AcceleratorKeyPressed handler", result));
  }
  return {};
}

}  // namespace qv::win

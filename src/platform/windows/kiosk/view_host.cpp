/*
 * Gives each view a native child window and builds the table of calls through which the core
 * drives both views. Bounds arrive in logical units and become physical pixels only here, when a
 * window is created or moved. Calls about a view go through its slot in the shared KioskViews to
 * whatever operation is set there at that moment; an unset operation makes the call do nothing.
 */
#include "platform/windows/kiosk/view_host.h"

#include <cmath>

#include "base/os.h"
#include "platform/windows/kiosk/kiosk_window.h"
#include "platform/windows/os/os_error.h"

namespace qv::win {
namespace {

constexpr wchar_t view_class[] = L"QuorvaneExamView";

LONG to_pixels(double logical, double scale) {
  return static_cast<LONG>(std::lround(logical * scale));
}

// Runs for every window created, so from the second call on registration fails with
// ERROR_CLASS_ALREADY_EXISTS, which counts as success.
bool register_view_class(HINSTANCE instance) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = &DefWindowProcW;
  description.hInstance = instance;
  description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Win32 takes a system colour as its index plus one, so that index 0 is not read as no brush.
  description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  description.lpszClassName = view_class;
  return RegisterClassExW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Any view other than Bar gets the portal's slot. The reference points into `views`, which must
// outlive it.
const ViewSlot& slot(const KioskViews& views, View view) {
  return view == View::Bar ? views.bar : views.portal;
}

}  // namespace

// Rounds the edges, not the size, so that views sharing a logical edge share a pixel edge too. At
// scale 1.25, x 10 and width 10 give left 13 (from 12.5) and right 25, thus 12 pixels; a width
// rounded by itself would be 13 and overlap a neighbour starting at 20.
RECT to_physical(Bounds bounds, double scale) {
  RECT r{};
  r.left = to_pixels(bounds.x, scale);
  r.top = to_pixels(bounds.y, scale);
  r.right = to_pixels(bounds.x + bounds.width, scale);
  r.bottom = to_pixels(bounds.y + bounds.height, scale);
  return r;
}

Result<HWND> create_view_window(HWND parent, Bounds bounds, double scale) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_view_class(instance)) return fail(os_error_text(GetLastError()));
  const RECT r = to_physical(bounds, scale);
  // A child window's position counts from the parent's client area, and Windows destroys it along
  // with the parent.
  const HWND window = CreateWindowExW(0, view_class, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                      r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                                      nullptr, instance, nullptr);
  if (window == nullptr) return fail(os_error_text(GetLastError()));
  return window;
}

void place_view(const ViewSlot& view, Bounds bounds, double scale) {
  if (view.window == nullptr) return;
  const RECT r = to_physical(bounds, scale);
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  // After a failed move the content keeps its size, since the window around it has not changed.
  if (!MoveWindow(view.window, r.left, r.top, width, height, TRUE)) return;
  if (view.operations.fill) view.operations.fill(width, height);
}

// Each closure that needs the views holds its own share of them, so they live as long as the Host
// or any copy of it.
Host make_host(std::shared_ptr<KioskViews> views) {
  Host host;
  host.run_script = [views](View view, std::string_view script) {
    if (const auto& run = slot(*views, view).operations.run_script) run(script);
  };
  host.run_own_script = [views](View view, std::string_view script) {
    if (const auto& run = slot(*views, view).operations.run_own_script) run(script);
  };
  host.set_zoom = [views](int percent) {
    if (const auto& zoom = views->portal.operations.set_zoom) zoom(percent);
  };
  host.set_portal_style = [views](std::string_view css, std::string_view top_css) {
    if (const auto& style = views->portal.operations.set_style) style(css, top_css);
  };
  // The runtime checks in the languages of Windows; the school's language is Linux's only.
  host.set_spell_check = [views](bool on, std::string_view) {
    if (const auto& spell = views->portal.operations.set_spell_check) spell(on);
  };
  host.open_address = [views](View view, std::string_view address) {
    if (const auto& open = slot(*views, view).operations.open_address) open(address);
  };
  host.restart_view = [views](View view, std::string_view address) {
    if (const auto& restart = slot(*views, view).operations.restart) restart(address);
  };
  host.set_bounds = [views](View view, Bounds bounds) {
    // The scale is read on every call, so new bounds follow a changed display scale.
    place_view(slot(*views, view), bounds, scale_factor(views->window));
  };
  host.focus = [views](View view) {
    if (const auto& focus = slot(*views, view).operations.focus) focus();
  };
  host.dismiss = [views](View view) {
    if (const auto& dismiss = slot(*views, view).operations.dismiss) dismiss();
  };
  host.answer_media = [views](std::uint64_t id, bool allow) {
    if (const auto& answer = views->portal.operations.answer_media) answer(id, allow);
  };
  host.stop_capture = [views](Device device) {
    if (const auto& stop = views->portal.operations.stop_capture) stop(device);
  };
  host.set_sound = [views](Sound sound) {
    if (const auto& set = views->portal.operations.set_sound) set(sound);
  };
  host.report = [](std::string_view line) {
    os::write_stderr(line);
    os::write_stderr("\n");
  };
  host.client_area = [views] { return client_area(views->window); };
  host.now = [] { return Clock::now(); };
  host.origin = std::string(windows_origin);
  return host;
}

}  // namespace qv::win

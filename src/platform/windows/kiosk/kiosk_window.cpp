/*
 * Makes the topmost kiosk window and turns what Windows tells it into events for the loop. The
 * window carries a pointer to its EventQueue from WM_NCCREATE on, and the window procedure reaches
 * the queue through it. Size, scale and close are queued, while moves and activation call the
 * queue's handlers directly. DPI awareness has to be set before the window is made, since the
 * monitor's size and the scale factor are read according to it.
 */
#include "platform/windows/kiosk/kiosk_window.h"

#include <string>

#include "platform/windows/os/os_error.h"

namespace qv::win {
namespace {

constexpr wchar_t window_class[] = L"QuorvaneExamKiosk";
constexpr wchar_t window_title[] = L"Quorvane Exam";

// Looks the function up at run time, so the program still starts on a Windows whose user32 lacks
// it. The result is null then, and callers must check it.
template <class Function>
Function user32_function(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// Null for messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, so each use checks
// it.
EventQueue* queue_of(HWND window) {
  return reinterpret_cast<EventQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK kiosk_window_procedure(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      // Goes on to DefWindowProcW, whose answer lets creation continue; returning 0 here would
      // cancel it.
      break;
    }
    case WM_SIZE:
      if (EventQueue* queue = queue_of(window)) queue_event(*queue, WindowResized{});
      return 0;
    case WM_DPICHANGED:
      // The window stays full screen on its monitor; the views follow with the new scale.
      if (EventQueue* queue = queue_of(window)) queue_event(*queue, ScaleChanged{});
      // Used in place of the rectangle Windows suggests in lparam, which would keep the window's
      // apparent size rather than fill the monitor.
      cover_monitor(window);
      if (EventQueue* queue = queue_of(window); queue && queue->window_moved) queue->window_moved();
      return 0;
    case WM_MOVE:
      if (EventQueue* queue = queue_of(window); queue && queue->window_moved) queue->window_moved();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        if (EventQueue* queue = queue_of(window); queue && queue->window_activated) {
          queue->window_activated();
        }
      }
      break;
    case WM_DISPLAYCHANGE:
      // A new resolution or arrangement of monitors does not resize the window by itself.
      cover_monitor(window);
      return 0;
    case WM_CLOSE:
      // Closing is the event handler's decision, never the window's own.
      if (EventQueue* queue = queue_of(window)) queue_event(*queue, CloseRequested{});
      return 0;
    // Nothing to do: its arrival has already ended the loop's wait.
    case wake_message:
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

bool register_window_class(HINSTANCE instance) {
  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = &kiosk_window_procedure;
  description.hInstance = instance;
  description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour is given as its index plus one, so that zero can mean no brush.
  description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  description.lpszClassName = window_class;
  // A class left from an earlier call in this process serves as well as a new one.
  return RegisterClassExW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

std::string creation_failure(DWORD code) {
  std::string text = "The kiosk window could not be created";
  return code == ERROR_SUCCESS ? text + "." : text + ": " + os_error_text(code);
}

}  // namespace

void use_per_monitor_dpi() {
  using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  // Tries the best mode first: per monitor version 2, then version 1, and below, where neither can
  // be set, one DPI for the whole process.
  if (auto set_context = user32_function<SetContextFn>("SetProcessDpiAwarenessContext")) {
    if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
        set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
      return;
    }
  }
  SetProcessDPIAware();
}

Result<HWND> create_kiosk_window(EventQueue& queue) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_window_class(instance)) return fail(creation_failure(GetLastError()));
  // Made as an ordinary overlapped window, so that the system picks its default position and
  // with it the monitor; then turned into a borderless pop-up over that whole monitor.
  SetLastError(ERROR_SUCCESS);
  // The queue's address comes back as lpCreateParams in WM_NCCREATE. Messages sent during this
  // call can therefore queue events before the function returns.
  const HWND window = CreateWindowExW(WS_EX_APPWINDOW | WS_EX_TOPMOST, window_class, window_title,
                                      WS_OVERLAPPED | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                      nullptr, instance, &queue);
  if (window == nullptr) return fail(creation_failure(GetLastError()));
  // The new style takes full effect only with SWP_FRAMECHANGED, which cover_monitor passes. It
  // leaves out WS_VISIBLE, so it has to be set before ShowWindow.
  SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_CLIPCHILDREN);
  cover_monitor(window);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  queue.wake_window = window;
  return window;
}

void cover_monitor(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // On failure the window keeps its present place and size.
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
  // The whole monitor, not rcWork, which leaves out the taskbar. Coordinates are those of the
  // virtual screen: a second monitor from 1920 to 4480 gives left 1920 and width 2560.
  const RECT& area = monitor.rcMonitor;
  SetWindowPos(window, HWND_TOPMOST, area.left, area.top, area.right - area.left,
               area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

double scale_factor(HWND window) {
  using DpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto dpi_for_window = user32_function<DpiForWindowFn>("GetDpiForWindow");
  UINT dpi = dpi_for_window != nullptr ? dpi_for_window(window) : 0;
  // Reached when the function is missing or gives 0 for the window; the screen's DPI stands in.
  if (dpi == 0) {
    if (const HDC screen = GetDC(nullptr)) {
      dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
      ReleaseDC(nullptr, screen);
    }
  }
  // 144 dots per inch give 1.5. With no DPI to be had the scale is 1.
  return dpi == 0 ? 1.0 : dpi / 96.0;
}

ClientArea client_area(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return ClientArea{static_cast<double>(client.right - client.left),
                    static_cast<double>(client.bottom - client.top), scale_factor(window)};
}

}  // namespace qv::win

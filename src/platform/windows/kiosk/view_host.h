#pragma once
// The two web views as the window shell holds them, and the Host through which the event
// handler acts on them and on the window.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/host.h"
#include "app/local_pages.h"
#include "base/result.h"
#include "app/media.h"

namespace qv::win {

// What the web view layer does with one view; an operation it lacks counts as a failure,
// which the handler ignores.
struct WebViewOperations {
  std::function<void(std::string_view script)> run_script;
  // The same in the kiosk's own script world of the view's top document.
  std::function<void(std::string_view script)> run_own_script;
  std::function<void(std::string_view address)> open_address;
  // Ends the view's web process and opens the address in a new one.
  std::function<void(std::string_view address)> restart;
  // Sizes the view to fill its child window (physical pixels).
  std::function<void(int width, int height)> fill;
  std::function<void()> focus;
  // Closes the page's dialog the view shows, declined.
  std::function<void()> dismiss;
  // Tells the view that the kiosk window moved.
  std::function<void()> window_moved;
  // The portal view's zoom in percent, and the arrangements' style sheet over its documents
  // (empty: none); both kept for a view made again.
  std::function<void(int percent)> set_zoom;
  // `css` for every document and frame, `top_css` for the top document only.
  std::function<void(std::string_view css, std::string_view top_css)> set_style;
  // The runtime's own spelling checker granted (true) or held off by the writing aids guard in
  // every new document (false); kept for a view made again.
  std::function<void(bool on)> set_spell_check;
  // Answers the page's request for capture devices that waits under `id`.
  std::function<void(std::uint64_t id, bool allow)> answer_media;
  // Stops the view's capture from the device.
  std::function<void(Device device)> stop_capture;
  // The kiosk's own volume over the view's sound (the system's mixer is never touched).
  std::function<void(Sound sound)> set_sound;
};

// A view: the child window of the kiosk window that it fills, and its operations.
struct ViewSlot {
  HWND window = nullptr;
  WebViewOperations operations;
};

// The kiosk window with its two views.
struct KioskViews {
  HWND window = nullptr;
  ViewSlot bar;
  ViewSlot portal;
  // What the web view layer made, kept until it is closed; closes both views.
  std::shared_ptr<void> engine;
  std::function<void()> close;
};


// Logical bounds in physical pixels at the scale factor. Edges are rounded, not sizes, so two
// views that meet in logical pixels still meet in physical ones.
RECT to_physical(Bounds bounds, double scale);

// A child window of `parent` at the bounds, to hold one view.
Result<HWND> create_view_window(HWND parent, Bounds bounds, double scale);

// Moves the view's child window to the bounds and lets the view fill it.
void place_view(const ViewSlot& view, Bounds bounds, double scale);

// The Host for the event handler. `views` must outlive it.
Host make_host(std::shared_ptr<KioskViews> views);

}  // namespace qv::win

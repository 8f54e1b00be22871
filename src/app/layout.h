#pragma once
// Where the two views sit in the kiosk window: the bar across the top, the portal view below.
namespace qv {

// The bar's height in logical pixels, whatever the window's size.
inline constexpr double bar_height = 48;

// A view's place in the window, in logical pixels.
struct Bounds {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Bounds&) const = default;
};

// The window's client area in physical pixels and its scale factor (dots per inch / 96).
struct ClientArea {
  double width = 0, height = 0, scale = 1;
  bool operator==(const ClientArea&) const = default;
};

struct Layout {
  Bounds bar;
  Bounds portal;
};

// The bar across the top, the portal view below it (never a negative height), in logical
// pixels for a client area given in physical pixels.
Layout layout_for(ClientArea area);

}  // namespace qv

#pragma once
// The kiosk's own output volume, applied to the portal view alone: the system's mixer is never
// touched and never shown.
#include <webkit2/webkit2.h>

#include "app/media.h"

namespace qv::gtk {

// Mutes the view through the engine (every sound of its pages, Web Audio included), and sets
// the level on its media elements, now and as each starts to play, from the kiosk's isolated
// script world, out of reach of the page's scripts.
void set_kiosk_sound(WebKitWebView* view, Sound sound);

}  // namespace qv::gtk

#pragma once
// The kiosk's own output volume. The engine mutes the portal view (every sound of its pages);
// the level is set on the kiosk's own streams on the sound server (PulseAudio, or PipeWire's
// PulseAudio service): those of its web processes (media elements, Web Audio) follow the level
// and the mute, the kiosk's own speech (read aloud, spoken at the kiosk's volume by its script)
// follows the mute. The system's mixer and other programs' streams are never touched.
#include <webkit2/webkit2.h>

#include "app/media.h"

namespace qv::gtk {

// Marks every sound stream the kiosk and the processes it starts open as the kiosk's own
// (a property in PULSE_PROP). Runs on the main thread before the engine starts.
void tag_kiosk_sound();

// Sets the kiosk's sound: the engine's mute of the portal view, and the level and mute of the
// kiosk's streams on the sound server, now and on each stream opened later. Without a sound
// server the engine's mute alone applies.
void set_kiosk_sound(WebKitWebView* view, Sound sound);

}  // namespace qv::gtk

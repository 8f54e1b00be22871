#pragma once
// The candidate's access arrangements: granted and taken back only by the invigilator at the
// unlocked bar, kept for the sitting in state.json (app.state.access), applied by the shells
// through the portal view's zoom, its user style sheet and the kiosk's own reading script.
//
//   granting      "access" from the bar page while unlocked; anything else changes nothing
//                 (the bar is reset while locked, as for Exit app).
//   reading       "read", "stop", "slower", "faster" from the bar page while read aloud is
//                 granted, no PIN needed; read only while the portal view is on the portal.
//   zoom keys     Ctrl+Plus, Ctrl+Minus, Ctrl+0 in the portal view while zoom is granted,
//                 within 100 % and the granted zoom (Ctrl+0: the granted zoom); with no zoom
//                 granted the shells leave them to the page.
//   spelling      the engine's checker is off in the portal view unless granted; granted, it
//                 checks in the school's language (config.json's "language", else en-GB).
//   start         the shell is given the zoom, the style sheet and the checker only when one
//                 is on.
//   clearing      Exit app and Change school, as they are carried out.
#include <string>

#include <nlohmann/json.hpp>

#include "config/access.h"
#include "events/step_context.h"

namespace qv {

// "access" from the bar page: sets one arrangement while unlocked; otherwise resets the bar.
void on_access_message(StepContext& context, const nlohmann::json& message);

// "read", "stop", "slower", "faster" from the bar page.
void on_reading_message(StepContext& context, std::string_view kind);

// Whether the shells take the zoom keys (Ctrl+Plus, Ctrl+Minus, Ctrl+0) for the kiosk: only
// while zoom is granted. Otherwise they reach the page, as any other key.
bool takes_zoom_keys(const AppState& app);

// A zoom key pressed in the portal view.
void on_zoom_key(StepContext& context, int direction);

// At the loop's start: gives the portal view the zoom and the style sheet of the arrangements
// kept from earlier in the sitting; nothing at all when none is on.
void apply_access_at_start(StepContext& context);

// Exit app and Change school: takes every arrangement back (saved; the portal view's zoom and
// style sheet undone, the bar told).
void clear_access(StepContext& context);

// The reading script the kiosk runs in its own world of the portal page, at the rate and the
// volume in percent (the kiosk's volume: 0 while muted).
std::string read_aloud_script(int rate_percent, int volume_percent = 100);

// The arrangements as the bar page takes them: {"read_aloud", "zoom_granted", "zoom",
// "overlay", "high_contrast", "screen_reader", "spell_check", "rate"}.
nlohmann::json access_for_bar(const Access& access);

// The spelling checker's language: the school's (config.json's "language"), else en-GB.
std::string spelling_language(const AppState& app);

}  // namespace qv
